/*
 * Works out the whole-request time limit from LUMENHOLLOW_HTTP_TIMEOUT and the built-in ceiling,
 * and builds the form POST that http_send carries out.
 */
#include "net/http_post.h"

#include <charconv>
#include <string_view>

#include "platform/platform.h"

long http_total_timeout() {
  const char* text = platform_env("LUMENHOLLOW_HTTP_TIMEOUT");
  if (text == nullptr) return http_total_timeout_seconds;
  long value = 0;
  std::string_view view(text);
  auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
  // Anything but a whole positive decimal number, such as "12s", "0" or "-5", falls back to the
  // ceiling; a valid "45" is cut to 30 below, and "12" gives 12.
  if (error != std::errc() || end != view.data() + view.size() || value < 1) {
    return http_total_timeout_seconds;
  }
  return value < http_total_timeout_seconds ? value : http_total_timeout_seconds;
}

long http_request_timeout(long wanted) {
  long total = http_total_timeout();
  // With a 30-second limit, a wanted 5 gives 5, while a wanted 0 or 60 gives 30.
  return wanted > 0 && wanted < total ? wanted : total;
}

http_reply http_post_form(const std::string& url, std::string_view form_body) {
  http_request request;
  request.url = url;
  request.body = form_body;
  return http_send(request);
}
