/*
 * Runs the login or token CLI for an action and turns what it printed into the client's answer.
 * tool_line_take runs the tool and sends cli_unavailable itself when the tool cannot run, leaving
 * the last JSON line of the output for tool_answer. tool_answer returns that line when it says ok,
 * and otherwise sends one error body whose code is either the tool's own or the action's, as the
 * tool_failure rules decide. object_list_write and list_respond rebuild a list from an answer
 * line, object by object, through a writer the caller passes in, and fresh_status_respond answers
 * with the collected login status.
 */
#include "cgi/tool_answer.h"

#include <algorithm>

#include "cgi/actions/actions.h"
#include "cgi/framing.h"
#include "cgi/messages.h"
#include "runner/tool_runner.h"
#include "status/login_status.h"
#include "text/chars.h"
#include "text/fixed_text.h"
#include "text/json_reader.h"

namespace {

// A tool's error code is passed on only when it looks like one.
constexpr std::size_t tool_error_code_limit_bytes = 64;

// What a tool may say about its projects beside a failure; longer texts are left out.
using project_note_text = fixed_text<1024>;
using activation_url_text = fixed_text<2048>;

// Only lower-case letters, digits and underscores, 1 to 64 bytes: "reauth_required" passes, while
// "Busy" or a sentence does not.
bool is_error_code(std::string_view code) {
  if (code.empty() || code.size() > tool_error_code_limit_bytes) return false;
  for (char c : code) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

const char* skip_json_space(const char* p, const char* end) {
  while (p < end && is_json_space(*p)) ++p;
  return p;
}

bool is_printable_ascii(std::string_view text) {
  for (char c : text) {
    // Space, control bytes and every byte above '~' fail; with a signed char, bytes of 0x80 and
    // above are negative and fail the first test.
    if (c <= ' ' || c > '~') return false;
  }
  return true;
}

// The failing tool's word on why it could not reach the projects: a sentence without control
// bytes, and the address that turns the API on when it is an https address of printable ASCII.
// Anything else is left out rather than shown.
void project_note_write(const char* line, const char* end, buf& extra) {
  project_note_text note;
  // A note that reaches the last usable byte of its buffer may have been cut short, so it is left
  // out rather than shown cut.
  if (json_str_field(line, end, "project_note", note) && note.view().size() < note.capacity - 1) {
    bool plain = !note.empty();
    for (char c : note.view()) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7F) plain = false;
    }
    if (plain) {
      buf_adds(extra, ",\"project_note\":");
      buf_json(extra, note.c_str());
    }
  }
  activation_url_text address;
  if (json_str_field(line, end, "activation_url", address) &&
      address.view().size() < address.capacity - 1 && address.view().starts_with("https://") &&
      is_printable_ascii(address.view())) {
    buf_adds(extra, ",\"activation_url\":");
    buf_json(extra, address.c_str());
  }
}

}  // namespace

bool tool_line_take(tool which, std::initializer_list<const char*> arguments, buf& output,
                    const char*& line) {
  // Cleared first so the caller never reads a stale pointer after a false return.
  line = nullptr;
  const bool login = which == tool::login;
  if (run_capture(login ? login_bin() : token_bin(), arguments, output) != run_ran) {
    emit_error(http_ok, reason_ok, error_cli_unavailable,
               login ? detail_login_cli_unavailable : detail_token_cli_unavailable);
    return false;
  }
  line = last_json_line(output);
  return true;
}

const char* tool_answer(std::initializer_list<const char*> arguments, buf& output,
                        const tool_failure& failure) {
  const char* line = nullptr;
  if (!tool_line_take(tool::login, arguments, output, line)) return nullptr;
  const char* end = output.data + output.len;
  // A line without an ok member counts as a failure.
  if (line != nullptr && json_bool_field(line, end, "ok", 0)) return line;
  tool_error_text tool_error;
  buf extra;
  if (line != nullptr) {
    json_str_field(line, end, "error", tool_error);
    if (failure.project_note) project_note_write(line, end, extra);
  }
  // For example, with projects_tool_codes given, a tool error of "busy" reaches the client, while
  // "other_code" or an empty error is replaced by failure.error.
  bool passed = failure.any_error ? !tool_error.empty() : is_error_code(tool_error.view());
  if (passed && !failure.known_codes.empty()) {
    passed = std::find(failure.known_codes.begin(), failure.known_codes.end(), tool_error.view()) !=
             failure.known_codes.end();
  }
  const char* detail =
      line == nullptr && failure.silent_detail != nullptr ? failure.silent_detail : failure.detail;
  emit_error(http_ok, reason_ok, passed ? tool_error.c_str() : failure.error, detail, nullptr,
             extra.text());
  return nullptr;
}

bool object_list_write(const char* p, const char* end, int limit, buf& document,
                       bool (*write_one)(const char* start, const char* end, buf& document)) {
  if (p == nullptr || *p != '[') return false;
  buf_adds(document, "[");
  p = skip_json_space(p + 1, end);
  for (int count = 0; p < end && *p != ']'; ++count) {
    const char* behind = json_value_end(p, end);
    // The limit is checked before the object is written: with a limit of 500, the 501st object
    // refuses the list.
    if (count == limit || *p != '{' || behind == nullptr) return false;
    if (count != 0) buf_adds(document, ",");
    if (!write_one(p, behind, document)) return false;
    p = skip_json_space(behind, end);
    if (p < end && *p == ',') p = skip_json_space(p + 1, end);
  }
  // Reaching end without a ']' means the array was cut, which refuses it.
  if (p == end) return false;
  buf_adds(document, "]");
  return true;
}

int fresh_status_respond(std::string_view opening, std::string_view project) {
  login_status status;
  collect_status(status);
  // A project given by the caller replaces the project_id that collect_status filled in.
  if (!project.empty()) status.project_id.assign(project);
  buf document;
  buf_add(document, opening.data(), opening.size());
  emit_status(document, status);
  buf_adds(document, "}\n");
  json_respond(document);
  return exit_ok;
}

int list_respond(const char* line, const buf& output,
                 bool (*write_list)(const char* line, const char* end, buf& document),
                 const char* error, const char* form_detail) {
  buf document;
  // On refusal, the partly written document is dropped and only the error is sent.
  if (!write_list(line, output.data + output.len, document)) {
    emit_error(http_ok, reason_ok, error, form_detail);
    return exit_failure;
  }
  json_respond(document);
  return exit_ok;
}
