// The project actions: the selected account's projects written anew from the login CLI's answer,
// the choice of one as a JSON POST whose id is checked before any tool runs, the tool's failures
// with its word on why, and the node password in front of both.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "harness.h"

namespace {

constexpr std::string_view projects_failed =
    "the login CLI could not list the projects of the account";
constexpr std::string_view projects_form = "the login CLI's project list is not in its form";
constexpr std::string_view project_failed =
    "the login CLI could not make that project the account's";

// Sets only the non-empty values, so an empty method, type or body leaves that variable unset
// rather than empty. For example, the GET row sends no CONTENT_TYPE and no CONTENT_LENGTH.
// CONTENT_LENGTH is the body's byte count, so a body of {} gives "2". The values stay in the
// sandbox's environment, so each call needs a fresh sandbox.
reply send(sandbox& sb, const std::string& query, const std::string& method,
           const std::string& content_type, const std::string& body) {
  if (!method.empty()) sb.set_env("REQUEST_METHOD", method);
  if (!content_type.empty()) sb.set_env("CONTENT_TYPE", content_type);
  if (!body.empty()) sb.set_env("CONTENT_LENGTH", std::to_string(body.size()));
  return sb.request(query, body);
}

// A failure envelope with the members the tool's answer adds behind the detail.
reply tool_error_with(std::string_view code, std::string_view detail, std::string_view extra) {
  // The `extra` text is pasted raw after the closing quote of the detail, so it must start with a
  // comma. For example, ",\"project_note\":\"No network.\"" yields
  // ..."detail":"...","project_note":"No network."}. An empty `extra` leaves only error and
  // detail. These failure envelopes always carry "Status: 200 OK" and exit code 1.
  return reply{"Status: 200 OK\r\n" + std::string(expected::json_head) +
                   "{\"ok\":false,\"error\":\"" + std::string(code) + "\",\"detail\":\"" +
                   std::string(detail) + "\"" + std::string(extra) + "}\n",
               1};
}

// Every row is refused by the program itself: ran() stays false, so the fake tool's record file
// was never created. Method is checked first, then media type, then body, then the id.
TEST(Project, OnlyAJsonPostWithAProjectIdReachesTheTool) {
  // Spelled out by hand because it carries an extra "Allow: POST" line between the status and the
  // JSON header block, which error_reply has no parameter for.
  const reply method_refused{
      "Status: 405 Method Not Allowed\r\nAllow: POST\r\n" + std::string(expected::json_head) +
          "{\"ok\":false,\"error\":\"method_not_allowed\",\"detail\":\"GET is not allowed here; "
          "this action changes the node and needs POST with Content-Type: application/json\"}\n",
      1};
  const reply media_refused =
      expected::error_reply("415 Unsupported Media Type", "unsupported_media_type",
                            "send the body as Content-Type: application/json");
  // The detail is passed already escaped, so each \\\" in the source becomes \" inside the JSON
  // text.
  const reply body_refused =
      expected::error_reply("400 Bad Request", "invalid_body",
                            "the body must be a JSON object: {\\\"project_id\\\":\\\"...\\\"}");
  const reply id_refused =
      expected::error_reply("400 Bad Request", "invalid_project",
                            "a project id is 6 to 30 lower-case letters, digits and hyphens");
  // `want` is a reference; it binds to the four locals above, which outlive the loop.
  struct row {
    const char* name;
    std::string method;
    std::string content_type;
    std::string body;
    const reply& want;
  };
  const row rows[] = {
      {"GET", "GET", "", "", method_refused},
      {"form post", "POST", "application/x-www-form-urlencoded", "project_id=my-project",
       media_refused},
      {"no body", "POST", "application/json", "", body_refused},
      {"no member", "POST", "application/json", "{}", id_refused},
      {"number", "POST", "application/json", R"({"project_id":123456})", id_refused},
      {"five bytes", "POST", "application/json", R"({"project_id":"abcde"})", id_refused},
      {"31 bytes", "POST", "application/json", "{\"project_id\":\"" + std::string(31, 'a') + "\"}",
       id_refused},
      {"upper case", "POST", "application/json", R"({"project_id":"My-Project"})", id_refused},
      {"underscore", "POST", "application/json", R"({"project_id":"my_project"})", id_refused},
      {"leading dash", "POST", "application/json", R"({"project_id":"--list"})", id_refused},
      {"escape", "POST", "application/json", R"({"project_id":"my-proj\u0065ct"})", id_refused},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    sandbox sb;
    // The tool answers success to any argument, so a refusal in this test can only come from the
    // program, never from the tool.
    sb.login_cli().otherwise(R"({"ok":true})");
    EXPECT_EQ(send(sb, "action=project", r.method, r.content_type, r.body), r.want);
    EXPECT_FALSE(sb.login_cli().ran());
  }
}

// A successful --project run is followed by a --status run, and the status members come from that
// second answer under "state":"project".
TEST(Project, TheChoiceAnswersWithTheFreshStatus) {
  sandbox sb;
  sb.login_cli()
      .on("--project", R"({"ok":true,"project_id":"second-project-2","selected":"a@example.com"})")
      .on("--status", R"({"identity":"a@example.com","has_refresh":true})");
  sb.write_env_file("GOOGLE_PROJECT_ID=second-project-2\n");
  expected::status s = expected::signed_in(sb, "a@example.com");
  // In these tests the profile member is filled only where an env file was written, and
  // cli_present only where the login CLI actually answered.
  s.cli_present = true;
  s.project_id = "second-project-2";
  s.profile = "lumenhollow";
  // A charset parameter after application/json is still accepted as JSON.
  EXPECT_EQ(send(sb, "action=project", "POST", "application/json; charset=utf-8",
                 R"({"project_id":"second-project-2"})"),
            expected::json_reply("{\"ok\":true,\"state\":\"project\"," +
                                 expected::status_members(s) + "}"));
  // Order matters: the choice runs first and the status query second.
  EXPECT_EQ(sb.login_cli().calls(), (calls{{"--project", "second-project-2"}, {"--status"}}));
}

// Listing works with both GET and POST, unlike the choice. The tool's answer is preceded by a text
// line and wraps inside the array. The expected document drops the unknown members (access_token,
// labels) and writes each project as project_id then name, whatever order the tool used. A missing
// name becomes "", and the escaped quotes in "One \"1\"" stay escaped.
TEST(Projects, ListIsWrittenAnewFromTheToolsAnswer) {
  for (const char* method : {"GET", "POST"}) {
    SCOPED_TRACE(method);
    sandbox sb;
    sb.set_env("REQUEST_METHOD", method);
    sb.login_cli().on(
        "--projects",
        "looking\n{\"ok\":true,\"selected\":\"first-project\",\"source\":\"kept\",\"access_token\":"
        "\"never-shown\",\"projects\":[{\"project_id\":\"first-project\",\"name\":\"One "
        "\\\"1\\\"\","
        "\"labels\":{\"project_id\":\"x\"}},\n {\"name\":\"Zwei\",\"project_id\":\"p-second-2\"},"
        "{\"project_id\":\"nameless\"}]}\n");
    EXPECT_EQ(sb.request("action=projects"),
              expected::json_reply(
                  "{\"ok\":true,\"selected\":\"first-project\",\"source\":\"kept\",\"projects\":["
                  "{\"project_id\":\"first-project\",\"name\":\"One \\\"1\\\"\"},"
                  "{\"project_id\":\"p-second-2\",\"name\":\"Zwei\"},"
                  "{\"project_id\":\"nameless\",\"name\":\"\"}]}"));
    // Listing runs the tool once and does not ask for a fresh status.
    EXPECT_EQ(sb.login_cli().calls(), (calls{{"--projects"}}));
  }
}

TEST(Projects, AnswersOutOfFormAreRefused) {
  // 501 entries that are each valid on their own, so only their count can make the answer out of
  // form.
  const std::string many = [] {
    std::string list;
    for (int i = 0; i < 501; ++i)
      list += std::string(i ? "," : "") + R"({"project_id":"p-123456"})";
    return list;
  }();
  // Every answer here says ok true, so the refusal comes from the program's form check, not the
  // tool. The answers are, in order: no list, a bare string, a bad id, a leading hyphen, a control
  // byte in a name, a 256-byte name, markup in selected, an unknown source, an unclosed object,
  // and too many entries.
  const std::string outputs[] = {
      R"({"ok":true,"selected":"","source":"none"})",
      R"({"ok":true,"projects":["first-project"]})",
      R"({"ok":true,"projects":[{"project_id":"Bad_Id"}]})",
      R"({"ok":true,"projects":[{"project_id":"--list"}]})",
      "{\"ok\":true,\"projects\":[{\"project_id\":\"first-project\",\"name\":\"a\\u0007b\"}]}",
      R"({"ok":true,"projects":[{"project_id":"first-project","name":")" + std::string(256, 'n') +
          "\"}]}",
      R"({"ok":true,"selected":"<script>","projects":[]})",
      R"({"ok":true,"source":"guessed","projects":[]})",
      R"({"ok":true,"projects":[{"project_id":"first-project"})",
      R"({"ok":true,"projects":[)" + many + "]}",
  };
  for (const std::string& output : outputs) {
    SCOPED_TRACE(output.substr(0, 120));
    sandbox sb;
    sb.login_cli().on("--projects", output);
    // No REQUEST_METHOD is set here; listing still runs the tool.
    EXPECT_EQ(sb.request("action=projects"),
              expected::tool_error("projects_failed", projects_form));
  }
}

// Known error codes pass through, and unknown ones become projects_failed or project_failed.
// "usage" passes through for the choice but not for the listing. The project_note and
// activation_url members are copied only when they hold up: the https address is kept, the http
// one is dropped, and a note with a control byte or an address with a space drops both members.
TEST(ProjectActions, ToolFailuresPassKnownCodesAndTheToolsCheckedNote) {
  const std::string url =
      "https://console.example.test/apis/api/cloudresourcemanager/overview?project=42";
  struct row {
    const char* query;
    std::string output;
    std::string code;
    std::string extra;
  };
  const row rows[] = {
      {"action=projects",
       R"({"ok":false,"error":"service_disabled","project_note":"The API is off.","activation_url":")" +
           url + "\"}",
       "service_disabled",
       ",\"project_note\":\"The API is off.\",\"activation_url\":\"" + url + "\""},
      {"action=projects",
       R"({"ok":false,"error":"server_unreachable","project_note":"No network.","activation_url":"http://x.test/"})",
       "server_unreachable", ",\"project_note\":\"No network.\""},
      {"action=projects",
       R"({"ok":false,"error":"reauth_required","project_note":"bad\u0001note","activation_url":"https://a b"})",
       "reauth_required", ""},
      {"action=projects", R"({"ok":false,"error":"usage"})", "projects_failed", ""},
      {"action=project", R"({"ok":false,"error":"unknown_project"})", "unknown_project", ""},
      {"action=project",
       R"({"ok":false,"error":"project_not_usable","role":"roles/serviceusage.serviceUsageConsumer"})",
       "project_not_usable", ""},
      {"action=project", R"({"ok":false,"error":"usage"})", "usage", ""},
      {"action=project", R"({"ok":false,"error":"no_such_thing"})", "project_failed", ""},
  };
  // Output that is no answer, and a missing tool, take the path of the other account actions.
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.query) + ": " + r.output);
    sandbox sb;
    // Every argument gets the failing answer with exit code 1, so a status run would also have
    // failed. The single recorded call shows none happened.
    sb.login_cli().otherwise(r.output, 1);
    const bool listing = std::string_view(r.query) == "action=projects";
    // Both actions get a valid JSON POST so the choice passes its own checks and reaches the tool;
    // the listing ignores the body.
    EXPECT_EQ(send(sb, r.query, "POST", "application/json", R"({"project_id":"first-project"})"),
              tool_error_with(r.code, listing ? projects_failed : project_failed, r.extra));
    EXPECT_EQ(sb.login_cli().calls().size(), 1u);  // no status afterwards
  }
}

// With BOT_PASSWORD set and no password in the query, both actions get the fixed 401 refusal,
// which exits 0, unlike the error envelopes that exit 1. The tool never runs.
TEST(ProjectActions, BehindTheNodePassword) {
  for (const char* query : {"action=projects", "action=project"}) {
    SCOPED_TRACE(query);
    sandbox sb;
    sb.set_env("BOT_PASSWORD", "secret");
    sb.login_cli().otherwise(R"({"ok":true})");
    EXPECT_EQ(send(sb, query, "POST", "application/json", R"({"project_id":"first-project"})"),
              (reply{std::string(expected::refusal), 0}));
    EXPECT_FALSE(sb.login_cli().ran());
  }
}

}  // namespace
