// The login tool's commands. Each returns its answer as a record; --interactive also reads the
// members it puts in words. Those members start empty, so that a failure is built from its answer
// alone.
#pragma once

#include <string>
#include <string_view>

#include "store/project_choice.h"
#include "tools/command_answer.h"

struct status_answer {
  command_answer answer;
  std::string identity{};  // the account the console shows, or empty
};

struct start_answer {
  command_answer answer;
  std::string auth_url{};  // the address to open, or empty when the start failed
  std::string_view hint{};
};

struct finish_answer {
  command_answer answer;
  std::string email{};  // the account signed in, or empty when the finish failed
  project_pick pick{};
};

status_answer login_cmd_status();
start_answer login_cmd_start();
finish_answer login_cmd_finish(std::string_view pasted);
command_answer login_cmd_cancel();
