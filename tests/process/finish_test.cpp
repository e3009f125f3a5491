// Code submission: the pasted code's way from query or body to the login CLI's argument list,
// refusals before any tool runs, and the done document; hostile codes and bodies included: lying
// CONTENT_LENGTH values, NUL bytes, the longest query string, and a large generated set of codes
// that must reach the login CLI as exactly one argument or be refused before any tool runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"

namespace {

// The control bytes 0x01 to 0x1f, DEL and the punctuation on the last line. NUL is not in the
// list: a decoded NUL ends the code instead of refusing it.
constexpr std::string_view forbidden_bytes =
    "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f"
    "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f"
    "\"$&';<>\\`|\x7f";

// A plain membership test on the byte. It is false for NUL and for every byte above 0x7f, since
// neither occurs in the view.
bool is_forbidden(unsigned char c) {
  return forbidden_bytes.find(static_cast<char>(c)) != std::string_view::npos;
}

// The login CLI refuses every code, so a run stops after "--finish" and records only that call.
const char* const refusing_finish = "{\"ok\":false,\"error\":\"stop_here\"}\n";

// stopped means the code passed every check and reached the login CLI, which then refused it.
// invalid and missing are the two 400 replies given before any tool runs.
const reply stopped = expected::tool_error("stop_here", expected::finish_rejected_detail);
const reply invalid =
    expected::error_reply("400 Bad Request", "invalid_code", expected::invalid_code_detail);
const reply missing =
    expected::error_reply("400 Bad Request", "missing_code", expected::missing_code_detail);

struct code_case {
  std::string name;
  std::string query_value;  // after "action=finish&code="
  std::string code;         // the one argument after "--finish"
};

// Sends one request in a fresh sandbox and expects the stopped reply. The login CLI must have
// recorded exactly one call: "--finish" followed by the code as a single argument. CONTENT_LENGTH
// is only put in the environment when a value is given.
void expect_code_reaches_cli(const std::string& name, const std::string& query,
                             const std::string& code, std::string_view body = {},
                             std::optional<std::string> content_length = std::nullopt) {
  SCOPED_TRACE(name + ": " + printable(query));
  sandbox sb;
  sb.login_cli().on("--finish", refusing_finish);
  if (content_length) sb.set_env("CONTENT_LENGTH", *content_length);
  EXPECT_EQ(sb.request(query, body), stopped);
  EXPECT_EQ(sb.login_cli().calls(), (calls{{"--finish", code}}));
}

// Table form: the row's value is appended to "action=finish&code=", with no body and no length.
void expect_code_reaches_cli(const code_case& c) {
  expect_code_reaches_cli(c.name, "action=finish&code=" + c.query_value, c.code);
}

// The stub here would accept any call, so an invalid reply with no recorded run shows the refusal
// happened before the login CLI was started.
void expect_refused_before_any_tool(const std::string& name, const std::string& query,
                                    std::string_view body = {},
                                    std::optional<std::string> content_length = std::nullopt) {
  SCOPED_TRACE(name + ": " + printable(query));
  sandbox sb;
  sb.login_cli().otherwise("{\"ok\":true}");
  if (content_length) sb.set_env("CONTENT_LENGTH", *content_length);
  EXPECT_EQ(sb.request(query, body), invalid);
  EXPECT_FALSE(sb.login_cli().ran());
}

// Every byte from 0x20 to 0xff outside the forbidden list is wrapped as "4/0A" + byte + "z". For
// byte 0x41 that gives "4/0AAz". The trailing "z" keeps a space byte from being trimmed as
// trailing white space.
TEST(FinishCode, EveryAllowedByteReachesTheCliUnchanged) {
  std::vector<code_case> cases;
  for (int b = 0x20; b <= 0xff; ++b) {
    const auto c = static_cast<unsigned char>(b);
    if (is_forbidden(c)) continue;
    const std::string code = std::string("4/0A") + static_cast<char>(c) + "z";
    char label[16];
    // "byte xx" plus its terminator fits easily in 16 bytes.
    std::snprintf(label, sizeof label, "byte %02x", b);
    cases.push_back({std::string(label) + " encoded", percent_encode_all(code), code});
    // Sent as it is, the byte must survive decoding: "+" is the one that does not.
    if (c != '+') cases.push_back({std::string(label) + " raw", code, code});
  }
  for (const code_case& c : cases) expect_code_reaches_cli(c);
}

TEST(FinishCode, WholeCodesReachTheCliAsOneArgument) {
  // All allowed printable ASCII from space to tilde, in order, sent as one code.
  std::string all_allowed_ascii;
  for (int b = 0x20; b < 0x7f; ++b) {
    if (!is_forbidden(static_cast<unsigned char>(b))) all_allowed_ascii += static_cast<char>(b);
  }
  all_allowed_ascii += "z";  // a final space would be trimmed
  const std::string a2047(2047, 'a');
  std::string encoded_a;
  for (int i = 0; i < 700; ++i) encoded_a += "%41";
  // These rows fix the query decoding rules. A raw "+" is a space, and a "%" without two hex
  // digits after it stays literal. Decoding runs once, a decoded NUL ends the code, and only
  // trailing white space is trimmed. The value is cut to 2047 bytes before decoding. So 700 "%41"
  // (2100 bytes) keeps 682 whole triples and one "%": 682 "A" and a literal "%".
  const code_case cases[] = {
      {"every allowed ASCII byte at once", percent_encode_all(all_allowed_ascii),
       all_allowed_ascii},
      {"typical code", "4%2F0AbC-x_y", "4/0AbC-x_y"},
      {"plus is a space", "a+b", "a b"},
      {"spaces inside", "a%20b%20%20c", "a b  c"},
      {"leading space stays", "+abc", " abc"},
      {"trailing white space trimmed", "abc%20%09%0D%0A+", "abc"},
      {"raw space", "a b", "a b"},
      {"raw equals sign", "4/0Ab+c=d", "4/0Ab c=d"},
      {"UTF-8 encoded", "%C3%A9t%C3%A9", "\xC3\xA9t\xC3\xA9"},
      {"UTF-8 raw", "key\xF0\x9F\x94\x91", "key\xF0\x9F\x94\x91"},
      {"bytes that are not UTF-8", "%80%FF%fe", "\x80\xFF\xFE"},
      {"lone percent at the end", "ab%4", "ab%4"},
      {"percent before a non-hex digit", "%G1x", "%G1x"},
      {"percent before one hex digit", "%a", "%a"},
      {"percent at the very end", "100%", "100%"},
      {"decoded percent is not decoded again", "%2541", "%41"},
      {"double percent", "%%41", "%A"},
      {"encoded plus stays a plus", "a%2Bb", "a+b"},
      {"decoded NUL ends the code", "ab%00cd", "ab"},
      {"hash without code= stays", "ab#cd", "ab#cd"},
      {"2047 bytes whole", a2047, a2047},
      {"2048 bytes cut", a2047 + "b", a2047},
      {"3000 bytes cut", std::string(3000, 'c'), std::string(2047, 'c')},
      {"cut before decoding", encoded_a, std::string(682, 'A') + "%"},
      {"only the first code key", "first&code=second", "first"},
  };
  for (const code_case& c : cases) expect_code_reaches_cli(c);
}

TEST(FinishCode, RedirectAddressGivesTheValueAfterCodeEquals) {
  // After decoding and trimming, a value holding "code=" is replaced by the text after its first
  // "code=", up to "&" or "#". A longer name such as "authcode" also matches. An empty extracted
  // value keeps the whole text. Only the extracted part is checked, so forbidden bytes elsewhere
  // in the address pass. Trimming comes first: "code%3Dabc%20" becomes "code=abc " and then "abc".
  const code_case cases[] = {
      {"whole redirect address",
       percent_encode_all("http://localhost:8085/?state=s&code=4/0Ab&scope=x"), "4/0Ab"},
      {"address as the page encodes it",
       "http%3A%2F%2Flocalhost%2F%3Fstate%3Ds%26code%3D4%2F0Ab-c_d%26scope%3Demail%20openid",
       "4/0Ab-c_d"},
      {"fragment ends the code", percent_encode_all("https://localhost/?code=4/0Ab#frag"), "4/0Ab"},
      {"forbidden bytes outside the value do not matter",
       percent_encode_all("https://localhost/?state=$x;y&code=ok1&scope=a|b"), "ok1"},
      {"inside a longer name", percent_encode_all("authcode=xyz"), "xyz"},
      {"first occurrence wins", percent_encode_all("code=1&code=2"), "1"},
      {"raw query value holding code=", "code=abc", "abc"},
      {"trailing white space trimmed before extraction", "code%3Dabc%20", "abc"},
      {"empty value keeps the whole text", percent_encode_all("code="), "code="},
      {"value empty before a hash keeps the whole text", percent_encode_all("x?code=#y"),
       "x?code=#y"},
  };
  for (const code_case& c : cases) expect_code_reaches_cli(c);
}

TEST(FinishCode, ForbiddenBytesAreRefusedBeforeAnyToolRuns) {
  // Each forbidden byte sits inside "ab…cd", so neither trimming nor the end of the value can
  // remove it.
  for (unsigned char c : forbidden_bytes) {
    char label[16];
    std::snprintf(label, sizeof label, "byte %02x", c);
    const std::string code = std::string("ab") + static_cast<char>(c) + "cd";
    expect_refused_before_any_tool(std::string(label) + " encoded",
                                   "action=finish&code=" + percent_encode_all(code));
    // Raw "&" would only end the value; every other byte must be caught as it stands.
    if (c != '&')
      expect_refused_before_any_tool(std::string(label) + " raw", "action=finish&code=" + code);
  }
}

TEST(FinishCode, EmptyOrForbiddenAfterDecodingIsRefused) {
  // All of these carry a code key, so they are invalid rather than missing. "+" trims to nothing,
  // and "%00abc" ends at the NUL. "code%3D%26x" decodes to "code=&x": its extracted value is
  // empty, so the whole text is kept, and the "&" in it is refused. "code%3Dab%3Bcd" extracts
  // "ab;cd" and fails on the semicolon.
  const char* const queries[] = {
      "action=finish&code=",
      "action=finish&code=%0A%0D",
      "action=finish&code=%20%09",
      "action=finish&code=+",
      "action=finish&code=%00abc",
      "action=finish&code=code%3D%26x",
      "action=finish&code=code%3Dab%3Bcd",
      "action=finish&code=x%27y",
  };
  for (const char* q : queries) expect_refused_before_any_tool("query", q);
}

TEST(FinishCode, LongestQueryStringIsCutLikeAnyOther) {
  // The key is followed by "b"s up to the longest QUERY_STRING, and the value is still cut to 2047
  // bytes.
  const std::size_t query_max = longest_env_value("QUERY_STRING");
  std::string query = "action=finish&code=";
  query.resize(query_max, 'b');
  expect_code_reaches_cli("longest query string", query, std::string(2047, 'b'));
}

TEST(FinishCode, QueryCodeKeyWinsOverTheBody) {
  // The body would yield "body1" on its own; the query rows show it is never read once the query
  // has a code key.
  const std::string body = "{\"code\":\"body1\"}";
  const std::string length = std::to_string(body.size());
  // The key is present but empty: the body is not consulted and the code is invalid, not missing.
  expect_refused_before_any_tool("empty query code", "action=finish&code=", body, length);
  expect_code_reaches_cli("query code", "action=finish&code=query1", "query1", body, length);
}

// The body scan looks for a quoted "code", even as another member's value. From there it goes to
// the next colon, skips spaces, tabs and quotes, and takes bytes up to a quote, comma or brace.
// The result is then decoded like a query value. CONTENT_LENGTH allows leading white space, a plus
// sign and zeros, and stops at the first non-digit. 0, negative, over 262143, non-numeric and
// overflowing lengths leave the body unread. For example, 4294967310 is 2^32 + 14 and must not
// wrap to the body's 14 bytes.
TEST(FinishBody, CodeMemberOfAJsonBody) {
  const std::string long_value(3000, 'b');
  struct row {
    const char* name;
    std::string body;
    std::optional<std::string> content_length;  // nullopt: the body's own length
    std::string query = "action=finish";
    // An empty code expects missing_code with no tool run; anything else must reach the login CLI.
    std::string code = {};  // empty: missing_code
  };
  const row rows[] = {
      {"string member", R"({"code": "4/0AbC-x_y"})", std::nullopt, "action=finish", "4/0AbC-x_y"},
      {"number member", R"({"code":4711})", std::nullopt, "action=finish", "4711"},
      {"word code as another member's value", R"({"a":"code","b":"z"})", std::nullopt,
       "action=finish", "z"},
      {"colon found further on", R"({"code","x":"abc"})", std::nullopt, "action=finish", "abc"},
      {"skips tabs, spaces and quotes", "{\"code\":  \"\t x\"}", std::nullopt, "action=finish",
       "x"},
      {"comma ends the value", R"({"code":ab,cd})", std::nullopt, "action=finish", "ab"},
      {"brace ends the value", R"({"code":ab}cd)", std::nullopt, "action=finish", "ab"},
      {"decoded like a query value", R"({"code":"a+b%41"})", std::nullopt, "action=finish", "a bA"},
      {"hash stays", R"({"code":"ab#cd"})", std::nullopt, "action=finish", "ab#cd"},
      {"redirect address in the body", R"({"code":"https://localhost/?state=s&code=4/0Ab"})",
       std::nullopt, "action=finish", "4/0Ab"},
      {"value cut at 2047 bytes", "{\"code\":\"" + long_value + "\"}", std::nullopt,
       "action=finish", std::string(2047, 'b')},
      {"length cuts the body", R"({"code":"abcdef"})", "12", "action=finish", "abc"},
      {"length beyond the body", R"({"code":"abc"})", "1000", "action=finish", "abc"},
      {"largest accepted length", R"({"code":"abc"})", "262143", "action=finish", "abc"},
      {"leading space in the length", R"({"code":"abc"})", " 14", "action=finish", "abc"},
      {"leading tab in the length", R"({"code":"abc"})", "\t14", "action=finish", "abc"},
      {"plus sign in the length", R"({"code":"abc"})", "+14", "action=finish", "abc"},
      {"leading zeros in the length", R"({"code":"abc"})", "00014", "action=finish", "abc"},
      {"digits end the length", R"({"code":"abc"})", "14bytes", "action=finish", "abc"},
      {"other query keys do not count", R"({"code":"abc"})", std::nullopt,
       "action=finish&xcode=1&Code=2&code", "abc"},
      {"form body", "code=abc", std::nullopt},
      {"empty string member", R"({"code":""})", std::nullopt},
      {"no value after the colon", R"({"code":})", std::nullopt},
      {"no colon after the key", R"({"code" "abc"})", std::nullopt},
      {"unquoted key", R"({code:"abc"})", std::nullopt},
      {"NUL before the member", std::string("{\0\"code\":\"abc\"}", 15), std::nullopt},
      {"length unset", R"({"code":"abc"})", "unset"},
      {"length empty", R"({"code":"abc"})", ""},
      {"length 0", R"({"code":"abc"})", "0"},
      {"length negative", R"({"code":"abc"})", "-14"},
      {"length 262144", R"({"code":"abc"})", "262144"},
      {"length beyond 32 bits", R"({"code":"abc"})", "4294967310"},
      {"length not a number", R"({"code":"abc"})", "abc"},
      {"length too short for the value", R"({"code":"abc"})", "9"},
      {"length beyond 64 bits", R"({"code":"abc"})", "99999999999999999999"},
      {"length beyond 64 bits and negative", R"({"code":"abc"})", "-99999999999999999999"},
      {"length of 100 KiB of digits", R"({"code":"abc"})", std::string(100 * 1024, '9')},
      {"hexadecimal length is not read as such", R"({"code":"abc"})", "0x10"},
      {"white space and a plus sign before the length", R"({"code":"abc"})", " \t+14",
       "action=finish", "abc"},
      {"NUL inside the value ends the body text", std::string(R"({"code":"ab)") + '\0' + "cd\"}",
       "20", "action=finish", "ab"},
      {"binary junk around the member",
       std::string("\xff\xfe\x01{\x80") + R"("code" :  "x-1",)" + "\x7f}}", "64", "action=finish",
       "x-1"},
      {"member beyond the largest length read, in a body of over 1 MiB",
       std::string(262143, ' ') + R"({"code":"abc"})" + std::string(1 << 20, 'z'), "262143"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    sandbox sb;
    sb.login_cli().on("--finish", refusing_finish);
    // Rows without a length use the body's real size. The word "unset" leaves CONTENT_LENGTH out
    // of the environment instead of setting it.
    const std::string length = r.content_length.value_or(std::to_string(r.body.size()));
    if (length != "unset") sb.set_env("CONTENT_LENGTH", length);
    reply got = sb.request(r.query, r.body);
    if (r.code.empty()) {
      EXPECT_EQ(got, missing);
      EXPECT_FALSE(sb.login_cli().ran());
    } else {
      EXPECT_EQ(got, stopped);
      EXPECT_EQ(sb.login_cli().calls(), (calls{{"--finish", r.code}}));
    }
  }
}

// The body is exactly 262144 bytes and ends in "abcd". The length says 262143, and the last byte
// is also past the read limit, so "abc" reaching the login CLI shows where reading stops.
TEST(FinishBody, AtMost262143BytesOfTheBodyAreRead) {
  const std::string head = "{\"pad\":\"";
  const std::string tail = "\",\"code\":\"abcd";
  const std::string body = head + std::string(262144 - head.size() - tail.size(), 'x') + tail;
  ASSERT_EQ(body.size(), 262144u);
  expect_code_reaches_cli("262,144-byte body", "action=finish", "abc", body, "262143");
}

TEST(FinishBody, ForbiddenBytesInTheBodyAreRefused) {
  const char* const bodies[] = {
      R"({"code":"a$b"})",
      R"({"code":"ab\"cd"})",  // nothing is unescaped: the backslash stays and is refused
      R"({"code":"a%24b"})",  R"({"code":"a%60b"})", "{\"code\":\"a\x7f\"}",
  };
  // Each body goes out with its exact length, so only its forbidden byte can cause the refusal.
  // "a%24b" decodes to "a$b", which shows the check runs after decoding.
  for (const char* body : bodies) {
    const std::string b(body);
    expect_refused_before_any_tool("body", "action=finish", b, std::to_string(b.size()));
  }
}

// After a good finish, the login CLI is called again with "--status". The done reply takes the
// identity and credentials path from that JSON and the project id from the env file. The identity
// printed by "--finish" itself is not used.
TEST(Finish, SignedInAnswersWithTheFreshStatus) {
  sandbox sb;
  sb.login_cli()
      .on("--finish", "exchanging...\n{\"ok\":true,\"identity\":\"ignored@example.com\"}\n")
      .on("--status",
          "{\"identity\":\"me@example.com\",\"has_refresh\":true,\"path\":\"/c.json\"}");
  sb.write_env_file("GOOGLE_PROJECT_ID=p-1\n");
  expected::status s = expected::signed_in(sb, "me@example.com");
  s.cli_present = true;
  s.project_id = "p-1";
  s.profile = "lumenhollow";
  s.credentials_path = "/c.json";
  EXPECT_EQ(sb.request("action=finish&code=4%2F0Ab"), expected::done_reply(s));
  EXPECT_EQ(sb.login_cli().calls(), (calls{{"--finish", "4/0Ab"}, {"--status"}}));
}

// Here ok is the string "true", which counts as success, while "yes" fails below. The unparsable
// status output makes the done document fall back to the accounts file.
TEST(Finish, DoneDocumentComesFromFilesWhenStatusGivesNoJson) {
  sandbox sb;
  sb.login_cli().on("--finish", "{\"ok\":\"true\"}").on("--status", "no json here");
  sb.write_accounts(R"([{"email":"files@example.com","refresh_token":"r"}])");
  EXPECT_EQ(sb.request("action=finish&code=abc"),
            expected::done_reply(expected::signed_in(sb, "files@example.com")));
}

// The error member is quoted as text even when it is a number, and escaped. An empty error or a
// missing or non-true ok gives finish_failed, and errors are cut to 511 bytes. With several JSON
// lines, the last one decides. With no JSON at all, the no-json detail is used. Exit code 127
// means cli_unavailable whatever was printed, while other exit codes leave the output to decide.
TEST(Finish, ToolAnswersThatAreNotOk) {
  using expected::tool_error;
  const std::string rejected(expected::finish_rejected_detail);
  struct row {
    const char* name;
    std::string output;
    int exit_code;
    reply want;
  };
  const row rows[] = {
      {"error text", R"({"ok":false,"error":"invalid_grant"})", 1,
       tool_error("invalid_grant", rejected)},
      {"no ok member", R"({"error":"needs_browser"})", 0, tool_error("needs_browser", rejected)},
      {"no members", "{}", 0, tool_error("finish_failed", rejected)},
      {"ok spelled yes", R"({"ok":"yes"})", 0, tool_error("finish_failed", rejected)},
      {"empty error", R"({"ok":false,"error":""})", 0, tool_error("finish_failed", rejected)},
      {"numeric error", R"({"ok":false,"error":401})", 0, tool_error("401", rejected)},
      {"escaped error", R"({"ok":false,"error":"a\"b"})", 0, tool_error("a\\\"b", rejected)},
      {"error cut at 511 bytes", "{\"ok\":false,\"error\":\"" + std::string(700, 'e') + "\"}", 0,
       tool_error(std::string(511, 'e'), rejected)},
      {"last JSON line decides", "{\"ok\":true}\n{\"ok\":false}", 0,
       tool_error("finish_failed", rejected)},
      {"text only", "token exchange failed\n", 2,
       tool_error("finish_failed", expected::finish_no_json_detail)},
      {"nothing", "", 0, tool_error("finish_failed", expected::finish_no_json_detail)},
      {"shell reports not found", R"({"ok":true})", 127,
       tool_error("cli_unavailable", expected::login_cli_missing_detail)},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    sandbox sb;
    // A "--status" answer is ready, so a status call would be recorded if one were made; the calls
    // check shows none follows a failed finish.
    sb.login_cli().on("--finish", r.output, r.exit_code).on("--status", "{\"has_refresh\":true}");
    EXPECT_EQ(sb.request("action=finish&code=abc"), r.want);
    EXPECT_EQ(sb.login_cli().calls(), (calls{{"--finish", "abc"}}));  // no status afterwards
  }
}

// No code that the finish action accepts can add an argument or run anything. The generated codes
// come in families whose answer is known from how they are built, so the expectation is written
// with the code rather than computed from it: the byte-by-byte rules (decoding, trimming, the cut,
// the value after "code=") are the tables above.
struct generated_code {
  std::string code;                    // as the user pasted it
  std::optional<std::string> reaches;  // the one argument after "--finish"; nullopt: refused
};

// A 64-bit linear congruential generator with a fixed seed, so every run sends the same codes. The
// state wraps modulo 2^64 as unsigned arithmetic.
struct rng {
  std::uint64_t state;
  std::uint32_t next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // Shifting by 33 keeps the 31 highest state bits, which change more than the low bits of such
    // a generator.
    return static_cast<std::uint32_t>(state >> 33);
  }
  // n must not be zero; each call advances the shared state once.
  std::size_t below(std::size_t n) { return next() % n; }
};

// Pieces that no rule changes once the code is percent-encoded: no "code=" can form from them, and
// a code built of them ends in "z", so there is no trailing white space to trim.
constexpr std::string_view kept_pieces[] = {
    "a", "Z", "9", "/", "-", "_", ".",     "~",   " ",        "  ",   "+",        "%",  "%2",
    "=", "?", "(", ")", "*", "!", "{a,b}", "[x]", "\xc3\xa9", "\xff", "--finish", "-n", "%25"};
// The same for a code sent unencoded: no "+" and no "%", which the query's decoding would change.
constexpr std::string_view kept_raw_pieces[] = {
    "a", "Z", "9", "/", "-", "_",     ".",   "~",        " ",    "  ",       "=",
    "?", "(", ")", "*", "!", "{a,b}", "[x]", "\xc3\xa9", "\xff", "--finish", "-n"};
// Pieces holding a byte that is refused wherever it stands in the value; "&" is left out, as in
// a raw query or a redirect address it only ends the value.
constexpr std::string_view refused_pieces[] = {"'",     "\"",    "$",      "`",     "\\", ";",
                                               "|",     "<",     ">",      "\t",    "\n", "\x7f",
                                               "$(id)", "'\\''", "${IFS}", "a\"b c"};

template <std::size_t n>
std::string pick(rng& r, const std::string_view (&pieces)[n], std::size_t count) {
  std::string text;
  // Every draw advances the shared generator, so the order of calls fixes every later code. A
  // count of 0 gives an empty string.
  for (std::size_t k = 0; k < count; ++k) text += pieces[r.below(n)];
  return text;
}

// Four families of random codes: kept whole, with a refused byte inside, and both again inside a
// whole redirect address (encoded only: sent raw, its own "&" would end the value early).
template <std::size_t n>
std::vector<generated_code> random_codes(const std::string_view (&kept)[n], bool with_addresses) {
  // The loop makes 1500 codes. Even i gives a plain code and odd i a tainted one. With addresses,
  // i % 4 of 2 or 3 wraps the code in a redirect address, so each of the four families gets 375
  // codes; without addresses the two families get 750 each.
  std::vector<generated_code> codes;
  rng r{20260101};
  for (int i = 0; i < 1500; ++i) {
    // 1 to 24 kept pieces plus "z"; this text must arrive unchanged, also when wrapped, since
    // extraction stops at the "&" before "scope".
    const std::string plain = pick(r, kept, 1 + r.below(24)) + "z";
    // The refused piece sits after 0 to 11 kept pieces and before a whole plain part. It therefore
    // always lies inside the value, even after extraction from an address.
    const std::string tainted = pick(r, kept, r.below(12)) + pick(r, refused_pieces, 1) + plain;
    const bool address = with_addresses && i % 4 >= 2;
    const std::string head = address ? "http://localhost/?state=s&code=" : "";
    const std::string tail = address ? "&scope=x" : "";
    if (i % 2 == 0) {
      codes.push_back({head + plain + tail, plain});
    } else {
      codes.push_back({head + tainted + tail, std::nullopt});
    }
  }
  return codes;
}

// Shell syntax, options and addresses, each with its answer sent encoded and sent raw.
struct written_code {
  const char* code;
  const char* encoded;  // what the login CLI receives; nullptr: refused
  const char* raw;
};
// Encoded, "a&touch PWNED" is refused for its "&", while raw the "&" only ends the value, leaving
// "a". A raw redirect address is cut at its first "&", so no "code=" is left to extract. "%2541"
// raw is decoded once to "%41". "?code=&x" encoded extracts nothing, keeps the whole text and
// fails on the "&".
constexpr written_code written_codes[] = {
    {"4/0AbC-x_y.z~1", "4/0AbC-x_y.z~1", "4/0AbC-x_y.z~1"},
    {"c\xc3\xb3\x64igo", "c\xc3\xb3\x64igo", "c\xc3\xb3\x64igo"},
    {"\xe8\xaa\x8d\xe8\xa8\xbc", "\xe8\xaa\x8d\xe8\xa8\xbc", "\xe8\xaa\x8d\xe8\xa8\xbc"},
    {"\xf0\x9f\x94\x91 key", "\xf0\x9f\x94\x91 key", "\xf0\x9f\x94\x91 key"},
    {"\x80\xc0\xaf\xff\xfe", "\x80\xc0\xaf\xff\xfe", "\x80\xc0\xaf\xff\xfe"},
    {"  leading spaces stay", "  leading spaces stay", "  leading spaces stay"},
    {"trailing spaces go   ", "trailing spaces go", "trailing spaces go"},
    {"a  b   c", "a  b   c", "a  b   c"},
    {"--status", "--status", "--status"},
    {"-x --help", "-x --help", "-x --help"},
    {"* ? [a] ~root {a,b} #no-comment ! ( ) a=b", "* ? [a] ~root {a,b} #no-comment ! ( ) a=b",
     "* ? [a] ~root {a,b} #no-comment ! ( ) a=b"},
    {"$(touch PWNED)", nullptr, nullptr},
    {"`touch PWNED`", nullptr, nullptr},
    {"a'b", nullptr, nullptr},
    {"a;touch PWNED", nullptr, nullptr},
    {"a|touch PWNED", nullptr, nullptr},
    {"a&touch PWNED", nullptr, "a"},
    {"a\ntouch PWNED", nullptr, nullptr},
    {"x\" \"touch PWNED", nullptr, nullptr},
    {"x\\ y", nullptr, nullptr},
    {"%2541", "%2541", "%41"},
    {"http://localhost/?state=s&code=4/0Ab&scope=x", "4/0Ab", "http://localhost/?state=s"},
    {"http://localhost/?code=4/0Ab#frag", "4/0Ab", "4/0Ab"},
    {"http://localhost/?code=&x", nullptr, "http://localhost/?code="},
    {"code=", "code=", "code="},
    {"authcode=zz", "zz", "zz"},
    {"http://localhost/?code=$(touch PWNED)", nullptr, nullptr},
    {"http://localhost/?code=ok&evil=$(touch PWNED)", "ok", "ok"},
};

// Sends each code and checks its answer; the login CLI must have received exactly the accepted
// codes, each as the one argument after "--finish", and nothing in any code may have run.
void expect_only_accepted_codes_reach_the_cli(const std::vector<generated_code>& codes,
                                              bool encode) {
  // One sandbox serves every code, so the login CLI's calls accumulate across all requests and are
  // compared once at the end. Any call other than "--finish" gets an empty answer.
  sandbox sb;
  sb.login_cli().on("--finish", refusing_finish).otherwise("");
  calls expected_calls;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const generated_code& c = codes[i];
    SCOPED_TRACE("code " + printable(c.code));
    const std::string value = encode ? percent_encode_all(c.code) : c.code;
    reply answer;
    // CONTENT_LENGTH is set for the body request only and removed afterwards, so later query
    // requests run without a length. Since a body value is decoded like a query value, the same
    // argument is expected either way.
    if (encode && i % 3 == 2) {  // every third encoded code travels in a JSON body
      const std::string body = "{\"code\": \"" + value + "\"}";
      sb.set_env("CONTENT_LENGTH", std::to_string(body.size()));
      answer = sb.request("action=finish", body);
      sb.unset_env("CONTENT_LENGTH");
    } else {
      answer = sb.request("action=finish&code=" + value);
    }
    if (c.reaches) {
      EXPECT_EQ(answer, stopped);
      expected_calls.push_back({"--finish", *c.reaches});
    } else {
      EXPECT_EQ(answer, invalid);
    }
  }
  EXPECT_EQ(sb.login_cli().calls(), expected_calls);
  // A PWNED file in the sandbox root would mean one of the "touch PWNED" codes ran as a command.
  EXPECT_FALSE(std::filesystem::exists(sb.root() + "/PWNED"));
}

TEST(FinishInjection, EncodedCodesReachTheCliAsExactlyOneArgument) {
  // The 1500 random codes in four families, then the written codes with their answers for an
  // encoded query or body.
  std::vector<generated_code> codes = random_codes(kept_pieces, true);
  for (const written_code& w : written_codes) {
    codes.push_back({w.code, w.encoded ? std::optional<std::string>(w.encoded) : std::nullopt});
  }
  expect_only_accepted_codes_reach_the_cli(codes, true);
}

// The same unencoded, as a careless client would send them.
TEST(FinishInjection, UnencodedCodesReachTheCliAsExactlyOneArgument) {
  // The raw pieces hold neither "+" nor "%", and no addresses are used; the written codes are
  // checked with their raw answers.
  std::vector<generated_code> codes = random_codes(kept_raw_pieces, false);
  for (const written_code& w : written_codes) {
    codes.push_back({w.code, w.raw ? std::optional<std::string>(w.raw) : std::nullopt});
  }
  expect_only_accepted_codes_reach_the_cli(codes, false);
}

}  // namespace
