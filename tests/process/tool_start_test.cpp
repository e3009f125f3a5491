// How a tool is found and started: the program starts it itself from its words, finding a bare name
// on PATH and running a file without "#!" under /bin/sh, and tells "not found" from "found but
// cannot be executed" as a shell would report them. And what every action answers a login CLI that
// misbehaves: 10 MiB of output, NUL bytes, output closed early while the tool goes on, death by a
// signal, exit code 127 from the tool itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "harness.h"

namespace {

const std::string started = R"({"auth_url":"https://started"})";
const reply started_reply = expected::start_reply({.auth_url = "https://started"});
const reply unavailable =
    expected::tool_error("cli_unavailable", expected::login_cli_missing_detail);
const reply ran_silently = expected::tool_error("start_failed");

// A file with the given content and mode under the sandbox's root.
std::string put_file(const sandbox& sb, const std::string& path, const std::string& content,
                     std::filesystem::perms mode) {
  const std::string full = sb.write_file(path, content);
  std::filesystem::permissions(full, mode);
  return full;
}

constexpr auto executable = std::filesystem::perms::owner_all;
constexpr auto readable = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

// Without "#!" the file is a script for /bin/sh; it records its arguments one per line.
std::string plain_script(const sandbox& sb) {
  return "printf '%s\\n' \"$@\" > '" + sb.root() + "/args'\necho '" + started + "'\n";
}

TEST(ToolStart, HowTheToolIsFoundAndStarted) {
  struct row {
    const char* name;
    std::function<void(sandbox&)> setup;
    reply want;
  };
  const row rows[] = {
      {"file without #! runs under /bin/sh",
       [](sandbox& sb) {
         sb.set_env("LUMENHOLLOW_LOGIN_BIN",
                    put_file(sb, "bin/plain", plain_script(sb), executable));
       },
       started_reply},
      {"bare name without #! on PATH",
       [](sandbox& sb) {
         put_file(sb, "bin/plain-login", plain_script(sb), executable);
         sb.set_env("PATH", sb.root() + "/bin:/usr/bin:/bin");
         sb.set_env("LUMENHOLLOW_LOGIN_BIN", "plain-login");
       },
       started_reply},
      {"bare name: a directory and a file that cannot be executed are passed over",
       [](sandbox& sb) {
         sb.make_dir("first/my-login");
         put_file(sb, "second/my-login", "#!/bin/sh\necho '{}'\n", readable);
         sb.tool_named("my-login").on("--start", started);
         sb.set_env("PATH", sb.root() + "/first:" + sb.root() + "/second:" + sb.root() +
                                "/bin:/usr/bin:/bin");
         sb.set_env("LUMENHOLLOW_LOGIN_BIN", "my-login");
       },
       started_reply},
      {"bare name that only names a file that cannot be executed",
       [](sandbox& sb) {
         put_file(sb, "second/my-login", "#!/bin/sh\necho '{}'\n", readable);
         sb.set_env("PATH", sb.root() + "/second");
         sb.set_env("LUMENHOLLOW_LOGIN_BIN", "my-login");
       },
       unavailable},
      {"directory given as the tool",
       [](sandbox& sb) { sb.set_env("LUMENHOLLOW_LOGIN_BIN", sb.make_dir("bin/a-dir")); },
       ran_silently},
      {"path through a file",
       [](sandbox& sb) {
         sb.set_env("LUMENHOLLOW_LOGIN_BIN", sb.write_file("bin/file", "") + "/login");
       },
       unavailable},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    sandbox sb;
    r.setup(sb);
    EXPECT_EQ(sb.request("action=start"), r.want);
  }
}

TEST(ToolStart, FileWithoutInterpreterLineGetsTheSameWords) {
  sandbox sb;
  sb.set_env("LUMENHOLLOW_LOGIN_BIN", put_file(sb, "bin/plain", plain_script(sb), executable));
  sb.request("action=finish&code=4%2F0A%20b*");
  std::ifstream args(sb.root() + "/args");
  std::string text((std::istreambuf_iterator<char>(args)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "--finish\n4/0A b*\n");
}

TEST(ToolStart, NoShellStandsBetweenTheProgramAndTheTool) {
  sandbox sb;
  sb.set_env("LUMENHOLLOW_LOGIN_BIN",
             sb.dir().write_script("bin/parent", "tr -d '\\n' < /proc/$PPID/comm > '" + sb.root() +
                                                     "/parent'\necho '" + started + "'"));
  EXPECT_EQ(sb.request("action=start"), started_reply);
  std::ifstream parent(sb.root() + "/parent");
  std::string name;
  std::getline(parent, name);
  // The kernel keeps the first 15 bytes of a process name.
  EXPECT_EQ(name, std::string("plugin_lumenhollow_login").substr(0, 15));
}

const std::string auth_url = "https://accounts.example/o?x=1";
const std::string status_line = R"({"has_refresh":true,"identity":"t@x"})";

// One script answers every action; `emit` is shell code run with the JSON line for the action in
// $line.
std::string tool_body(const std::string& emit) {
  return "case \"$1\" in\n"
         "  --status) line='" +
         status_line +
         "' ;;\n"
         "  --start) line='{\"auth_url\":\"" +
         auth_url +
         "\"}' ;;\n"
         "  --finish) line='{\"ok\":true}' ;;\n"
         "  *) line='{}' ;;\n"
         "esac\n" +
         emit + "\n";
}

reply start_document() {
  return expected::start_reply({.auth_url = auth_url});
}

const reply finish_no_json = expected::tool_error("finish_failed", expected::finish_no_json_detail);

// What each action answers for one behaviour of the login CLI.
struct behaviour {
  const char* name;
  std::string emit;
  std::function<expected::status(const sandbox&)> status;
  reply start;
  std::function<reply(const sandbox&)> finish;
};

expected::status cli_answered(const sandbox& sb, const std::string& email, bool refresh) {
  expected::status s = expected::nothing(sb);
  s.email = s.account = email;
  s.logged_in = s.has_refresh = refresh;
  s.cli_present = true;
  return s;
}

TEST(ToolStart, EveryActionAnswersAMisbehavingLoginCli) {
  const auto ran_fine = [](const sandbox& sb) { return cli_answered(sb, "t@x", true); };
  const auto done = [&](const sandbox& sb) { return expected::done_reply(ran_fine(sb)); };
  const auto no_cli = [](const sandbox& sb) { return expected::nothing(sb); };
  const behaviour rows[] = {
      {"answers normally", "printf '%s\\n' \"$line\"", ran_fine, start_document(), done},
      {"10 MiB of text after the answer: the capture stops at 256 KiB",
       "printf '%s\\n' \"$line\"; yes xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx | head -c 10485760", ran_fine,
       start_document(), done},
      {"10 MiB of text before the answer: the answer is never seen",
       "yes xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx | head -c 10485760; printf '%s\\n' \"$line\"", no_cli,
       ran_silently, [](const sandbox&) { return finish_no_json; }},
      {"one line longer than a read piece",
       "printf '{\"x\":\"%s\",' \"$(head -c 5000 /dev/zero | tr '\\0' y)\"; "
       "printf '%s\\n' \"${line#?}\"",
       ran_fine, start_document(), done},
      {"NUL bytes before the answer are dropped",
       "printf '\\000\\000\\n'; printf '%s\\n' \"$line\"", ran_fine, start_document(), done},
      {"a NUL inside the answer cuts its line there",
       "printf '%s\\000%s\\n' \"${line%?}\" ',\"pad\":1}'", ran_fine, start_document(), done},
      {"NUL cuts inside a string member",
       "printf '{\"identity\":\"n\\000b\",\"has_refresh\":true,\"auth_url\":\"u\",\"ok\":true}\\n'",
       [](const sandbox& sb) { return cli_answered(sb, "n", false); },
       expected::tool_error("start_failed", expected::no_auth_url_detail),
       [](const sandbox&) {
         return expected::tool_error("finish_failed", expected::finish_rejected_detail);
       }},
      {"closes its output early and keeps running",
       "printf '%s\\n' \"$line\"; exec >&-; sleep 1; echo late 2>/dev/null", ran_fine,
       start_document(), done},
      {"killed by a signal after answering", "printf '%s\\n' \"$line\"; kill -KILL $$", ran_fine,
       start_document(), done},
      {"killed by a signal before answering", "kill -KILL $$", no_cli, ran_silently,
       [](const sandbox&) { return finish_no_json; }},
      {"exit code 127 from the tool itself counts as not installed",
       "printf '%s\\n' \"$line\"; exit 127", no_cli, unavailable,
       [](const sandbox&) { return unavailable; }},
      {"other exit codes do not matter", "printf '%s\\n' \"$line\"; exit 3", ran_fine,
       start_document(), done},
      {"10 MiB on standard error is discarded",
       "yes eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee | head -c 10485760 >&2; printf '%s\\n' \"$line\"",
       ran_fine, start_document(), done},
  };
  for (const behaviour& b : rows) {
    SCOPED_TRACE(b.name);
    sandbox sb;
    sb.set_env("LUMENHOLLOW_LOGIN_BIN", sb.dir().write_script("bin/login-cli", tool_body(b.emit)));
    EXPECT_EQ(sb.request("action=status"), expected::status_reply(b.status(sb)));
    EXPECT_EQ(sb.request("action=start"), b.start);
    EXPECT_EQ(sb.request("action=finish&code=abc"), b.finish(sb));
    EXPECT_EQ(sb.request("action=cancel"), expected::cancelled_reply());
  }
}

// The shell finds the file but cannot run it: exit code 126, which is "ran, printed nothing", for
// the status and the code as for the start.
TEST(ToolStart, LoginCliThatCannotBeExecutedRanSilentlyForStatusAndFinish) {
  sandbox sb;
  const std::string path =
      sb.dir().write_script("bin/login-cli", tool_body("printf '%s\\n' \"$line\""));
  std::filesystem::permissions(
      path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  sb.set_env("LUMENHOLLOW_LOGIN_BIN", path);
  if (running_as_root()) {
    // Root may execute a file only when some execute bit is set, so this holds for root too.
    ASSERT_NE(::access(path.c_str(), X_OK), 0);
  }
  EXPECT_EQ(sb.request("action=status"), expected::status_reply(expected::nothing(sb)));
  EXPECT_EQ(sb.request("action=finish&code=abc"), finish_no_json);
}

// A name is one word, whatever it holds: it either names the file or names nothing, and nothing
// in it runs.
TEST(ToolStart, NameWithQuotesSpacesAndShellSyntaxIsOneWord) {
  const std::string names[] = {
      "it's a \"login\" tool",
      "two  spaces and 'quotes' '\\'' ",
      "$(touch PWNED) `touch PWNED` ; touch PWNED & | > PWNED",
      "it's $(touch x) `touch y`; & a login cli",
      "-n",
  };
  const auto nothing_ran = [](const sandbox& sb) {
    for (const char* file : {"PWNED", "x", "y"}) {
      EXPECT_FALSE(std::filesystem::exists(sb.root() + "/" + file)) << file;
    }
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(printable(name));
    sandbox sb;
    fake_tool cli(sb.make_dir("odd dir 'with' \"quotes\""), name);
    cli.on("--status", status_line).on("--start", R"({"auth_url":")" + auth_url + "\"}");
    sb.set_env("LUMENHOLLOW_LOGIN_BIN", cli.path());
    EXPECT_EQ(sb.request("action=status"), expected::status_reply(cli_answered(sb, "t@x", true)));
    EXPECT_EQ(sb.request("action=start"), start_document());
    EXPECT_EQ(cli.calls(), (calls{{"--status"}, {"--start"}}));
    nothing_ran(sb);
  }
  for (const std::string& name : names) {
    SCOPED_TRACE("missing " + printable(name));
    sandbox sb;
    sb.set_env("LUMENHOLLOW_LOGIN_BIN", name + "; touch '" + sb.root() + "/PWNED'");
    EXPECT_EQ(sb.request("action=start"), unavailable);
    nothing_ran(sb);
  }
}

}  // namespace

TEST(ToolStart, NameWithAQuoteIsCutWhereItsQuotedWordEnded) {
  // The 509-byte limit on a name is that of a 512-byte single-quoted word, in which a quote took
  // four bytes: a 506-byte name with one quote fits, a longer one is cut to its first 506 bytes.
  sandbox sb;
  const std::string dir = sb.make_dir_of_length(506 - 9);
  fake_tool cli(dir.substr(0, dir.size() - 1), "it's-tool");
  ASSERT_EQ(cli.path().size(), 506u);
  cli.on("--start", started);
  for (const char* tail : {"", "x"}) {
    SCOPED_TRACE(std::string("name of ") + (*tail ? "507" : "506") + " bytes");
    sb.set_env("LUMENHOLLOW_LOGIN_BIN", cli.path() + tail);
    EXPECT_EQ(sb.request("action=start"), started_reply);
  }
  EXPECT_EQ(cli.calls().size(), 2u);
}
