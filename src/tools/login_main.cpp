// lumenhollow-login: signs this node in to a Google account with OAuth 2.0 and PKCE, in two steps
// that a person completes in a browser anywhere, and reports the sign-in.
#include <string>
#include <string_view>

#include "store/state_guard.h"
#include "tools/account_commands.h"
#include "tools/interactive_login.h"
#include "tools/login_commands.h"
#include "tools/project_commands.h"
#include "tools/tool_output.h"

namespace {

// Exit status and output shape described here come from tool_print and
// tool_answer_help_or_version. --interactive prints prose instead of a JSON line.
constexpr char help_text[] =
    "usage: lumenhollow-login --status | --start | --finish CODE | --cancel | --interactive\n"
    "       lumenhollow-login --list | --select EMAIL | --logout [EMAIL]\n"
    "       lumenhollow-login --projects | --project ID\n"
    "\n"
    "  --status          the selected account and whether a sign-in is pending\n"
    "  --start           begin a sign-in: prints the address to open in a browser\n"
    "  --finish CODE     complete it with the code, or the whole localhost address the browser\n"
    "                    landed on after approval\n"
    "  --cancel          forget a started sign-in\n"
    "  --interactive     a whole sign-in at a terminal: prints the address, reads the pasted\n"
    "                    answer; Ctrl-C or end of input cancels\n"
    "  --list            the stored accounts and the selected one (never a token)\n"
    "  --select EMAIL    make the node use another stored account\n"
    "  --logout [EMAIL]  revoke the account's refresh token and remove the account (by default\n"
    "                    the selected one), and the credentials file --write-adc wrote for it\n"
    "  --projects        the active Google Cloud projects the selected account sees, and the one\n"
    "                    in use\n"
    "  --project ID      bill the selected account's calls to that project (GOOGLE_PROJECT_ID),\n"
    "                    once Google confirms the account may\n"
    "  --help, --version\n"
    "\n"
    "Each command but --interactive prints one JSON line; messages go to standard error. Exit\n"
    "status 0 on success, 1 on failure. The OAuth client (a Desktop app client's JSON) is read "
    "from\n"
    "lumenhollow_client.json beside the accounts file, or from LUMENHOLLOW_CLIENT_PATH.\n";

}  // namespace

// Help and version are answered before the state guard runs. Every other command, --interactive
// included, runs only after state_guard_check passes. Each command is matched on its exact
// argument count, so an extra word anywhere gives a usage failure.
int main(int argc, char** argv) {
  // With no argument, the command is empty and falls through to the usage failure at the end.
  std::string_view command = argc > 1 ? argv[1] : "";
  if (tool_answer_help_or_version(command, "lumenhollow-login", help_text)) return tool_exit_ok;
  std::string detail;
  if (oauth_failure unsafe = state_guard_check(detail); unsafe != oauth_failure::none) {
    return tool_print(tool_fail_with_code(unsafe, detail));
  }
  // With exactly three arguments, the third is the code, so "--finish -x" redeems "-x". Two
  // arguments give missing_code, and more than three give usage.
  if (command == "--finish") {
    // The code is whatever follows, even when it begins with '-'.
    return tool_print(argc == 3
                          ? login_cmd_finish(argv[2]).answer
                          : tool_fail_with_code(
                                argc < 3 ? oauth_failure::missing_code : oauth_failure::usage, ""));
  }
  if (argc == 2 && command == "--status") return tool_print(login_cmd_status().answer);
  if (argc == 2 && command == "--start") return tool_print(login_cmd_start().answer);
  if (argc == 2 && command == "--cancel") return tool_print(login_cmd_cancel());
  // The interactive flow returns its own exit status and prints no JSON line of its own here.
  if (argc == 2 && command == "--interactive") return login_cmd_interactive();
  if (argc == 2 && command == "--list") return tool_print(login_cmd_list());
  if (argc == 3 && command == "--select") return tool_print(login_cmd_select(argv[2]));
  if (argc == 2 && command == "--projects") return tool_print(login_cmd_projects());
  if (argc == 3 && command == "--project") return tool_print(login_cmd_project(argv[2]));
  // With no account named, login_cmd_logout gets empty text, which per the help means the selected
  // account.
  if (argc == 2 && command == "--logout") return tool_print(login_cmd_logout(""));
  // An empty word is a script's unset variable, not a wish to sign out the selected account.
  if (argc == 3 && command == "--logout" && argv[2][0] != '\0') {
    return tool_print(login_cmd_logout(argv[2]));
  }
  // Anything unmatched lands here, including "--logout" followed by an empty word.
  return tool_print(tool_fail_with_code(oauth_failure::usage, ""));
}
