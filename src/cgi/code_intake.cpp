// Intake of a pasted authorization code, in the order the finish action applies the steps.
#include "cgi/code_intake.h"

#include <cstdlib>
#include <cstring>

#include "cgi/query.h"
#include "cgi/request.h"
#include "text/chars.h"
#include "text/heap_text.h"

namespace {

bool is_forbidden(unsigned char c) {
  // Control bytes and DEL are refused, but a NUL is not counted as forbidden.
  if (c < 0x20 || c == 0x7F) return c != 0;
  return std::strchr("\"$&';<>\\`|", c) != nullptr;
}

}  // namespace

bool code_from_body(const char* body, code_text& out) {
  out.clear();
  const char* key = std::strstr(body, "\"code\"");
  if (key == nullptr) return false;
  const char* colon = std::strchr(key + 6, ':');
  if (colon == nullptr) return false;
  // Leading tabs, spaces and quotes are skipped, so {"code": "abc"} yields abc.
  const char* value = colon + 1 + std::strspn(colon + 1, "\t \"");
  out.assign(std::string_view(value, std::strcspn(value, "\",}")));
  return true;
}

bool code_take_raw(const request& req, code_text& out) {
  // An empty query value still returns true here; code_is_acceptable later refuses it as empty.
  if (get_query_val(req.query, "code", out)) return true;  // present but empty still counts
  const std::size_t length = req.body_length;
  if (length == 0) return false;
  // One extra byte leaves room for the terminator that follows the read.
  heap_text body(static_cast<char*>(std::malloc(length + 1)));
  if (!body) return false;
  const std::size_t got = request_body_read(req, body.get(), length);
  body.get()[got] = '\0';
  code_from_body(body.get(), out);
  return !out.empty();
}

void code_percent_decode(char* text) {
  char* to = text;
  // For example, "a%41+b" becomes "aA b", while "%zz" is copied unchanged because its digits are
  // not hex.
  for (const char* from = text; *from != '\0'; ++to) {
    int high = from[0] == '%' ? hex_digit_value(from[1]) : -1;
    int low = high >= 0 ? hex_digit_value(from[2]) : -1;
    if (low >= 0) {
      *to = static_cast<char>(high * 16 + low);
      if (*to == '\0') return;
      from += 3;
    } else {
      *to = *from == '+' ? ' ' : *from;
      ++from;
    }
  }
  *to = '\0';
}

void code_extract(code_text& code) {
  const char* found = std::strstr(code.bytes, "code=");
  if (found == nullptr) return;
  const char* value = found + 5;
  std::size_t n = std::strcspn(value, "#&");
  if (n == 0) return;  // "code=" with nothing after it: keep the whole text
  std::memmove(code.bytes, value, n);
  code.bytes[n] = '\0';
}

bool code_is_acceptable(std::string_view code) {
  if (code.empty()) return false;
  for (char c : code) {
    if (is_forbidden(static_cast<unsigned char>(c))) return false;
  }
  return true;
}
