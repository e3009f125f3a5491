// Intake of the account actions: the JSON POST rule of the actions that change the node, the
// members they read from the body, the login CLI's answer to an account command, and the fresh
// status they answer with.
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

// For the account actions: admits a POST of a JSON object and reads its `email` member into
// `email` (empty unless an address is given). Otherwise writes the refusal (405, 415 or 400) and
// returns 0.
int change_request_take(const request& req, email_text& email, email_given& given);

// Runs the login CLI with `arguments`. When it answered ok, returns its answer line (inside
// `output`); otherwise writes the failure (cli_unavailable, else the tool's error code or
// `fallback_error`, with `detail`) and returns nullptr. With `known_codes` only those codes are
// passed on; with `project_note` the failure also carries the tool's checked `project_note` and
// `activation_url`.
const char* account_tool_answer(std::initializer_list<const char*> arguments, buf& output,
                                const char* fallback_error, const char* detail,
                                std::span<const std::string_view> known_codes = {},
                                bool project_note = false);

// Writes the JSON array at p (a list of objects in a tool's answer) anew into `document`, each
// object through `write_one`; 0 when it is not such a list, holds more than `limit` objects, or
// `write_one` refuses one.
int object_list_write(const char* p, const char* end, int limit, buf& document,
                      int (*write_one)(const char* start, const char* end, buf& document));

// Answers with `opening` (the action's own members, ending in a comma), the fresh status and the
// closing brace; returns the exit status.
int fresh_status_respond(std::string_view opening);
