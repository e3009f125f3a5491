// The intake of a changing request: method, media type, body, the member it names.
#include "cgi/change_body.h"

#include <cstring>

#include "cgi/framing.h"
#include "cgi/messages.h"
#include "cgi/request.h"
#include "text/chars.h"
#include "text/json_reader.h"

namespace {

// Builds the 405 answer around the request's own method word, or a fixed phrase when there is
// none, and sends change_method as the Allow: line.
void refuse_method(const char* method) {
  fixed_text<32> named;
  named.assign(method != nullptr && *method != '\0' ? method : "A request without a method");
  buf detail;
  buf_addf(detail, detail_method_not_allowed_format, named.c_str());
  emit_error(http_method_not_allowed, reason_method_not_allowed, error_method_not_allowed,
             detail.text(), change_method);
}

}  // namespace

bool email_is_acceptable(std::string_view email) {
  if (email.empty() || email.size() > email_limit_bytes || email.front() == '-') return false;
  for (char c : email) {
    const auto byte = static_cast<unsigned char>(c);
    // Space, control bytes and DEL are refused; bytes of 0x80 and above pass, so non-ASCII
    // addresses are admitted.
    if (byte <= 0x20 || byte == 0x7F) return false;
  }
  // Only the presence of an '@' is checked, not its place or count.
  return email.find('@') != std::string_view::npos;
}

bool media_type_is_json(const char* content_type) {
  if (content_type == nullptr) return false;
  const char* p = content_type;
  while (*p == ' ' || *p == '\t') ++p;
  // Each byte is lowered and compared with change_media_type, so that constant must be lower case.
  // A shorter header stops at its NUL, because NUL never equals a wanted byte.
  for (const char* want = change_media_type; *want != '\0'; ++want, ++p) {
    if (ascii_lower(*p) != *want) return false;
  }
  while (*p == ' ' || *p == '\t') ++p;
  // For example, " Application/JSON ; charset=utf-8" passes, while "application/jsonx" fails.
  return *p == '\0' || *p == ';';
}

bool change_body_take(const request& req, const char* invalid_body_detail, change_body& body) {
  // The method is checked before the media type, so a GET with no Content-Type gets 405, not 415.
  if (req.method == nullptr || std::strcmp(req.method, change_method) != 0) {
    refuse_method(req.method);
    return false;
  }
  if (!media_type_is_json(req.content_type)) {
    emit_error(http_unsupported_media_type, reason_unsupported_media_type,
               error_unsupported_media_type, detail_unsupported_media_type);
    return false;
  }
  const std::size_t got = request_body_read(req, body.bytes, change_body_limit_bytes);
  // bytes holds one more than the limit, so the terminator fits even when a full
  // change_body_limit_bytes are read.
  body.bytes[got] = '\0';
  const char* first = body.bytes;
  const char* end = body.bytes + got;
  while (first < end && is_json_space(*first)) ++first;
  while (end > first && is_json_space(end[-1])) --end;
  // Only the outer braces are checked here; members are found later by key. After trimming, "{}"
  // is the shortest body admitted, and "[]" or a lone "{" is refused.
  if (end - first < 2 || *first != '{' || end[-1] != '}') {
    emit_error(http_bad_request, reason_bad_request, error_invalid_body, invalid_body_detail);
    return false;
  }
  body.first = first;
  body.end = end;
  return true;
}

// The literal is taken as it stands: the members read here need no escapes, and one with a
// backslash is refused rather than decoded.
bool change_body_text(const change_body& body, const char* name, std::string_view& value,
                      bool* given) {
  value = {};
  if (given != nullptr) *given = false;
  const char* found = json_find_key(body.first, body.end, name);
  // A null member is treated like an absent one: the result is true, with an empty value and given
  // left false.
  if (found == nullptr || std::strncmp(found, "null", 4) == 0) return true;
  if (*found != '"') return false;
  const char* first = found + 1;
  const char* last = first;
  while (last < body.end && *last != '"' && *last != '\\') ++last;
  if (last == body.end || *last != '"') return false;
  value = std::string_view(first, static_cast<std::size_t>(last - first));
  if (given != nullptr) *given = true;
  return true;
}

bool change_email_take(const change_body& body, email_text& email, email_given& given) {
  email.clear();
  given = email_given::absent;
  std::string_view address;
  bool named = false;
  if (!change_body_text(body, "email", address, &named) ||
      (!address.empty() && !email_is_acceptable(address))) {
    emit_error(http_bad_request, reason_bad_request, error_invalid_email, detail_invalid_email);
    return false;
  }
  // When the member is absent or null, given stays absent and email ends up empty.
  if (named) given = address.empty() ? email_given::empty : email_given::address;
  email.assign(address);
  return true;
}
