// The shapes the actions share: the JSON POST rule of the actions that change the node, the
// members they read from the body, a tool's answer line or its failure, and the fresh status.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string_view>

#include "text/buf.h"
#include "text/fixed_text.h"

struct request;

// The longest e-mail address the program hands to the login CLI or takes from it.
inline constexpr std::size_t email_limit_bytes = 320;
using email_text = fixed_text<email_limit_bytes + 1>;

// The bodies of the changing actions are a small JSON object; longer ones are refused.
inline constexpr std::size_t change_body_limit_bytes = 4096;

// The body of an admitted change request, trimmed of white space: [first, end) within bytes.
struct change_body {
  char bytes[change_body_limit_bytes + 1] = {};
  const char* first = bytes;
  const char* end = bytes;

  change_body() = default;
  change_body(const change_body&) = delete;
  change_body& operator=(const change_body&) = delete;
};

// 1 for an address that may reach the login CLI as a word: 1 to email_limit_bytes bytes, an '@',
// no space, control byte or DEL, and no leading '-' that the tool could take for a switch.
int email_is_acceptable(std::string_view email);

// 1 when the media type is application/json in any case, with or without parameters.
int media_type_is_json(const char* content_type);

// For the actions that change the node: admits a POST of a JSON object into `body`. Otherwise
// writes the refusal (405, 415, or 400 with `invalid_body_detail`) and returns 0.
int change_body_take(const request& req, const char* invalid_body_detail, change_body& body);

// The string member `name` of the body as it stands (empty when absent, null or ""): 1, or 0 when
// it is not a string literal without escapes. The value points into the body. `*given`, when
// asked for, tells a string literal ("" included) from an absent or null member.
int change_body_text(const change_body& body, const char* name, std::string_view& value,
                     bool* given = nullptr);

// What a changing request's body says of the account.
enum class email_given { absent, empty, address };  // absent: no member, or null

// For the account actions: reads the admitted body's `email` member into `email` (empty unless an
// address is given). Otherwise writes the refusal (400) and returns false.
bool change_email_take(const change_body& body, email_text& email, email_given& given);

// The tools an action runs.
enum class tool { login, token };

// Runs a tool with `arguments` and points `line` at its last JSON line (inside `output`; nullptr
// when it printed none). Returns false, having written the cli_unavailable failure, when the tool
// could not be run.
[[nodiscard]] bool tool_line_take(tool which, std::initializer_list<const char*> arguments,
                                  buf& output, const char*& line);

// How a failed answer of the login CLI reaches the client.
struct tool_failure {
  const char* error;                    // when the tool names no error that is passed on
  const char* detail;                   // the failure's detail
  const char* silent_detail = nullptr;  // when the tool printed no JSON line; else `detail`
  std::span<const std::string_view> known_codes = {};  // when given, only these codes pass on
  bool any_error = false;     // the tool's error text passes on as it stands, not only a code
  bool project_note = false;  // the failure carries the tool's checked project_note too
};

// Runs the login CLI with `arguments`. When it answered ok, returns its answer line (inside
// `output`); otherwise writes the failure (cli_unavailable, else as `failure` says, with the
// checked `project_note` and `activation_url` when asked) and returns nullptr.
const char* tool_answer(std::initializer_list<const char*> arguments, buf& output,
                        const tool_failure& failure);

// Writes the JSON array at p (a list of objects in a tool's answer) anew into `document`, each
// object through `write_one`; 0 when it is not such a list, holds more than `limit` objects, or
// `write_one` refuses one.
int object_list_write(const char* p, const char* end, int limit, buf& document,
                      int (*write_one)(const char* start, const char* end, buf& document));

// Answers with `opening` (the action's own members, ending in a comma), the fresh status (with
// `project` as its project when one is given) and the closing brace; returns the exit status.
int fresh_status_respond(std::string_view opening, std::string_view project = {});
