// lumenhollow-token: the signed-in account's access token, for the console and for other programs
// on the node.
#include <string>
#include <string_view>

#include "store/state_guard.h"
#include "tools/adc_command.h"
#include "tools/token_commands.h"
#include "tools/tool_output.h"

namespace {

// Printed unchanged by tool_answer_help_or_version for --help and -h, so the usage, the defaults
// and the exit rules written here are all the tool's help says.
constexpr char help_text[] =
    "usage: lumenhollow-token [-local | --write-adc [PATH]]\n"
    "\n"
    "  (no argument)      print a valid access token, bare, refreshing it first when less than\n"
    "                     five minutes are left\n"
    "  -local             refresh the access token now; prints one JSON line\n"
    "  --write-adc [PATH] write Google's application default credentials for the account, by\n"
    "                     default to ~/.config/gcloud/application_default_credentials.json;\n"
    "                     prints one JSON line\n"
    "  --help, --version\n"
    "\n"
    "Exit status 0 on success, 1 on failure, with a JSON line {\"ok\":false,\"error\":...} on\n"
    "standard output and the reason on standard error.\n";

}  // namespace

// Order matters: help and version are answered before the state guard, so they still work on a
// node whose state is refused. Every other invocation passes the guard first and is then matched
// on its exact argument count.
int main(int argc, char** argv) {
  // With no argument the command is empty, which matches neither help, version nor any command, so
  // only the argc == 1 test below catches it.
  std::string_view command = argc > 1 ? argv[1] : "";
  if (tool_answer_help_or_version(command, "lumenhollow-token", help_text)) return tool_exit_ok;
  std::string detail;
  // A refusal from the state guard ends the run with its reason in detail, before any command
  // reads or refreshes a token.
  if (oauth_failure unsafe = state_guard_check(detail); unsafe != oauth_failure::none) {
    return tool_print(tool_fail_with_sentence(unsafe, detail));
  }
  if (argc == 1) return tool_print(token_cmd_print());
  if (argc == 2 && command == "-local") return tool_print(token_cmd_local());
  // A missing PATH is passed on as an empty string.
  if (argc <= 3 && command == "--write-adc") {
    return tool_print(token_cmd_write_adc(argc == 3 ? argv[2] : ""));
  }
  // Anything left gets a usage failure, e.g. "-local extra" (argc 3) or an unknown first argument.
  return tool_print(tool_fail_with_sentence(oauth_failure::usage, ""));
}
