// The login tool's project commands: the active projects the selected account sees, and choosing
// the one it bills its calls to. Each prints one JSON line and returns the exit status.
#pragma once

#include <string_view>

int login_cmd_projects();
int login_cmd_project(std::string_view project_id);
