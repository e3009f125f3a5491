// Token refresh: the fresh status with the token CLI's project, the failure document, and a token
// CLI that misbehaves or cannot run.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "harness.h"

namespace {

// The refresh failure document has no Status line, only the JSON header block and its body, and
// the program exits 1.
reply refresh_failed(std::string_view detail) {
  return expected::json_reply(
      "{\"ok\":false,\"error\":\"refresh_failed\",\"detail\":\"" + std::string(detail) + "\"}", 1);
}

// The token CLI exits 1 and prints a text line first, yet refresh succeeds: its last JSON line
// decides, not its exit code. Its "proj-7" replaces the env file's "p-1". The status's expires_at
// of 99999999999 is far more than 2147483647 seconds ahead, so expires_in_sec is capped at
// 2147483647. That makes it independent of the clock, so no settling is needed.
TEST(Refresh, SuccessIsTheFreshStatusWithTheToolsProject) {
  sandbox sb;
  sb.token_cli().on("-local", "refreshing\n{\"ok\":true,\"project_id\":\"proj-7\"}\n", 1);
  sb.login_cli().on(
      "--status",
      "{\"has_refresh\":true,\"identity\":\"r@example.com\",\"expires_at\":99999999999}");
  sb.write_env_file("GOOGLE_PROJECT_ID=p-1\n");
  expected::status s = expected::signed_in(sb, "r@example.com");
  s.cli_present = true;
  s.project_id = "proj-7";
  s.profile = "lumenhollow";
  s.expires_at = 99999999999;
  s.expires_in_sec = 2147483647;
  EXPECT_EQ(sb.request("action=refresh"), expected::refreshed_reply(s));
  EXPECT_EQ(sb.token_cli().calls(), (calls{{"-local"}}));
  EXPECT_EQ(sb.login_cli().calls(), (calls{{"--status"}}));
}

// The env file's "p-1" stays unless the tool gives a non-empty project. A number is written as its
// text, and a bare value runs up to the brace with the line feed dropped ("p 1"). Escapes stay
// escaped, 300 bytes are cut to 255, an error member is ignored once ok is true, and "ok":1 counts
// as success.
TEST(Refresh, ProjectFromTheToolOnlyWhenNotEmpty) {
  struct row {
    const char* name;
    std::string tool_output;
    std::string project_id;  // as written in the document
  };
  const row rows[] = {
      {"no project member", R"({"ok":true})", "p-1"},
      {"empty project", R"({"ok":true,"project_id":""})", "p-1"},
      {"null project", R"({"ok":true,"project_id":null})", "p-1"},
      {"project given", R"({"ok":true,"project_id":"proj-7"})", "proj-7"},
      {"numeric project", R"({"ok":true,"project_id":1234})", "1234"},
      {"bare value runs to the brace", "{\"ok\":true,\"project_id\":p 1\n}", "p 1"},
      {"escaped project", R"({"ok":true,"project_id":"p\"q\\r"})", "p\\\"q\\\\r"},
      {"project cut at 255 bytes", "{\"ok\":true,\"project_id\":\"" + std::string(300, 'p') + "\"}",
       std::string(255, 'p')},
      {"error member ignored on success", R"({"ok":true,"error":"stale","project_id":"x"})", "x"},
      {"ok spelled 1", R"({"ok":1})", "p-1"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    sandbox sb;
    sb.token_cli().on("-local", r.tool_output);
    // With no login CLI, the fresh status is still built, from nothing(sb) with cli_present false.
    sb.missing_login_cli();  // the fresh status still succeeds, without the login CLI
    sb.write_env_file("GOOGLE_PROJECT_ID=p-1\n");
    expected::status s = expected::nothing(sb);
    s.project_id = r.project_id;
    s.profile = "lumenhollow";
    EXPECT_EQ(sb.request("action=refresh"), expected::refreshed_reply(s));
  }
}

// The exit code (0, 1 or 2) never decides: a tool error that is present and non-empty becomes the
// detail, and anything else gets the fallback text. "ok":"yes" does not count as success, so its
// error "e1" is used. When two lines are printed, only the last JSON line is read, so the earlier
// ok true is ignored.
TEST(Refresh, FailureDocumentCarriesTheToolsErrorAsDetail) {
  const std::string fallback(expected::refresh_default_detail);
  struct row {
    const char* name;
    std::string tool_output;
    int exit_code;
    std::string detail;  // as written in the document
  };
  const row rows[] = {
      {"tool error", R"({"ok":false,"error":"invalid_grant"})", 1, "invalid_grant"},
      {"not ok without error", R"({"ok":false})", 0, fallback},
      {"no ok member", R"({"project_id":"p"})", 0, fallback},
      {"ok spelled yes", R"({"ok":"yes","error":"e1"})", 0, "e1"},
      {"empty error", R"({"ok":false,"error":""})", 0, fallback},
      {"null error", R"({"ok":false,"error":null})", 0, fallback},
      {"numeric error", R"({"ok":false,"error":7})", 0, "7"},
      {"escaped error", "{\"ok\":false,\"error\":\"a\\\"b\\nc\"}", 0, "a\\\"b\\nc"},
      {"error cut at 511 bytes", "{\"ok\":false,\"error\":\"" + std::string(600, 'e') + "\"}", 0,
       std::string(511, 'e')},
      {"last JSON line decides", "{\"ok\":true}\n{\"error\":\"later\"}\n", 0, "later"},
      {"text only", "token endpoint unreachable\n", 2, fallback},
      {"nothing", "", 0, fallback},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    sandbox sb;
    sb.token_cli().on("-local", r.tool_output, r.exit_code);
    sb.login_cli().on("--status", "{\"has_refresh\":true}");
    EXPECT_EQ(sb.request("action=refresh"), refresh_failed(r.detail));
    // A failed refresh never asks the login CLI for a status.
    EXPECT_FALSE(sb.login_cli().ran());  // no fresh status after a failure
  }
}

TEST(Refresh, TokenCliThatMisbehaves) {
  struct row {
    const char* name;
    std::string body;
    std::function<reply(const sandbox&)> answer;
  };
  // The expectation is built per row from that row's sandbox, because nothing(sb) depends on the
  // sandbox's paths. The project is captured by value so each closure keeps its own copy.
  const auto refreshed_with = [](std::string project) {
    return [project](const sandbox& sb) {
      expected::status s = expected::nothing(sb);
      s.project_id = project;
      return expected::refreshed_reply(s);
    };
  };
  // Output already written before the tool is killed still counts. A NUL cuts the project to "p".
  // 10 MiB of filler ahead of the JSON line means the answer is never seen, so the fallback detail
  // is used. A tool that closes its output and keeps running is still answered from what it
  // printed.
  const row rows[] = {
      {"killed after answering", "printf '{\"ok\":true,\"project_id\":\"p-9\"}\\n'; kill -KILL $$",
       refreshed_with("p-9")},
      {"a NUL cuts the project", "printf '{\"ok\":true,\"project_id\":\"p\\000x\"}\\n'",
       refreshed_with("p")},
      {"10 MiB before the answer",
       "yes xxxxxxxxxxxxxxxxxxxxxxxx | head -c 10485760; printf '{\"ok\":true}\\n'",
       [](const sandbox&) { return refresh_failed(expected::refresh_default_detail); }},
      {"closes its output and keeps running",
       "printf '{\"ok\":true,\"project_id\":\"p-8\"}\\n'; exec >&-; sleep 1",
       refreshed_with("p-8")},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    sandbox sb;
    sb.missing_login_cli();
    // The raw script replaces the fake tool, so each row controls the process itself, not just its
    // text.
    sb.set_env("LUMENHOLLOW_TOKEN_BIN", sb.dir().write_script("bin/token-cli", r.body));
    EXPECT_EQ(sb.request("action=refresh"), r.answer(sb));
  }
}

TEST(Refresh, TokenCliThatCannotRun) {
  const reply unavailable =
      expected::tool_error("cli_unavailable", expected::token_cli_missing_detail);
  // Each setup leaves the token CLI unusable: a path to nothing, the unset variable (the default
  // name is not on PATH=/usr/bin:/bin), an empty variable, an exit code of 127, or a 100 KiB name.
  // Every one gives cli_unavailable, and the login CLI never runs.
  const std::function<void(sandbox&)> setups[] = {
      [](sandbox& sb) { sb.missing_token_cli(); },
      [](sandbox& sb) { sb.unset_env("LUMENHOLLOW_TOKEN_BIN"); },
      [](sandbox& sb) { sb.set_env("LUMENHOLLOW_TOKEN_BIN", ""); },
      [](sandbox& sb) { sb.token_cli().on("-local", "{\"ok\":true}", 127); },
      // A name of 100 KiB is cut to one that names nothing.
      [](sandbox& sb) { sb.set_env("LUMENHOLLOW_TOKEN_BIN", std::string(100 * 1024, 'a')); },
  };
  // The setups are bare lambdas with no names, so the trace uses their index.
  for (std::size_t i = 0; i < std::size(setups); ++i) {
    SCOPED_TRACE("setup " + std::to_string(i));
    sandbox sb;
    sb.login_cli().on("--status", "{\"has_refresh\":true}");
    setups[i](sb);
    EXPECT_EQ(sb.request("action=refresh"), unavailable);
    EXPECT_FALSE(sb.login_cli().ran());
  }
}

// An empty variable falls back to the default tool name. It is found once PATH starts with
// <root>/bin, where tool_named creates it.
TEST(Refresh, EmptyTokenVariableUsesTheDefaultNameOnThePath) {
  sandbox sb;
  fake_tool& cli = sb.tool_named("veltrane-google-fetchtoken");
  cli.on("-local", R"({"ok":true,"project_id":"from-path"})");
  sb.set_env("PATH", sb.root() + "/bin:/usr/bin:/bin");
  sb.set_env("LUMENHOLLOW_TOKEN_BIN", "");
  sb.missing_login_cli();
  expected::status s = expected::nothing(sb);
  s.project_id = "from-path";
  EXPECT_EQ(sb.request("action=refresh"), expected::refreshed_reply(s));
  EXPECT_EQ(cli.calls(), (calls{{"-local"}}));
}

}  // namespace
