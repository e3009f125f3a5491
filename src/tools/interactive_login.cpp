// Runs the same start, finish and cancel as the console does, and puts their answers in words;
// their failures reach standard error as sentences.
#include "tools/interactive_login.h"

#include <string>
#include <string_view>

#include "platform/terminal.h"
#include "store/pending_marker.h"
#include "tools/login_commands.h"
#include "tools/tool_output.h"

namespace {

// Well above the longest address a browser lands on after approval.
constexpr std::size_t pasted_limit_bytes = 8192;

// Which project the account's calls bill to, in words; the note when discovery could not run.
void say_project(const project_pick& pick) {
  if (!pick.project_id.empty()) {
    tool_print_words("Its calls bill to the Google Cloud project " + pick.project_id + ".\n");
  } else {
    tool_print_words(
        "No Google Cloud project was chosen; list them with --projects and choose one with "
        "--project ID.\n");
  }
  if (pick.note.empty()) return;
  tool_print_words("Note: " + pick.note +
                   (pick.activation_url.empty() ? "" : " " + pick.activation_url) + "\n");
}

int cancelled(std::string_view why) {
  tool_print(login_cmd_cancel(), answer_form::words);
  tool_print_words(std::string("\n").append(why).append(" The sign-in was cancelled.\n"));
  return tool_exit_failed;
}

}  // namespace

int login_cmd_interactive() {
  terminal_catch_interrupts();
  std::string current = login_cmd_status().identity;
  start_answer started = login_cmd_start();
  if (tool_print(started.answer, answer_form::words) != tool_exit_ok) return tool_exit_failed;
  if (!current.empty()) {
    tool_print_words(
        "This node is signed in as " + current +
        ". Signing in adds the account you choose (or renews it) and makes the node use it.\n\n");
  }
  tool_print_words("Open this address in a browser on any computer or phone:\n\n  " +
                   started.auth_url + "\n\n" + std::string(started.hint) +
                   "\nThe sign-in lapses in " + std::to_string(pending_lifetime_seconds / 60) +
                   " minutes; Ctrl-C or Ctrl-D cancels it.\n");

  for (;;) {
    tool_print_words("\nAddress or code: ");
    secret_string pasted;
    switch (terminal_read_line(pasted, pasted_limit_bytes)) {
      case terminal_read::interrupted:
        return cancelled("Interrupted.");
      case terminal_read::end_of_input:
        return cancelled("No answer came.");
      case terminal_read::line:
        break;
    }
    if (pasted.find_first_not_of(" \t") == secret_string::npos) continue;
    finish_answer finished = login_cmd_finish(pasted);
    if (tool_print(finished.answer, answer_form::words) == tool_exit_ok) {
      tool_print_words("\nSigned in as " + finished.email + ". The node now uses this account.\n");
      say_project(finished.pick);
      return tool_exit_ok;
    }
    // A paste without a code is a slip worth another try; every other failure ends the sign-in.
    if (finished.answer.failure != oauth_failure::missing_code) return cancelled("Not signed in.");
    if (terminal_was_interrupted()) return cancelled("Interrupted.");
  }
}
