// The account actions' intake, in the order a changing request passes it: method, media type,
// body, the member it names; then the login CLI's answer and the fresh status.
#include "cgi/account_change.h"

#include <algorithm>
#include <cstring>

#include "cgi/actions/actions.h"
#include "cgi/framing.h"
#include "cgi/messages.h"
#include "cgi/request.h"
#include "runner/tool_runner.h"
#include "status/login_status.h"
#include "text/chars.h"
#include "text/json_reader.h"

namespace {

// A tool's error code is passed on only when it looks like one.
constexpr std::size_t tool_error_code_limit_bytes = 64;

// What a tool may say about its projects beside a failure; longer texts are left out.
using project_note_text = fixed_text<1024>;
using activation_url_text = fixed_text<2048>;

// Only lowercase letters, digits and '_' over 1 to 64 bytes pass: "not_found" does, "Bad-Code" and
// "" do not.
bool is_error_code(std::string_view code) {
  if (code.empty() || code.size() > tool_error_code_limit_bytes) return false;
  for (char c : code) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

void refuse_method(const char* method) {
  fixed_text<32> named;
  // An absent or empty method is named by a fixed phrase in the 405 detail.
  named.assign(method != nullptr && *method != '\0' ? method : "A request without a method");
  buf detail;
  buf_addf(detail, detail_method_not_allowed_format, named.c_str());
  emit_error(http_method_not_allowed, reason_method_not_allowed, error_method_not_allowed,
             detail.text(), change_method);
}

const char* skip_json_space(const char* p, const char* end) {
  while (p < end && is_json_space(*p)) ++p;
  return p;
}

// Space is refused too, and any byte outside '!'..'~', whatever the signedness of char.
bool is_printable_ascii(std::string_view text) {
  for (char c : text) {
    if (c <= ' ' || c > '~') return false;
  }
  return true;
}

// The failing tool's word on why it could not reach the projects: a sentence without control
// bytes, and the address that turns the API on when it is an https address of printable ASCII.
// Anything else is left out rather than shown.
void project_note_write(const char* line, const char* end, buf& extra) {
  project_note_text note;
  // A note that fills the buffer cannot be told from a cut one, so it is left out.
  if (json_str_field(line, end, "project_note", note) && note.view().size() < note.capacity - 1) {
    // An empty note is not written; bytes from 0x80 up are kept, so UTF-8 text passes.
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
  // The address gets the same length rule, plus https and printable ASCII; either member may
  // appear without the other.
  if (json_str_field(line, end, "activation_url", address) &&
      address.view().size() < address.capacity - 1 && address.view().starts_with("https://") &&
      is_printable_ascii(address.view())) {
    buf_adds(extra, ",\"activation_url\":");
    buf_json(extra, address.c_str());
  }
}

}  // namespace

int email_is_acceptable(std::string_view email) {
  if (email.empty() || email.size() > email_limit_bytes || email.front() == '-') return 0;
  for (char c : email) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) return 0;
  }
  return email.find('@') != std::string_view::npos ? 1 : 0;
}

int media_type_is_json(const char* content_type) {
  if (content_type == nullptr) return 0;
  const char* p = content_type;
  while (*p == ' ' || *p == '\t') ++p;
  // Compares the lowered input byte by byte; a shorter input fails at its NUL, and 630 refuses a
  // longer type such as "application/jsonx" while allowing "; charset=utf-8".
  for (const char* want = change_media_type; *want != '\0'; ++want, ++p) {
    if (ascii_lower(*p) != *want) return 0;
  }
  while (*p == ' ' || *p == '\t') ++p;
  return *p == '\0' || *p == ';' ? 1 : 0;
}

int change_body_take(const request& req, const char* invalid_body_detail, change_body& body) {
  // The body is only read after method and media type pass, so a refused request leaves standard
  // input untouched.
  if (req.method == nullptr || std::strcmp(req.method, change_method) != 0) {
    refuse_method(req.method);
    return 0;
  }
  if (!media_type_is_json(req.content_type)) {
    emit_error(http_unsupported_media_type, reason_unsupported_media_type,
               error_unsupported_media_type, detail_unsupported_media_type);
    return 0;
  }
  const std::size_t got = request_body_read(req, body.bytes, change_body_limit_bytes);
  // bytes holds one more than the limit, so this NUL fits even for a full read.
  body.bytes[got] = '\0';
  const char* first = body.bytes;
  const char* end = body.bytes + got;
  while (first < end && is_json_space(*first)) ++first;
  while (end > first && is_json_space(end[-1])) --end;
  // After trimming at least "{}" must remain; only the outer braces are checked, not the members.
  if (end - first < 2 || *first != '{' || end[-1] != '}') {
    emit_error(http_bad_request, reason_bad_request, error_invalid_body, invalid_body_detail);
    return 0;
  }
  body.first = first;
  body.end = end;
  return 1;
}

// The literal is taken as it stands: the members read here need no escapes, and one with a
// backslash is refused rather than decoded.
int change_body_text(const change_body& body, const char* name, std::string_view& value,
                     bool* given) {
  // Reset first so an absent member leaves an empty value and given false.
  value = {};
  if (given != nullptr) *given = false;
  const char* found = json_find_key(body.first, body.end, name);
  // A null literal counts as absent: {"email":null} gives 1, an empty value and given false.
  if (found == nullptr || std::strncmp(found, "null", 4) == 0) return 1;
  // A number, object or other non-string value is refused.
  if (*found != '"') return 0;
  const char* first = found + 1;
  const char* last = first;
  while (last < body.end && *last != '"' && *last != '\\') ++last;
  if (last == body.end || *last != '"') return 0;
  value = std::string_view(first, static_cast<std::size_t>(last - first));
  if (given != nullptr) *given = true;
  return 1;
}

bool change_email_take(const change_body& body, email_text& email, email_given& given) {
  email.clear();
  given = email_given::absent;
  std::string_view address;
  bool named = false;
  // An empty string skips the acceptability check and means email_given::empty; "x" without '@' is
  // refused with 400.
  if (!change_body_text(body, "email", address, &named) ||
      (!address.empty() && !email_is_acceptable(address))) {
    emit_error(http_bad_request, reason_bad_request, error_invalid_email, detail_invalid_email);
    return false;
  }
  if (named) given = address.empty() ? email_given::empty : email_given::address;
  email.assign(address);
  return true;
}

bool tool_line_take(tool which, std::initializer_list<const char*> arguments, buf& output,
                    const char*& line) {
  line = nullptr;
  const bool login = which == tool::login;
  // Any result other than run_ran becomes cli_unavailable, still sent with status 200.
  if (run_capture(login ? login_bin() : token_bin(), arguments, output) != run_ran) {
    emit_error(http_ok, reason_ok, error_cli_unavailable,
               login ? detail_login_cli_unavailable : detail_token_cli_unavailable);
    return false;
  }
  // line stays nullptr when the tool printed no JSON line.
  line = last_json_line(output);
  return true;
}

const char* tool_answer(std::initializer_list<const char*> arguments, buf& output,
                        const tool_failure& failure) {
  const char* line = nullptr;
  if (!tool_line_take(tool::login, arguments, output, line)) return nullptr;
  const char* end = output.data + output.len;
  if (line != nullptr && json_bool_field(line, end, "ok", 0)) return line;
  tool_error_text tool_error;
  buf extra;
  if (line != nullptr) {
    // Without a line, or without an error member, tool_error stays empty and never passes on.
    json_str_field(line, end, "error", tool_error);
    if (failure.project_note) project_note_write(line, end, extra);
  }
  // any_error lets any non-empty text through; otherwise it must look like a code, so "Bad-Code"
  // is replaced by failure.error.
  bool passed = failure.any_error ? !tool_error.empty() : is_error_code(tool_error.view());
  if (passed && !failure.known_codes.empty()) {
    passed = std::find(failure.known_codes.begin(), failure.known_codes.end(), tool_error.view()) !=
             failure.known_codes.end();
  }
  // silent_detail applies only when the tool printed no JSON line at all, not when its line lacks
  // an error.
  const char* detail =
      line == nullptr && failure.silent_detail != nullptr ? failure.silent_detail : failure.detail;
  emit_error(http_ok, reason_ok, passed ? tool_error.c_str() : failure.error, detail, nullptr,
             extra.text());
  return nullptr;
}

int object_list_write(const char* p, const char* end, int limit, buf& document,
                      int (*write_one)(const char* start, const char* end, buf& document)) {
  if (p == nullptr || *p != '[') return 0;
  buf_adds(document, "[");
  p = skip_json_space(p + 1, end);
  // A further object after limit objects is refused, as is a non-object element or one whose end
  // cannot be found; on 0 the document may already hold part of the list.
  for (int count = 0; p < end && *p != ']'; ++count) {
    const char* behind = json_value_end(p, end);
    if (count == limit || *p != '{' || behind == nullptr) return 0;
    if (count != 0) buf_adds(document, ",");
    if (!write_one(p, behind, document)) return 0;
    p = skip_json_space(behind, end);
    if (p < end && *p == ',') p = skip_json_space(p + 1, end);
  }
  // Reaching end means the closing ']' never came.
  if (p == end) return 0;
  buf_adds(document, "]");
  return 1;
}

int fresh_status_respond(std::string_view opening, std::string_view project) {
  login_status status;
  collect_status(status);
  // The given project replaces whatever collect_status found.
  if (!project.empty()) status.project_id.assign(project);
  buf document;
  buf_add(document, opening.data(), opening.size());
  emit_status(document, status);
  buf_adds(document, "}\n");
  json_respond(document);
  // Answers exit_ok whatever the status holds.
  return exit_ok;
}
