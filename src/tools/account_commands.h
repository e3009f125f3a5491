// The login tool's commands over the stored accounts: list them, switch the node to another, and
// sign one out. Each returns its answer as a record.
#pragma once

#include <string_view>

#include "tools/command_answer.h"

command_answer login_cmd_list();
command_answer login_cmd_select(std::string_view email);
// email empty: the account the node uses.
command_answer login_cmd_logout(std::string_view email);
