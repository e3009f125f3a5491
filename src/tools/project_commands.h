// The login tool's project commands: the active projects the selected account sees, and choosing
// the one it bills its calls to. Each returns its answer as a record.
#pragma once

#include <string_view>

#include "tools/command_answer.h"

command_answer login_cmd_projects();
command_answer login_cmd_project(std::string_view project_id);
