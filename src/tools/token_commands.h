// The token tool's commands. Each returns its answer as a record.
#pragma once

#include "tools/command_answer.h"

// Refreshes the selected account's access token now; answers {"ok":true,"project_id",...}.
command_answer token_cmd_local();
// A valid access token, bare, refreshed first when it is about to run out.
command_answer token_cmd_print();
