// The intake of the actions that change the node, in the order a request passes it: method,
// media type, the JSON body, and the members read from it.
#pragma once

#include <cstddef>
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

// True for an address that may reach the login CLI as a word: 1 to email_limit_bytes bytes, an '@',
// no space, control byte or DEL, and no leading '-' that the tool could take for a switch.
bool email_is_acceptable(std::string_view email);

// True when the media type is application/json in any case, with or without parameters.
bool media_type_is_json(const char* content_type);

// For the actions that change the node: admits a POST of a JSON object into `body`. Otherwise
// writes the refusal (405, 415, or 400 with `invalid_body_detail`) and returns false.
bool change_body_take(const request& req, const char* invalid_body_detail, change_body& body);

// The string member `name` of the body as it stands (empty when absent, null or ""): true, or false
// when it is not a string literal without escapes. The value points into the body. `*given`, when
// asked for, tells a string literal ("" included) from an absent or null member.
bool change_body_text(const change_body& body, const char* name, std::string_view& value,
                      bool* given = nullptr);

// What a changing request's body says of the account.
enum class email_given { absent, empty, address };  // absent: no member, or null

// For the account actions: reads the admitted body's `email` member into `email` (empty unless an
// address is given). Otherwise writes the refusal (400) and returns false.
bool change_email_take(const change_body& body, email_text& email, email_given& given);
