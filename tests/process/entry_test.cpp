// Discovery switches, routing between page, status and actions, and the unknown-action envelope.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "harness.h"

namespace {

// Each row runs in a fresh sandbox with BOT_PASSWORD set and no carrier, so any run handled as a
// CGI request is refused. A refusal row therefore shows that the arguments were not taken as a
// switch. The QV_PLUGIN_META variable outranks every argument. Otherwise only an exact,
// case-sensitive "--meta", "--version" or "-v" in the first argument counts, and the first of
// those wins: "--version --meta" gives the version line.
TEST(Discovery, SwitchesAnswerBeforeThePasswordAndOnlyTheFirstArgumentCounts) {
  struct row {
    const char* name;
    std::vector<std::string> args;
    bool meta_env;
    std::string_view out;
  };
  // A node password is set and no carrier is given, so anything handled as a CGI request is
  // refused: that tells a switch apart from an ignored command line.
  const row rows[] = {
      {"meta", {"--meta"}, false, expected::discovery_line},
      {"meta with more arguments", {"--meta", "--version", "x"}, false, expected::discovery_line},
      {"meta env empty, no arguments", {}, true, expected::discovery_line},
      {"meta env wins over -v", {"-v"}, true, expected::discovery_line},
      {"meta env wins over --version", {"--version"}, true, expected::discovery_line},
      {"meta env with unknown argument", {"--help"}, true, expected::discovery_line},
      {"version", {"--version"}, false, expected::version_line},
      {"short version", {"-v"}, false, expected::version_line},
      {"version then meta", {"--version", "--meta"}, false, expected::version_line},
      {"mixed-case meta is not a switch", {"--Meta"}, false, expected::refusal},
      {"upper-case meta", {"--META"}, false, expected::refusal},
      {"meta with a value", {"--meta=1"}, false, expected::refusal},
      {"meta as second argument", {"x", "--meta"}, false, expected::refusal},
      {"upper-case short version", {"-V"}, false, expected::refusal},
      {"version with a value", {"--version=1"}, false, expected::refusal},
      {"empty first argument", {""}, false, expected::refusal},
      {"no arguments", {}, false, expected::refusal},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    sandbox sb;
    sb.set_env("BOT_PASSWORD", "secret");
    // Setting the variable to the empty string still counts as present; rows with meta_env false
    // leave it out of the environment altogether.
    if (r.meta_env) sb.set_env("QV_PLUGIN_META", "");
    // Every row, the refusal included, must exit with code 0, so the exit code alone cannot tell a
    // switch from a refused request.
    EXPECT_EQ(sb.run(r.args), (reply{std::string(r.out), 0}));
  }
}

// Presence alone decides: neither a "0" value nor a 100 KiB value turns it off. The variable beats
// both a version switch on the command line and an action in QUERY_STRING.
TEST(Discovery, MetaVariableCountsWhateverItsValue) {
  for (const std::string& value : {std::string("0"), std::string(100 * 1024, 'a')}) {
    SCOPED_TRACE(std::to_string(value.size()) + "-byte value");
    sandbox sb;
    sb.set_env("QV_PLUGIN_META", value);
    EXPECT_EQ(sb.run({"--version"}), (reply{std::string(expected::discovery_line), 0}));
    EXPECT_EQ(sb.request("action=status"), (reply{std::string(expected::discovery_line), 0}));
  }
}

// The expected destination of a query string in the routing table below; unknown rows also carry
// the detail that the error reply must quote.
enum class route { page, status, start, cancel, unknown };

// Segments split only on "&" and keys match exactly. Any "format" key, or an "action" key that is
// bare or empty, goes to status. The first "action=" segment decides. In "action&action=start" the
// bare key has no value, so the second segment gives start. "action=start;action=status" holds no
// "&", so its whole tail becomes the unknown value.
TEST(Routing, QueryKeysPickPageStatusOrAction) {
  struct row {
    std::optional<std::string> query;  // nullopt: QUERY_STRING unset
    route to;
    std::string detail = {};  // for unknown actions
  };
  const row rows[] = {
      {std::nullopt, route::page},
      {"", route::page},
      {"node=a&id=b", route::page},
      {"actions=1", route::page},
      {"xaction=1", route::page},
      {"Action=1", route::page},
      {"Format=json", route::page},
      {"formats=1", route::page},
      {"x=action&y=format", route::page},
      {"a=1;action=status", route::page},  // only "&" separates
      {"a=1&", route::page},
      {"pwd=&plugin=google&theme=dark", route::page},
      {"format=html", route::status},
      {"format=json", route::status},
      {"format", route::status},
      {"format=", route::status},
      {"a=1&format", route::status},
      {"action", route::status},
      {"action=", route::status},
      {"action=status", route::status},
      {"action=&action=start", route::status},  // the first "action=" segment wins
      {"a=1&action", route::status},
      {"action=start", route::start},
      {"action&action=start", route::start},  // a bare key has no value to take
      {"a=1&&action=start", route::start},
      {"format=json&action=start", route::start},
      {"action=start&action=cancel", route::start},
      {"action=cancel", route::cancel},
      {"action=x&action=status", route::unknown, "x"},
      {"action=refresh=1", route::unknown, "refresh=1"},
      {"action=start#x", route::unknown, "start#x"},
      {"action=start;action=status", route::unknown, "start;action=status"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.query ? "QUERY_STRING=" + printable(*r.query) : "QUERY_STRING unset");
    sandbox sb;
    // The start route must call the login CLI with "--start", so the stub answers with a known
    // auth URL that the expected start reply can quote.
    sb.login_cli().on("--start", "{\"auth_url\":\"https://auth.example/a\"}\n");
    // A nullopt row leaves QUERY_STRING out of the environment, which is tested apart from the row
    // that sets it to the empty string.
    if (r.query) sb.set_env("QUERY_STRING", *r.query);
    reply got = sb.run();
    switch (r.to) {
      case route::page:
        // For the page, only the first line and the exit code are pinned here; the page's full
        // shape is checked in PageStreamsAsOneCompleteDocument.
        EXPECT_TRUE(got.out.starts_with(expected::html_first_line))
            << printable(got.out.substr(0, 200));
        EXPECT_EQ(got.exit_code, 0);
        break;
      case route::status:
        EXPECT_EQ(got, expected::status_reply(expected::nothing(sb)));
        break;
      case route::start:
        EXPECT_EQ(got, expected::start_reply({.auth_url = "https://auth.example/a"}));
        break;
      case route::cancel:
        EXPECT_EQ(got, expected::cancelled_reply());
        break;
      case route::unknown:
        EXPECT_EQ(got, expected::error_reply("404 Not Found", "unknown_action", r.detail));
        break;
    }
  }
}

// The routing table says which actions change the node: those refuse a GET before any tool runs,
// the others answer it.
TEST(Routing, OnlyTheActionsThatChangeTheNodeRefuseAGet) {
  // Unlike the other error replies in this file, the refusal carries an Allow header and exits
  // with code 1.
  const std::string refused =
      "Status: 405 Method Not Allowed\r\nAllow: POST\r\n" + std::string(expected::json_head) +
      "{\"ok\":false,\"error\":\"method_not_allowed\",\"detail\":\"GET is not allowed here; "
      "this action changes the node and needs POST with Content-Type: application/json\"}\n";
  struct row {
    const char* action;
    bool changes_node;
  };
  // Only logout, select and project change the node. Start, cancel, finish and the account
  // listings must still answer a GET.
  const row rows[] = {
      {"status", false},  {"start", false},    {"cancel", false},   {"finish", false},
      {"refresh", false}, {"accounts", false}, {"projects", false}, {"logout", true},
      {"select", true},   {"project", true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.action);
    sandbox sb;
    sb.login_cli().otherwise(R"({"ok":true})");
    sb.token_cli().otherwise(R"({"ok":true})");
    sb.set_env("REQUEST_METHOD", "GET");
    // Every action gets the same query tail and an empty body, so only the routing table's method
    // rule can make one row differ from another.
    const reply got = sb.request(std::string("action=") + r.action + "&code=abc", "");
    if (r.changes_node) {
      EXPECT_EQ(got, (reply{refused, 1}));
      // The 405 must be decided before the login CLI is started, so the stub never records a run.
      EXPECT_FALSE(sb.login_cli().ran());
    } else {
      // For the other actions, only the absence of a 405 status is asserted, because their replies
      // depend on what the stubs return.
      EXPECT_FALSE(got.out.starts_with("Status: 405")) << printable(got.out.substr(0, 200));
    }
  }
}

TEST(Routing, PageStreamsAsOneCompleteDocument) {
  sandbox sb;
  reply got = sb.request("node=n1&id=google&pwd=");
  ASSERT_TRUE(got.out.starts_with(expected::html_first_line));
  EXPECT_EQ(got.exit_code, 0);
  // The insertion markers never reach the client, and the document is complete.
  EXPECT_EQ(got.out.find('\x01'), std::string::npos);
  EXPECT_EQ(got.out.find('\x02'), std::string::npos);
  EXPECT_EQ(got.out.find('\0'), std::string::npos);
  // The CGI header block must end in a blank CRLF line immediately followed by the doctype, with
  // nothing in between.
  EXPECT_NE(got.out.find("\r\n\r\n<!DOCTYPE html>"), std::string::npos);
  EXPECT_TRUE(got.out.ends_with("</body></html>\n"))
      << printable(got.out.substr(got.out.size() - 40));
  // A page carries no Status header, so under CGI it is answered with the default success status.
  EXPECT_EQ(got.out.find("Status:"), std::string::npos);
}

// The longest query string the environment can hold is read like any other.
TEST(Routing, LongestQueryStringIsReadLikeAnyOther) {
  // longest_env_value gives the largest QUERY_STRING the sandbox can set. padded fills a query out
  // to exactly that many bytes with one repeated character.
  const std::size_t query_max = longest_env_value("QUERY_STRING");
  const auto padded = [&](std::string head, char fill) {
    head.resize(query_max, fill);
    return head;
  };
  {
    // The whole padded run of "a"s is the unknown value, yet the detail must still stop at 63
    // bytes.
    SCOPED_TRACE("unknown action: detail cut to 63 bytes");
    sandbox sb;
    sb.missing_login_cli();
    EXPECT_EQ(sb.request(padded("action=", 'a')),
              expected::error_reply("404 Not Found", "unknown_action", std::string(63, 'a')));
  }
  {
    // Filling with "&" leaves thousands of empty segments after "action=status"; they must neither
    // change the route nor break the scan.
    SCOPED_TRACE("status behind a long tail of empty segments");
    sandbox sb;
    sb.missing_login_cli();
    EXPECT_EQ(sb.request(padded("action=status", '&')),
              expected::status_reply(expected::nothing(sb)));
  }
  {
    SCOPED_TRACE("page for a long node name");
    sandbox sb;
    const reply got = sb.request(padded("node=", 'n'));
    EXPECT_EQ(got.exit_code, 0);
    EXPECT_TRUE(got.out.starts_with(expected::html_first_line))
        << printable(got.out.substr(0, 200));
  }
}

// Only the code intake and the account actions read a body; the rest answer as without one.
TEST(Routing, BodyIsIgnoredByTheRequestsThatReadNone) {
  // junk starts with a NUL, a 0xff byte and a JSON code member, followed by 300000 NULs. A reader
  // that took it as a body would meet all three.
  const std::string junk = std::string("\0\xff{\"code\":\"x\"}", 14) + std::string(300000, '\0');
  sandbox sb;
  sb.missing_login_cli();
  // 262143 is the largest length the finish body tests accept. It stays set for all three
  // requests, since they share this sandbox.
  sb.set_env("CONTENT_LENGTH", "262143");
  EXPECT_EQ(sb.request("action=status", junk), expected::status_reply(expected::nothing(sb)));
  EXPECT_EQ(sb.request("action=cancel", junk), expected::cancelled_reply());
  const reply page = sb.request("", junk);
  EXPECT_EQ(page.exit_code, 0);
  EXPECT_TRUE(page.out.starts_with(expected::html_first_line))
      << printable(page.out.substr(0, 200));
}

TEST(UnknownAction, DetailIsTheRawValueEscapedAndCutAt63Bytes) {
  const std::string a63(63, 'a');
  struct row {
    std::string action;
    std::string detail;  // as it appears between the quotes
  };
  const row rows[] = {
      {"st%61tus", "st%61tus"},  // never URL-decoded
      {"STATUS", "STATUS"},
      {"Status", "Status"},
      {"start ", "start "},
      {"finish2", "finish2"},
      {"status;x", "status;x"},
      {"a+b", "a+b"},
      {"a\"b\\c", "a\\\"b\\\\c"},
      {"/x", "/x"},
      {"\xC3\xA9\xFF\x80", "\xC3\xA9\xFF\x80"},
      {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
      {"\x01\x08\x0b\x0c\x1b\x1f\x7f", "\\u0001\\u0008\\u000b\\u000c\\u001b\\u001f\x7f"},
      {a63, a63},
      {a63 + "b", a63},
      {std::string(100, 'z'), std::string(63, 'z')},
      {std::string(62, 'a') + "\"tail", std::string(62, 'a') + "\\\""},
      {a63 + "\"", a63},
      {std::string(62, 'a') + "\xC3\xA9", std::string(62, 'a') + "\xC3"},  // cut mid-character
  };
  for (const row& r : rows) {
    SCOPED_TRACE("action=" + printable(r.action));
    sandbox sb;
    // The login CLI is set up with no answers; the check below shows an unknown action never
    // starts it.
    sb.login_cli();
    EXPECT_EQ(sb.request("action=" + r.action),
              expected::error_reply("404 Not Found", "unknown_action", r.detail));
    EXPECT_FALSE(sb.login_cli().ran());
  }
}

}  // namespace
