// Reading the request from the environment, the one place that does.
#include "cgi/request.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "platform/platform.h"
#include "text/chars.h"

request request_from_environment() {
  request r;
  if (const char* query = platform_env("QUERY_STRING"); query != nullptr) r.query = query;
  r.password = platform_env("BOT_PASSWORD");
  r.password_header = platform_env("HTTP_X_BOT_PASSWORD");
  r.authorization = platform_env("HTTP_AUTHORIZATION");
  r.content_length = platform_env("CONTENT_LENGTH");
  r.method = platform_env("REQUEST_METHOD");
  r.content_type = platform_env("CONTENT_TYPE");
  r.under_cgi = platform_env("GATEWAY_INTERFACE") != nullptr;
  r.body_length = request_body_length(r.content_length);
  return r;
}

std::size_t request_body_length(const char* content_length) {
  if (content_length == nullptr) return 0;
  // Read leniently, as strtol would: leading white space, one sign, digits up to the first other
  // byte. A negative, zero, unparsable or huge length means the body is not read.
  const char* p = content_length;
  while (is_c_space(*p)) ++p;
  bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  std::uint64_t length = 0;
  const char* end = p + std::strlen(p);
  std::from_chars_result parsed = std::from_chars(p, end, length);
  if (parsed.ec != std::errc() || negative || length == 0 || length >= request_body_limit_bytes)
    return 0;
  return static_cast<std::size_t>(length);
}

std::size_t request_body_read(const request& req, char* into, std::size_t capacity) {
  if (req.body_length == 0 || req.body_length > capacity) return 0;
  return platform_read_stdin(into, req.body_length);
}
