// The status document, built from the state files and the login CLI's "--status" answer; hostile
// and broken state files, locations and homes included.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "harness.h"

namespace fs = std::filesystem;

namespace {

using expected::nothing;
using expected::signed_in;

// Returns the raw text between the quotes after the first `"name":"` in out, with escapes left as
// written, or "<absent>" when that key never appears. A member whose value is a number or null
// does not match the key, so it also gives "<absent>". For example, out
// `{"credentials_path":"/h/x"}` with name credentials_path gives "/h/x".
std::string member_text(const std::string& out, const std::string& name) {
  std::string key = "\"" + name + "\":\"";
  std::size_t at = out.find(key);
  // The "<absent>" marker differs from any empty value, so a check can tell a missing member from
  // an empty string.
  if (at == std::string::npos) return "<absent>";
  at += key.size();
  // The text ends at the next quote character, escaped or not. If no quote follows, find gives
  // npos and substr takes the rest of out.
  return out.substr(at, out.find('"', at) - at);
}

// With no login CLI and no state files, the reply must equal the harness's empty record for this
// sandbox.
TEST(Status, NothingOnTheNode) {
  sandbox sb;
  sb.missing_login_cli();
  EXPECT_EQ(sb.request("action=status"), expected::status_reply(nothing(sb)));
}

TEST(Status, AccountsFileChoosesSelectedAccountElseFirstWithEmail) {
  // The first account has no refresh token and the second has one, so the winning account shows in
  // both the email and the refresh flag.
  const std::string two = R"([{"email":"alpha"},{"email":"beta","refresh_token":"r"}])";
  struct row {
    const char* name;
    std::string accounts;
    std::optional<std::string> selected;
    std::string email;  // as written in the document
    bool refresh;
  };
  // Rules these rows pin down. Trailing white space is trimmed from the selection file but leading
  // space is kept. The rest is compared case-sensitively with each object's email, and its first
  // match wins even when it comes after the fallback. The fallback is the first object whose email
  // is non-empty, and a number counts as an email. A refresh_token member counts when it is a
  // string, even an empty one, but not when it is null or nested. Objects are found anywhere in
  // the text, with braces inside strings ignored, and an unclosed object still counts. Addresses
  // are cut to 255 bytes.
  const row rows[] = {
      {"no selection: first with email", two, std::nullopt, "alpha", false},
      {"selected with line feed", two, "beta\n", "beta", true},
      {"selected with trailing white space", two, "beta \t\r\n", "beta", true},
      {"selection is case-sensitive", two, "Beta", "alpha", false},
      {"leading white space stays", two, " beta", "alpha", false},
      {"whole text is one name", two, "beta\nalpha", "alpha", false},
      {"selection matching nothing", two, "gamma", "alpha", false},
      {"empty selection file", two, "", "alpha", false},
      {"no email is never the fallback",
       R"([{"email":"","refresh_token":"r"},{"refresh_token":"r"},{"email":"delta"}])",
       std::nullopt, "delta", false},
      {"first occurrence of the selected address",
       R"([{"email":"s"},{"email":"s","refresh_token":"t"}])", "s", "s", false},
      {"selected account after the fallback",
       R"([{"email":"f","refresh_token":"t"},{"email":"s"}])", "s", "s", false},
      {"empty refresh token counts", R"([{"email":"e","refresh_token":""}])", std::nullopt, "e",
       true},
      {"null refresh token does not", R"([{"email":"e","refresh_token":null}])", std::nullopt, "e",
       false},
      {"refresh token in a nested object does not",
       R"([{"email":"e","extra":{"refresh_token":"r"}}])", std::nullopt, "e", false},
      {"accounts inside a member are not seen",
       R"({"accounts":[{"email":"a","refresh_token":"r"}]})", std::nullopt, "", false},
      {"nested object belongs to the outer one",
       R"({"email":"top","list":[{"email":"inner"}],"refresh_token":"r"})", "inner", "top", true},
      {"braces inside strings", R"([{"email":"a}b{","refresh_token":"t"}])", std::nullopt, "a}b{",
       true},
      {"escaped quote inside a string", R"([{"note":"x\"}{","email":"q","refresh_token":"t"}])",
       std::nullopt, "q", true},
      {"missing closing brace", R"({"email":"z","refresh_token":"t")", std::nullopt, "z", true},
      {"objects among other text", R"(junk {"email":"m"} more {"email":"n","refresh_token":"t"})",
       "n", "n", true},
      {"empty file", "", std::nullopt, "", false},
      {"number as email", R"([{"email":42,"refresh_token":"t"}])", std::nullopt, "42", true},
      {"escapes in the address", R"([{"email":"a\"b\\c\u0001\u00e9/","refresh_token":"t"}])",
       std::nullopt, "a\\\"b\\\\c\\u0001\xE9/", true},
      {"address cut at 255 bytes", "[{\"email\":\"" + std::string(300, 'm') + "\"}]", std::nullopt,
       std::string(255, 'm'), false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    sandbox sb;
    sb.missing_login_cli();
    sb.write_accounts(r.accounts);
    if (r.selected) sb.write_selected_account(*r.selected);
    // The row's email fills both names, because no environment file supplies a separate account.
    expected::status s = nothing(sb);
    s.email = s.account = r.email;
    // A refresh token alone counts as signed in when there is no login CLI, so logged_in follows
    // has_refresh.
    s.has_refresh = s.logged_in = r.refresh;
    EXPECT_EQ(sb.request("action=status"), expected::status_reply(s));
  }
}

TEST(Status, EnvironmentFileGivesProjectAndAccount) {
  // The key "GOOGLE_PROJECT_ID=" is 18 bytes, so 18 + 493 gives a line of 511 bytes before its
  // line feed, and one more 'x' makes 512.
  const std::string x493(493, 'x');
  struct row {
    const char* name;
    std::string content;
    std::string project_id;  // as written in the document
    std::string account;
  };
  // Rules these rows pin down. A key counts only at the very start of a line, matched
  // case-sensitively. The first non-empty value for each key wins. Trailing white space is
  // trimmed, but a leading space, quotes, backslashes and extra equals signs are kept, and an
  // inner carriage return becomes a space. A line of 512 bytes or more, counting a carriage
  // return, is skipped whole and reading goes on with the next line.
  const row rows[] = {
      {"CR LF lines, empty value skipped",
       "GOOGLE_PROJECT_ID=\r\nGOOGLE_PROJECT_ID=p-1\r\nGOOGLE_ACCOUNT=ops\r\n", "p-1", "ops"},
      {"empty file", "", "", ""},
      {"quotes stay", "GOOGLE_PROJECT_ID=\"q\"\n", "\\\"q\\\"", ""},
      {"leading space in the value stays", "GOOGLE_PROJECT_ID= p\n", " p", ""},
      {"key must start the line", " GOOGLE_PROJECT_ID=p\n\tGOOGLE_ACCOUNT=a\n", "", ""},
      {"key is case-sensitive", "google_project_id=p\nGoogle_Account=a\n", "", ""},
      {"first non-empty value wins", "GOOGLE_PROJECT_ID=a\nGOOGLE_PROJECT_ID=b\n", "a", ""},
      {"trailing white space removed", "GOOGLE_PROJECT_ID=p \t\r\nGOOGLE_ACCOUNT=o  \n", "p", "o"},
      {"inner carriage return becomes a space", "GOOGLE_PROJECT_ID=a\rb\n", "a b", ""},
      {"last line without line feed", "GOOGLE_ACCOUNT=acc", "", "acc"},
      {"comments and other keys", "# GOOGLE_PROJECT_ID=x\nOTHER=1\n\nGOOGLE_PROJECT_ID=y\n", "y",
       ""},
      {"equals sign in the value", "GOOGLE_PROJECT_ID=a=b\n", "a=b", ""},
      {"backslash in the value", "GOOGLE_PROJECT_ID=a\\b\n", "a\\\\b", ""},
      {"511-byte line is read, value cut at 255", "GOOGLE_PROJECT_ID=" + x493 + "\n",
       std::string(255, 'x'), ""},
      {"512-byte line is skipped whole", "GOOGLE_PROJECT_ID=" + x493 + "x\nGOOGLE_PROJECT_ID=p2\n",
       "p2", ""},
      {"carriage return counts toward the 512 bytes",
       "GOOGLE_PROJECT_ID=" + x493 + "\r\nGOOGLE_PROJECT_ID=p3\r\n", "p3", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    sandbox sb;
    sb.missing_login_cli();
    sb.write_env_file(r.content);
    expected::status s = nothing(sb);
    s.project_id = r.project_id;
    s.account = s.email = r.account;  // without an accounts file the names fill each other
    // The profile appears whenever the environment file was read, even an empty one. It is absent
    // when the file is missing or cannot be read.
    s.profile = "lumenhollow";
    EXPECT_EQ(sb.request("action=status"), expected::status_reply(s));
  }
}

TEST(Status, AccountsAddressAndEnvironmentAccountAreKeptApart) {
  sandbox sb;
  sb.missing_login_cli();
  sb.write_accounts(R"([{"email":"alpha@example.com","refresh_token":"r"}])");
  sb.write_env_file("GOOGLE_ACCOUNT=ops\n");
  // The email and refresh flag come from the accounts file, while GOOGLE_ACCOUNT overrides only
  // the account name. Each name fills the other only when it is empty.
  expected::status s = signed_in(sb, "alpha@example.com");
  s.account = "ops";
  s.profile = "lumenhollow";
  EXPECT_EQ(sb.request("action=status"), expected::status_reply(s));
}

// Rules the rows pin down for the --status answer. Only a line that begins with '{' at its very
// start, after LF or CR LF, counts, and the last such line decides. Flags are raised by true, 1 or
// "true" and by nothing else, and flags in nested objects are ignored. cli_present is set once any
// such line is found, even "{}". An expires_at of 100000000000 or more is treated as milliseconds
// and divided by 1000.
TEST(Status, LoginCliAnswerRaisesFlagsAndFillsNames) {
  struct row {
    const char* name;
    std::string cli_output;
    std::function<void(sandbox&)> files;
    std::function<void(expected::status&)> want;  // applied to the fresh record
  };
  // Leaves the sandbox without any state files.
  const auto none = [](sandbox&) {};
  // One account with a refresh token, so the files alone already sign in "alpha".
  const auto signed_in_alpha = [](sandbox& sb) {
    sb.write_accounts(R"([{"email":"alpha","refresh_token":"r"}])");
  };
  const row rows[] = {
      {"no output", "", none, [](expected::status&) {}},
      {"plain text only", "status: fine\nlogged_in true\n", none, [](expected::status&) {}},
      {"brace after a space does not start a line", "  {\"has_refresh\":true}\n", none,
       [](expected::status&) {}},
      {"empty object", "{}", none, [](expected::status& s) { s.cli_present = true; }},
      {"has_refresh alone signs in", "{\"has_refresh\":true}\n", none,
       [](expected::status& s) { s.cli_present = s.logged_in = s.has_refresh = true; }},
      {"logged_in alone", "{\"logged_in\":true}\n", none,
       [](expected::status& s) { s.cli_present = s.logged_in = true; }},
      {"pending", "{\"pending\":true}\n", none,
       [](expected::status& s) { s.cli_present = s.pending = true; }},
      {"flags spelled as 1 and quoted true", "{\"logged_in\":1,\"pending\":\"true\"}\n", none,
       [](expected::status& s) { s.cli_present = s.logged_in = s.pending = true; }},
      {"other spellings are false", "{\"logged_in\":\"yes\",\"has_refresh\":2,\"pending\":null}\n",
       none, [](expected::status& s) { s.cli_present = true; }},
      {"nested flags are not read", "{\"session\":{\"logged_in\":true,\"pending\":true}}\n", none,
       [](expected::status& s) { s.cli_present = true; }},
      {"false never clears the files' flags",
       "{\"logged_in\":false,\"has_refresh\":false,\"pending\":false}\n",
       [](sandbox& sb) {
         // The marker's content is "{}", which only shows that it is not parsed; the marker's
         // existence alone raises pending.
         sb.write_accounts(R"([{"email":"alpha","refresh_token":"r"}])");
         sb.write_pending_marker("{}");
       },
       [](expected::status& s) {
         // The CLI's false values cannot lower flags that the accounts file and the marker already
         // raised.
         s.cli_present = s.logged_in = s.has_refresh = s.pending = true;
         s.email = s.account = "alpha";
       }},
      {"identity fills both names", "{\"identity\":\"id@example.com\"}\n", none,
       [](expected::status& s) {
         s.cli_present = true;
         s.email = s.account = "id@example.com";
       }},
      {"identity does not replace the environment account", "{\"identity\":\"id@example.com\"}\n",
       [](sandbox& sb) { sb.write_env_file("GOOGLE_ACCOUNT=ops\n"); },
       [](expected::status& s) {
         s.cli_present = true;
         // GOOGLE_ACCOUNT already filled both names, so the CLI's identity is dropped.
         s.email = s.account = "ops";
         s.profile = "lumenhollow";
       }},
      {"identity does not replace the accounts address", "{\"identity\":\"id@example.com\"}\n",
       signed_in_alpha,
       [](expected::status& s) {
         s.cli_present = s.logged_in = s.has_refresh = true;
         s.email = s.account = "alpha";
       }},
      {"identity escaped", "{\"identity\":\"q\\\"\\t\"}", none,
       [](expected::status& s) {
         s.cli_present = true;
         // Escapes in the identity reach the document as written, so "q\"\t" stays escaped.
         s.email = s.account = "q\\\"\\t";
       }},
      {"path replaces the credentials path", "{\"path\":\"/srv/creds.json\"}\n", none,
       [](expected::status& s) {
         s.cli_present = true;
         s.credentials_path = "/srv/creds.json";
       }},
      {"empty path empties it", "{\"path\":\"\"}\n", none,
       [](expected::status& s) {
         s.cli_present = true;
         // An empty string replaces the default credentials path, while the null in the next row
         // leaves it unchanged.
         s.credentials_path = "";
       }},
      {"null path keeps it", "{\"path\":null}\n", none,
       [](expected::status& s) { s.cli_present = true; }},
      {"last JSON line decides",
       "{\"identity\":\"old\",\"pending\":true}\nworking\n{\"identity\":\"new\"}\nbye\n", none,
       [](expected::status& s) {
         s.cli_present = true;
         // The later JSON line replaces the earlier one whole, so the first line's pending flag is
         // lost along with "old".
         s.email = s.account = "new";
       }},
      // The indented object belongs to the line before; its members still count once the
      // first object has closed, but the first "identity" wins.
      {"indented object is read with the line before",
       "{\"identity\":\"a\"}\n  {\"identity\":\"b\",\"pending\":true}\n", none,
       [](expected::status& s) {
         s.cli_present = s.pending = true;
         s.email = s.account = "a";
       }},
      {"brace after CR LF starts a line", "noise\r\n{\"pending\":true}\r\n", none,
       [](expected::status& s) { s.cli_present = s.pending = true; }},
      {"far-future expiry, clamped remaining time",
       "{\"logged_in\":true,\"expires_at\":99999999999}\n", none,
       [](expected::status& s) {
         // 99999999999 is below the millisecond threshold, so it is taken as seconds. The time
         // remaining from now exceeds the 32-bit maximum, so expires_in_sec is clamped to
         // 2147483647.
         s.cli_present = s.logged_in = true;
         s.expires_at = 99999999999;
         s.expires_in_sec = 2147483647;
       }},
      {"milliseconds are divided", "{\"logged_in\":true,\"expires_at\":99999999999999}\n", none,
       [](expected::status& s) {
         s.cli_present = s.logged_in = true;
         // 99999999999999 / 1000 = 99999999999 in integer division, which gives the same record as
         // the row above.
         s.expires_at = 99999999999;
         s.expires_in_sec = 2147483647;
       }},
      {"quoted expiry", "{\"logged_in\":true,\"expires_at\":\"99999999999.9\"}\n", none,
       [](expected::status& s) {
         s.cli_present = s.logged_in = true;
         // The quoted number is parsed and its fraction .9 is dropped.
         s.expires_at = 99999999999;
         s.expires_in_sec = 2147483647;
       }},
      {"negative expiry ignored", "{\"logged_in\":true,\"expires_at\":-5}\n", none,
       [](expected::status& s) { s.cli_present = s.logged_in = true; }},
      {"zero expiry ignored", "{\"logged_in\":true,\"expires_at\":0}\n", none,
       [](expected::status& s) { s.cli_present = s.logged_in = true; }},
      {"past expiry while signed out keeps only expires_at", "{\"expires_at\":1000000000}\n", none,
       [](expected::status& s) {
         s.cli_present = true;
         // The expiry is reported, but the remaining time and the expired flag are left unset
         // because nothing signed in.
         s.expires_at = 1000000000;
       }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    sandbox sb;
    // Any argument other than --status gets a signed-in answer, which would change the reply. The
    // calls check below also confirms that --status is the only call made.
    sb.login_cli().on("--status", r.cli_output, 3).otherwise("{\"logged_in\":true}");
    r.files(sb);
    expected::status s = nothing(sb);
    r.want(s);
    EXPECT_EQ(sb.request("action=status"), expected::status_reply(s));
    EXPECT_EQ(sb.login_cli().calls(), (calls{{"--status"}}));
  }
}

TEST(Status, RemainingTimeFollowsTheClock) {
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  struct row {
    const char* name;
    std::int64_t tool_value;  // expires_at as the tool prints it
    std::int64_t expires_at;  // as stored
    bool expired;
  };
  // Traces: (now+3600)*1000+999 divided by 1000 gives now+3600, with the 999 dropped. 100000000000
  // is the smallest value read as milliseconds and becomes 100000000, long past. 1000000000 stays
  // in seconds.
  const row rows[] = {
      {"an hour ahead", now + 3600, now + 3600, false},
      {"an hour ahead in milliseconds", (now + 3600) * 1000 + 999, now + 3600, false},
      {"two minutes ago", now - 120, now - 120, true},
      {"long ago", 1000000000, 1000000000, true},
      {"smallest millisecond value", 100000000000, 100000000, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    sandbox sb;
    sb.login_cli().on("--status",
                      "{\"has_refresh\":true,\"expires_at\":" + std::to_string(r.tool_value) + "}");
    reply got = sb.request("action=status");
    expected::status s = nothing(sb);
    s.cli_present = s.logged_in = s.has_refresh = true;
    s.expires_at = r.expires_at;
    // The remaining time is measured from the reply's started_at, not from now, so a past expiry
    // gives a negative value and the check does not depend on when the row was built.
    s.expires_in_sec = r.expires_at - got.started_at;
    s.expired = r.expired;
    EXPECT_EQ(settle_expires_in(got, r.expires_at), expected::status_reply(s));
  }
}

// An expires_at equal to the current second already counts as expired, with a remaining time of
// zero or less.
TEST(Status, ExpiryAtTheCurrentSecondHasExpired) {
  sandbox sb;
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  sb.login_cli().on("--status", "{\"logged_in\":true,\"expires_at\":" + std::to_string(now) + "}");
  reply got = sb.request("action=status");
  expected::status s = nothing(sb);
  s.cli_present = s.logged_in = s.expired = true;
  s.expires_at = now;
  s.expires_in_sec = now - got.started_at;
  EXPECT_EQ(settle_expires_in(got, now), expected::status_reply(s));
}

TEST(Status, LoginCliFoundByDefaultNameOnThePath) {
  // The login-binary variable is tried both unset and set to empty; both cases must fall back to
  // looking up the default tool name on PATH.
  for (const char* variable : {"unset", "empty"}) {
    SCOPED_TRACE(variable);
    sandbox sb;
    fake_tool& cli = sb.tool_named("veltrane-lumenhollow-login");
    cli.on("--status", "{\"identity\":\"path@example.com\"}");
    // The sandbox's bin directory comes first on PATH, so the default name resolves to the fake
    // tool.
    sb.set_env("PATH", sb.root() + "/bin:/usr/bin:/bin");
    if (std::string(variable) == "empty") sb.set_env("LUMENHOLLOW_LOGIN_BIN", "");
    expected::status s = nothing(sb);
    s.cli_present = true;
    s.email = s.account = "path@example.com";
    EXPECT_EQ(sb.request("action=status"), expected::status_reply(s));
    // Exactly one call shows that the tool found on PATH was run once, for --status.
    EXPECT_EQ(cli.calls().size(), 1u);
  }
}

TEST(Status, LocationsFollowTheirVariables) {
  sandbox sb;
  sb.missing_login_cli();
  // Files at the home locations must be ignored once the variables move them.
  sb.write_accounts(R"([{"email":"home","refresh_token":"r"}])");
  sb.write_env_file("GOOGLE_PROJECT_ID=home-project\n");
  const std::string creds =
      sb.write_file("custom/acc.json", R"([{"email":"a"},{"email":"chosen","refresh_token":"r"}])");
  sb.write_file("custom/selected_account.txt", "chosen\n");
  sb.write_file("custom/veltrane-env/lumenhollow.txt", "GOOGLE_PROJECT_ID=beside-creds\n");
  // An empty file is enough for the moved pending marker to count.
  sb.write_file("marker", "");
  sb.set_env("LUMENHOLLOW_CREDS_PATH", creds);
  sb.set_env("LUMENHOLLOW_PENDING_PATH", sb.root() + "/marker");
  expected::status s = signed_in(sb, "chosen");
  s.credentials_path = creds;
  s.project_id = "beside-creds";
  s.profile = "lumenhollow";
  s.pending = true;
  EXPECT_EQ(sb.request("action=status"), expected::status_reply(s));

  // An explicit environment directory wins over the one beside the accounts file; a final slash
  // only doubles the separator.
  sb.write_file("envdir/lumenhollow.txt", "GOOGLE_PROJECT_ID=env-dir\n");
  // The trailing slash here still gives a path that resolves, because a doubled separator is
  // harmless.
  sb.set_env("LUMENHOLLOW_ENV_DIR", sb.root() + "/envdir/");
  s.project_id = "env-dir";
  EXPECT_EQ(sb.request("action=status"), expected::status_reply(s));
}

// Each location variable is set to empty, and each one must behave as if unset, so every file is
// read from home.
TEST(Status, EmptyLocationVariablesCountAsUnset) {
  sandbox sb;
  sb.missing_login_cli();
  sb.write_accounts(R"([{"email":"home","refresh_token":"r"}])");
  sb.write_env_file("GOOGLE_PROJECT_ID=home-project\n");
  sb.write_pending_marker();
  sb.set_env("LUMENHOLLOW_CREDS_PATH", "");
  sb.set_env("LUMENHOLLOW_ENV_DIR", "");
  sb.set_env("LUMENHOLLOW_PENDING_PATH", "");
  expected::status s = signed_in(sb, "home");
  s.project_id = "home-project";
  s.profile = "lumenhollow";
  s.pending = true;
  EXPECT_EQ(sb.request("action=status"), expected::status_reply(s));
}

// A relative accounts path resolves against the working directory, as does the selection file
// beside it. The credentials path is shown as given, not made absolute.
TEST(Status, BareAccountsFileNameResolvesInTheWorkingDirectory) {
  sandbox sb;  // the harness runs the program inside root()
  sb.missing_login_cli();
  sb.write_file("acc.json", R"([{"email":"a"},{"email":"cwd","refresh_token":"r"}])");
  sb.write_file("selected_account.txt", "cwd");
  sb.write_env_file("GOOGLE_PROJECT_ID=from-home\n");  // the environment directory stays in home
  sb.set_env("LUMENHOLLOW_CREDS_PATH", "acc.json");
  expected::status s = signed_in(sb, "cwd");
  s.credentials_path = "acc.json";
  s.project_id = "from-home";
  s.profile = "lumenhollow";
  EXPECT_EQ(sb.request("action=status"), expected::status_reply(s));
}

// Traced boundaries: at 1003 bytes both files beside the accounts file are read (1003 plus the
// 20-byte selection name is 1023). From 1004 the selection comes from the working directory, and
// at 1008 the environment file falls back to home.
TEST(Status, FilesBesideALongAccountsPathFallBackPastTheirLimits) {
  struct row {
    std::size_t dir_length;  // of the accounts file's directory, final slash included
    const char* email;       // the selected account read beside it, or in the working directory
    const char* project_id;  // the environment file beside it, or in home
  };
  const row rows[] = {
      {1003, "beside", "beside"},
      {1004, "cwd", "beside"},
      {1007, "cwd", "beside"},
      {1008, "cwd", "home"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE("directory of " + std::to_string(r.dir_length) + " bytes");
    sandbox sb;
    sb.missing_login_cli();
    const std::string dir = sb.make_dir_of_length(r.dir_length);
    // The boundaries depend on the exact length, so a directory of the wrong length stops the row
    // rather than testing the wrong case.
    ASSERT_EQ(dir.size(), r.dir_length);
    const std::string creds = sb.write_file(
        dir + "acc.json",
        R"([{"email":"first"},{"email":"beside","refresh_token":"r"},{"email":"cwd","refresh_token":"r"}])");
    sb.write_file(dir + "selected_account.txt", "beside");
    // The working directory's selection names a different account, so the fallback shows in the
    // email.
    sb.write_file("selected_account.txt", "cwd");
    sb.write_file(dir + "veltrane-env/lumenhollow.txt", "GOOGLE_PROJECT_ID=beside\n");
    sb.write_env_file("GOOGLE_PROJECT_ID=home\n");
    sb.set_env("LUMENHOLLOW_CREDS_PATH", creds);
    expected::status s = signed_in(sb, r.email);
    s.credentials_path = creds;
    s.project_id = r.project_id;
    s.profile = "lumenhollow";
    EXPECT_EQ(sb.request("action=status"), expected::status_reply(s));
  }
}

// A file of exactly 8 MiB is read, while one byte more makes the whole file count as absent, so no
// project and no profile appear.
TEST(Status, StateFilesUpTo8MiBAreRead) {
  const std::size_t limit = 8 * 1024 * 1024;
  const std::string line = "GOOGLE_PROJECT_ID=big\n";
  for (std::size_t size : {limit, limit + 1}) {
    SCOPED_TRACE(std::to_string(size) + " bytes");
    sandbox sb;
    sb.missing_login_cli();
    // Padding with size - line.size() line feeds brings the file to exactly size bytes, with the
    // value on its first line.
    sb.write_env_file(line + std::string(size - line.size(), '\n'));
    expected::status s = nothing(sb);
    if (size <= limit) {
      s.project_id = "big";
      s.profile = "lumenhollow";
    }
    EXPECT_EQ(sb.request("action=status"), expected::status_reply(s));
  }
}

TEST(Status, HomeEndingInASlashGetsAnotherOne) {
  sandbox sb;
  sb.missing_login_cli();
  sb.write_accounts(R"([{"email":"slash","refresh_token":"r"}])");
  // A HOME ending in a slash is joined without trimming, so the shown path contains "//".
  sb.set_env("HOME", sb.home() + "/");
  expected::status s = signed_in(sb, "slash");
  s.credentials_path = sb.home() + "//.config/google-accounts/lumenhollow_accounts.json";
  EXPECT_EQ(sb.request("action=status"), expected::status_reply(s));
}

// A location variable longer than its field is cut to it: the accounts path is shown cut, and the
// files named by the other two are not found.
TEST(Status, LocationVariablesAreCutToTheirFields) {
  // big is captured by reference in three lambdas, which run inside the loop below while big is
  // still alive.
  const std::string big(100 * 1024, 'a');
  struct row {
    const char* name;
    std::function<void(sandbox&)> arrange;
    std::string credentials_path;  // empty: the usual one
  };
  const row rows[] = {
      {"accounts path of 1,101 bytes",
       [](sandbox& sb) { sb.set_env("LUMENHOLLOW_CREDS_PATH", "/" + std::string(1100, 'c')); },
       "/" + std::string(1022, 'c')},
      {"accounts path of 100 KiB",
       [&](sandbox& sb) { sb.set_env("LUMENHOLLOW_CREDS_PATH", "/" + big); },
       "/" + std::string(1022, 'a')},
      {"environment directory of 100 KiB, file not found",
       [&](sandbox& sb) {
         sb.set_env("LUMENHOLLOW_ENV_DIR", "/" + big);
         // The usual environment file is written too, to show that a cut directory does not fall
         // back to home.
         sb.write_env_file("GOOGLE_PROJECT_ID=not-this-one\n");
       },
       ""},
      {"pending marker path of 100 KiB, nothing there",
       [&](sandbox& sb) {
         sb.set_env("LUMENHOLLOW_PENDING_PATH", "/" + big);
         // Likewise, the marker at its usual place must not count once the variable points
         // elsewhere.
         sb.write_pending_marker();
       },
       ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    sandbox sb;
    sb.missing_login_cli();
    r.arrange(sb);
    expected::status s = nothing(sb);
    // An empty credentials_path in the row means the usual path from the sandbox stays expected.
    if (!r.credentials_path.empty()) s.credentials_path = r.credentials_path;
    EXPECT_EQ(sb.request("action=status"), expected::status_reply(s));
  }
}

TEST(Status, HomeOfUpTo511BytesElseThePasswordDatabase) {
  // The fallback home is that of the effective user's entry in the password database.
  const passwd* entry = ::getpwuid(::geteuid());
  ASSERT_NE(entry, nullptr);
  const std::string db_home = entry->pw_dir;
  const std::string suffix = "/.config/google-accounts/lumenhollow_accounts.json";
  // One slash plus 510 bytes makes a 511-byte HOME, the longest that is still used; the next row
  // adds one byte.
  const std::string home511 = "/" + std::string(510, 'h');
  struct row {
    const char* name;
    std::optional<std::string> home;
    std::string base;
  };
  const row rows[] = {
      {"511 bytes", home511, home511},
      {"512 bytes", home511 + "h", db_home},
      {"empty", "", db_home},
      {"unset", std::nullopt, db_home},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    sandbox sb;
    sb.missing_login_cli();
    if (r.home)
      sb.set_env("HOME", *r.home);
    else
      sb.unset_env("HOME");
    reply got = sb.request("action=status");
    // Only the credentials path and the exit code are compared, so whatever state lies in the real
    // home cannot change the result.
    EXPECT_EQ(member_text(got.out, "credentials_path"), r.base + suffix);
    EXPECT_EQ(got.exit_code, 0);
  }
}

// A HOME of 100 KiB is not used either; the whole answer is that of the password database's home.
TEST(Status, HugeHomeFallsBackToThePasswordDatabase) {
  const passwd* entry = ::getpwuid(::geteuid());
  ASSERT_NE(entry, nullptr);
  const std::string real_home = entry->pw_dir;
  const std::string accounts = real_home + "/.config/google-accounts/lumenhollow_accounts.json";
  // The full reply is compared here, so state in the real home would leak into it and the row
  // could not have a fixed expectation.
  if (fs::exists(real_home + "/.config/google-accounts") || fs::exists(real_home + "/.veltrane")) {
    GTEST_SKIP() << "this user's real home holds sign-in state; the answer would depend on it";
  }
  sandbox sb;
  sb.missing_login_cli();
  sb.set_env("HOME", "/" + std::string(100 * 1024, 'h'));
  // The record starts default-constructed rather than from the sandbox, because every location now
  // comes from the real home.
  expected::status s;
  s.credentials_path = accounts;
  EXPECT_EQ(sb.request("action=status"), expected::status_reply(s));
}

TEST(Status, FormatKeyAndEmptyActionGiveTheSameDocument) {
  // A format key, even html, leaves the status document unchanged, and an empty or valueless
  // action is treated as status.
  for (const char* query : {"format=json", "action=", "action", "action=status&format=html"}) {
    SCOPED_TRACE(query);
    sandbox sb;
    // No accounts file exists, so the CLI's identity fills both names and has_refresh signs in.
    sb.login_cli().on("--status", "{\"has_refresh\":true,\"identity\":\"o@example.com\"}");
    sb.write_env_file("GOOGLE_PROJECT_ID=p-9\n");
    expected::status s = signed_in(sb, "o@example.com");
    s.cli_present = true;
    s.project_id = "p-9";
    s.profile = "lumenhollow";
    EXPECT_EQ(sb.request(query), expected::status_reply(s));
  }
}

// State files that are hostile or broken: binary junk, NUL bytes, unclosed and deeply nested
// objects, sizes at the 8 MiB limit, and paths that are directories, FIFOs, devices, dangling
// symlinks or unreadable. A file that cannot be read as a regular file counts as absent; nothing
// may hang, crash or reach standard error.
using namespace std::string_literals;

// The same 8 MiB cap as in StateFilesUpTo8MiBAreRead, used here for the accounts-file limit rows.
constexpr std::size_t state_limit = 8 * 1024 * 1024;

// Deterministic junk without '{' and '"', so it can hold no object and no member name.
std::string junk(std::size_t size, bool with_nul) {
  std::string s;
  // A fixed seed gives the same bytes on every run, so a failing row repeats exactly.
  std::uint32_t x = 2463534242u;
  while (s.size() < size) {
    // Three shift-and-xor steps with shifts of 13, 17 and 5 give the next 32-bit state, and its
    // low byte becomes the next character.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    const char c = static_cast<char>(x & 0xFF);
    // Skipping '{' and '"' means no object or member name can form; NUL is also skipped unless
    // with_nul asks for it.
    if (c == '{' || c == '"' || (c == '\0' && !with_nul)) continue;
    s += c;
  }
  return s;
}

std::string repeat(const std::string& piece, std::size_t times) {
  std::string s;
  // Reserving up front avoids regrowth for the 100,000-piece inputs; times of zero gives an empty
  // string.
  s.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) s += piece;
  return s;
}

std::string padded_front(const std::string& tail, std::size_t size) {
  // Puts the tail at the very end of a size-byte string, so a reader that stops early misses it.
  // tail must not be longer than size.
  return std::string(size - tail.size(), ' ') + tail;
}

// Ways to put something that is not a readable regular file at a path.
enum class broken { directory, dangling_symlink, fifo, device, unreadable };

void make_broken(const std::string& path, broken kind, const std::string& content) {
  // The parent directories are created and anything already at the path is removed, so each kind
  // starts from a free path.
  fs::create_directories(fs::path(path).parent_path());
  fs::remove_all(path);
  switch (kind) {
    case broken::directory:
      fs::create_directory(path);
      break;
    case broken::dangling_symlink:
      // The ".nowhere" target is never created, so the link dangles.
      fs::create_symlink(path + ".nowhere", path);
      break;
    case broken::fifo:
      // A FIFO with no writer makes a plain open for reading block, which the program must avoid.
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      break;
    case broken::device:
      // Reading /dev/zero never reaches an end, so the program has to stop on its own, for example
      // at the size limit.
      fs::create_symlink("/dev/zero", path);
      break;
    case broken::unreadable: {
      std::FILE* f = std::fopen(path.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fwrite(content.data(), 1, content.size(), f);
      std::fclose(f);
      // The content is written before the mode drops to 000, so a root reader still finds it.
      ASSERT_EQ(::chmod(path.c_str(), 0), 0);
      break;
    }
  }
}

const char* broken_name(broken kind) {
  switch (kind) {
    case broken::directory:
      return "directory";
    case broken::dangling_symlink:
      return "dangling symlink";
    case broken::fifo:
      return "FIFO without a writer";
    case broken::device:
      return "symlink to /dev/zero";
    case broken::unreadable:
      return "mode 000";
  }
  // Reached only for a value outside the enum, which the switch does not cover.
  return "?";
}

// Root reads a mode-000 file all the same: the program makes no access checks of its own, so the
// file's content counts exactly when the kernel lets it be read.
bool readable(broken kind) {
  return kind == broken::unreadable && running_as_root();
}

// All five broken kinds, so every loop over it tests each one.
constexpr broken every_kind[] = {broken::directory, broken::dangling_symlink, broken::fifo,
                                 broken::device, broken::unreadable};

// The status answer of a node without a login CLI whose state file at `path` holds `content`.
reply status_over_file(sandbox& sb, const std::string& path, const std::string& content) {
  sb.missing_login_cli();
  sb.write_file(path, content);
  return sb.request("action=status");
}

// The same once `path` is made a `kind` of broken file, holding `content` where it is a file.
reply status_over_broken(sandbox& sb, const std::string& path, broken kind,
                         const std::string& content) {
  sb.missing_login_cli();
  make_broken(path, kind, content);
  return sb.request("action=status");
}

TEST(Status, AccountsFileContent) {
  // One account with an email and a refresh token; the rows surround it with junk, NUL bytes or
  // deep nesting.
  const std::string account = R"({"email":"a@x","refresh_token":"r"})";
  struct row {
    const char* name;
    std::string content;
    std::string email;  // empty: no account at all
    bool refresh;
  };
  // Rules these rows pin down. A NUL ends the text, and junk between objects is skipped. A string
  // never closed still leaves the account read. Nesting 100,000 deep neither crashes nor hides a
  // later account, and accounts inside brackets are still found. Of nested accounts, only the
  // outermost counts. The limit rows place the account at the very end of the file.
  const row rows[] = {
      {"binary junk", junk(64 * 1024, false), "", false},
      {"binary junk with NUL bytes", junk(64 * 1024, true), "", false},
      {"a NUL before the accounts hides them", std::string(1, '\0') + "[" + account + "]", "",
       false},
      {"a NUL after them cuts off only the junk",
       "[" + account + "]" + std::string(1, '\0') + junk(4096, true), "a@x", true},
      {"junk between objects is skipped", junk(4096, false) + account + junk(4096, false), "a@x",
       true},
      {"string never closed", R"([{"email":"a@x","refresh_token":"r","note":"open)", "a@x", true},
      {"100,000 unclosed braces", repeat("{", 100000), "", false},
      {"100,000 levels closed, then an account",
       repeat("{", 100000) + repeat("}", 100000) + R"({"email":"b@x","refresh_token":"r"})", "b@x",
       true},
      {"100,000 brackets around an account",
       repeat("[", 100000) + R"({"email":"c@x"})" + repeat("]", 100000), "c@x", false},
      {"100,000 levels inside an account",
       R"({"email":"d@x","deep":)" + repeat("[", 100000) + repeat("]", 100000) +
           R"(,"refresh_token":"r"})",
       "d@x", true},
      {"100,000 nested accounts: only the outer one counts",
       repeat(R"({"email":"outer","x":)", 100000) + "1" + repeat("}", 100000), "outer", false},
      {"exactly 8 MiB is read", padded_front("[" + account + "]", state_limit), "a@x", true},
      {"8 MiB and one byte is not", padded_front("[" + account + "]", state_limit + 1), "", false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    sandbox sb;
    // No call to missing_login_cli is needed here, because status_over_file makes it.
    expected::status s = nothing(sb);
    s.email = s.account = r.email;
    s.logged_in = s.has_refresh = r.refresh;
    EXPECT_EQ(status_over_file(sb, sb.creds_path(), r.content), expected::status_reply(s));
  }
}

TEST(Status, AccountsFileThatIsNotARegularFile) {
  for (broken kind : every_kind) {
    SCOPED_TRACE(broken_name(kind));
    sandbox sb;
    // Only root can read the mode-000 file, so only then is the account seen; every other kind
    // counts as absent.
    const expected::status s = readable(kind) ? signed_in(sb, "a@x") : nothing(sb);
    EXPECT_EQ(
        status_over_broken(sb, sb.creds_path(), kind, R"([{"email":"a@x","refresh_token":"r"}])"),
        expected::status_reply(s));
  }
  // A symlink to a regular file is that file.
  sandbox sb;
  sb.missing_login_cli();
  const std::string real =
      sb.write_file("elsewhere.json", R"([{"email":"l@x","refresh_token":"r"}])");
  // The symlink is followed, so the account in elsewhere.json is read as if it were at the usual
  // path.
  fs::create_directories(fs::path(sb.creds_path()).parent_path());
  fs::create_symlink(real, sb.creds_path());
  EXPECT_EQ(sb.request("action=status"), expected::status_reply(signed_in(sb, "l@x")));
}

TEST(Status, SelectedAccountFileThatIsNotARegularFile) {
  // The selection names beta; when it cannot be read, the first account with an email wins.
  for (broken kind : every_kind) {
    SCOPED_TRACE(broken_name(kind));
    sandbox sb;
    sb.write_accounts(R"([{"email":"alpha"},{"email":"beta","refresh_token":"r"}])");
    expected::status s = nothing(sb);
    s.email = s.account = "alpha";
    // When root can read the mode-000 selection file, "beta" is selected as usual.
    if (readable(kind)) s = signed_in(sb, "beta");
    EXPECT_EQ(status_over_broken(sb, sb.selected_account_path(), kind, "beta\n"),
              expected::status_reply(s));
  }
}

TEST(Status, EnvironmentFileThatIsNotARegularFile) {
  for (broken kind : every_kind) {
    SCOPED_TRACE(broken_name(kind));
    sandbox sb;
    // An environment file that cannot be read as a regular file gives neither a project nor a
    // profile.
    expected::status s = nothing(sb);
    if (readable(kind)) {
      s.project_id = "p-1";
      s.profile = "lumenhollow";
    }
    EXPECT_EQ(status_over_broken(sb, sb.env_file_path(), kind, "GOOGLE_PROJECT_ID=p-1\n"),
              expected::status_reply(s));
  }
}

TEST(Status, EnvironmentFileContent) {
  struct row {
    const char* name;
    std::string content;
    std::string project;
    std::string account;
  };
  // The s suffix keeps the embedded NUL in the first row's content, where a plain literal would
  // stop at it. Reading ends at the NUL, so only "p" is seen and the GOOGLE_ACCOUNT line after it
  // is not.
  const row rows[] = {
      {"a NUL ends the text", "GOOGLE_PROJECT_ID=p\0-1\nGOOGLE_ACCOUNT=ops\n"s, "p", ""},
      {"binary junk", junk(64 * 1024, true), "", ""},
      {"a value longer than its field is cut to 255 bytes",
       "GOOGLE_ACCOUNT=" + std::string(400, 'o') + "\n", "", std::string(255, 'o')},
      {"100,000 empty lines, then a value", std::string(100000, '\n') + "GOOGLE_PROJECT_ID=p-3",
       "p-3", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    sandbox sb;
    expected::status s = nothing(sb);
    s.project_id = r.project;
    s.email = s.account = r.account;
    s.profile = "lumenhollow";
    EXPECT_EQ(status_over_file(sb, sb.env_file_path(), r.content), expected::status_reply(s));
  }
}

TEST(Status, PendingMarkerIsAnyNonDirectory) {
  // The marker counts when the path exists and is not a directory; its content is never read.
  {
    SCOPED_TRACE("empty file");
    sandbox sb;
    sb.missing_login_cli();
    sb.write_pending_marker();
    expected::status s = nothing(sb);
    s.pending = true;
    EXPECT_EQ(sb.request("action=status"), expected::status_reply(s));
  }
  struct row {
    broken kind;
    bool pending;
  };
  // The dangling symlink does not count, which shows the existence check follows the link. The
  // FIFO, the device and the mode-000 file all count, because their content is never opened for
  // reading.
  const row rows[] = {{broken::directory, false},
                      {broken::dangling_symlink, false},
                      {broken::fifo, true},
                      {broken::device, true},
                      {broken::unreadable, true}};
  for (const row& r : rows) {
    SCOPED_TRACE(broken_name(r.kind));
    sandbox sb;
    expected::status s = nothing(sb);
    s.pending = r.pending;
    // The "{}" content is written only for the mode-000 kind; the other kinds ignore it.
    EXPECT_EQ(status_over_broken(sb, sb.pending_path(), r.kind, "{}"), expected::status_reply(s));
  }
}

}  // namespace
