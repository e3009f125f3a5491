// Running a tool for an action and answering from what it printed: its last JSON line or its
// failure, a list written anew, and the fresh status.
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>

#include "text/buf.h"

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
// object through `write_one`; false when it is not such a list, holds more than `limit` objects, or
// `write_one` refuses one.
bool object_list_write(const char* p, const char* end, int limit, buf& document,
                       bool (*write_one)(const char* start, const char* end, buf& document));

// Answers with `opening` (the action's own members, ending in a comma), the fresh status (with
// `project` as its project when one is given) and the closing brace; returns the exit status.
int fresh_status_respond(std::string_view opening, std::string_view project = {});

// Answers with the list document that `write_list` makes of the tool's answer line (inside
// `output`), or with `error` and `form_detail` when the answer is not in its form; returns the
// exit status.
int list_respond(const char* line, const buf& output,
                 bool (*write_list)(const char* line, const char* end, buf& document),
                 const char* error, const char* form_detail);
