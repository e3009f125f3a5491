// HTTP for the network steps: libcurl on POSIX (http_curl.cpp), WinHTTP on Windows
// (http_winhttp.cpp). Either way certificates are always checked, redirects are not followed, plain
// http goes only to this machine, and never through a proxy.
#pragma once

#include <string>
#include <string_view>

#include "platform/wipe.h"

enum class http_outcome {
  answered,     // a complete HTTP answer, any status
  refused,      // the address is not https://, nor http:// to a loopback host
  unreachable,  // no connection, name not resolved, TLS failed, or no answer in time
  failed,       // anything else, the HTTP library missing included
};

struct http_reply {
  http_outcome outcome = http_outcome::failed;
  long status = 0;
  secret_string body;  // may carry tokens
  std::string detail;  // what went wrong, for standard error
};

// Connection and whole-request limits; LUMENHOLLOW_HTTP_TIMEOUT (seconds) can shorten the latter.
inline constexpr long http_connect_timeout_seconds = 10;
inline constexpr long http_total_timeout_seconds = 30;
inline constexpr std::size_t http_body_limit_bytes = std::size_t{1024} * 1024;
// The whole-request limit in force for this run, in seconds.
long http_total_timeout();

// One request. Only GET and POST are made; a GET sends no body.
struct http_request {
  std::string_view method = "POST";
  std::string url;
  secret_string body;  // may carry a code, a verifier, the client secret or a token
  std::string_view content_type = "application/x-www-form-urlencoded";
  secret_string bearer;      // an access token sent as "Authorization: Bearer", or empty
  long timeout_seconds = 0;  // the whole request; 0 or more than http_total_timeout(): that
};

// Sends the request and collects the answer.
http_reply http_send(const http_request& request);
// POSTs an application/x-www-form-urlencoded body and collects the answer.
http_reply http_post_form(const std::string& url, std::string_view form_body);
// The whole-request limit for a request that asked for `wanted` seconds.
long http_request_timeout(long wanted);
