// The request as the web server hands it over. The entry reads it from the environment once and
// passes it down; nothing below the entry asks the environment for request data.
#pragma once

#include <cstddef>

// Request bodies of this size or more are not read.
inline constexpr std::size_t request_body_limit_bytes = 262144;

struct request {
  const char* query = "";                 // QUERY_STRING, undecoded; the empty text when unset
  const char* password = nullptr;         // BOT_PASSWORD: the node password
  const char* password_header = nullptr;  // HTTP_X_BOT_PASSWORD: the X-Bot-Password header
  const char* authorization = nullptr;    // HTTP_AUTHORIZATION: the Authorization header
  const char* content_length = nullptr;   // CONTENT_LENGTH
  const char* method = nullptr;           // REQUEST_METHOD
  const char* content_type = nullptr;     // CONTENT_TYPE
  bool under_cgi = false;                 // GATEWAY_INTERFACE is defined
  std::size_t body_length = 0;            // from CONTENT_LENGTH: 0 when the body is not to be read
};

// The request of this process; unset variables are nullptr (the query: the empty text).
request request_from_environment();

// The body length to read for a CONTENT_LENGTH value (nullptr when unset): 1 to
// request_body_limit_bytes - 1, or 0 when the body is not to be read.
std::size_t request_body_length(const char* content_length);

// Reads the body from standard input into `into` when it is announced and fits `capacity` bytes;
// returns the bytes read (0 without reading otherwise). `into` is not terminated.
std::size_t request_body_read(const request& req, char* into, std::size_t capacity);
