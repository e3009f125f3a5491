// WinHTTP, with the system's TLS and certificate store. wine's WinHTTP ignores the receive timeout
// of WinHttpSetTimeouts while waiting for the answer's headers and never honours a redirect policy,
// hence the separate options below.
#include <windows.h>
// windows.h first: winhttp.h needs its types.
#include <winhttp.h>

#include <string>
#include <string_view>

#include "net/http_post.h"
#include "net/url_text.h"
#include "platform/windows_text.h"
#include "product.h"

namespace {

constexpr DWORD wsa_timed_out = 10060;  // WSAETIMEDOUT, as wine reports a timeout

// A WinHTTP handle, closed on every path.
struct internet_handle {
  // Owns one WinHTTP handle; copying is deleted so that no two owners ever close the same handle.
  HINTERNET h = nullptr;
  explicit internet_handle(HINTERNET handle) : h(handle) {}
  internet_handle(const internet_handle&) = delete;
  internet_handle& operator=(const internet_handle&) = delete;
  // In http_send the session, connection and request are declared in that order, so they close in
  // reverse: request first, session last.
  ~internet_handle() {
    if (h != nullptr) WinHttpCloseHandle(h);
  }
};

// Timeouts, name and connection errors and each listed TLS or certificate error count as
// unreachable; any other code counts as failed.
http_outcome outcome_of(DWORD error) {
  switch (error) {
    case ERROR_WINHTTP_TIMEOUT:
    case wsa_timed_out:
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case ERROR_WINHTTP_CONNECTION_ERROR:
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
      return http_outcome::unreachable;
    default:
      return http_outcome::failed;
  }
}

// Builds the reply for a failed step: step "send" gives "WinHTTP send failed with error N", with "
// (timed out)" added for either timeout code; status stays 0 and the body empty.
http_reply failure(DWORD error, const char* step) {
  http_reply reply;
  reply.outcome = outcome_of(error);
  reply.detail = std::string("WinHTTP ") + step + " failed with error " + std::to_string(error) +
                 (error == ERROR_WINHTTP_TIMEOUT || error == wsa_timed_out ? " (timed out)" : "");
  return reply;
}

// Host as the loopback test reads it: an IPv6 literal in brackets, as it stands in an address.
std::string host_text(const URL_COMPONENTS& parts) {
  std::string host = windows_narrow(std::wstring_view(parts.lpszHostName, parts.dwHostNameLength));
  // Wraps a host that has a colon and no opening bracket, so "::1" becomes "[::1]", the form
  // url_host gives for an IPv6 literal.
  if (host.find(':') != std::string::npos && !host.starts_with('[')) host = "[" + host + "]";
  return host;
}

}  // namespace

// Checks the address, opens a session, connection and request in turn, sends, then reads the
// status and the body under one deadline; each early return closes the handles opened so far
// through internet_handle.
http_reply http_send(const http_request& request) {
  const std::string& url = request.url;
  http_reply reply;
  std::wstring address = windows_wide(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // Lengths of -1 with null pointers make WinHttpCrackUrl point each part into `address`, so
  // `address` must stay alive while `parts` is read.
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength =
      static_cast<DWORD>(-1);
  // An empty address, or one WinHttpCrackUrl cannot split, is refused before any connection is
  // tried.
  if (address.empty() || !WinHttpCrackUrl(address.c_str(), 0, 0, &parts)) {
    reply.outcome = http_outcome::refused;
    reply.detail = "not a valid address: " + url;
    return reply;
  }
  bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  bool loopback = url_host_is_loopback(host_text(parts));
  if (!secure && !(parts.nScheme == INTERNET_SCHEME_HTTP && loopback)) {
    reply.outcome = http_outcome::refused;
    reply.detail = "only https:// addresses (or http:// to this machine) are used: " + url;
    return reply;
  }

  int total_ms = static_cast<int>(http_request_timeout(request.timeout_seconds) * 1000);
  int connect_ms = static_cast<int>(http_connect_timeout_seconds * 1000);
  // The connection limit never exceeds the whole-request limit: with LUMENHOLLOW_HTTP_TIMEOUT=5,
  // total_ms is 5000 and connect_ms drops from 10000 to 5000.
  if (connect_ms > total_ms) connect_ms = total_ms;
  // Each read has its own timeout, so without this deadline a slowly arriving body could run for
  // many times total_ms.
  ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(total_ms);

  // A proxy has no business between this machine and itself; wine's default access type would
  // take one from http_proxy and ignore no_proxy.
  std::wstring agent = windows_wide("lumenhollow-tools/" PRODUCT_VERSION);
  // Loopback requests use no proxy at all; any other address takes the default proxy setting.
  internet_handle session(WinHttpOpen(
      agent.c_str(), loopback ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
      WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (session.h == nullptr) return failure(GetLastError(), "open");
  // The limits are resolve, connect, send and receive, in that order; resolving and sending also
  // get the whole-request limit.
  WinHttpSetTimeouts(session.h, total_ms, connect_ms, total_ms, total_ms);
  std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  internet_handle connection(WinHttpConnect(session.h, host.c_str(), parts.nPort, 0));
  if (connection.h == nullptr) return failure(GetLastError(), "connect");
  std::wstring target(parts.lpszUrlPath, parts.dwUrlPathLength);
  target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  // An address with no path or query still needs a request target, so it gets "/".
  if (target.empty()) target = L"/";
  // Any method other than POST is sent as GET, with no body and no Content-Type.
  bool post = request.method == "POST";
  internet_handle handle(WinHttpOpenRequest(
      connection.h, post ? L"POST" : L"GET", target.c_str(), nullptr, WINHTTP_NO_REFERER,
      WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0));
  if (handle.h == nullptr) return failure(GetLastError(), "request");
  // Redirects are switched off on the request handle, so a 3xx comes back as an answered reply
  // carrying that status.
  DWORD no_redirects = WINHTTP_DISABLE_REDIRECTS;
  WinHttpSetOption(handle.h, WINHTTP_OPTION_DISABLE_FEATURE, &no_redirects, sizeof no_redirects);
  DWORD answer_ms = static_cast<DWORD>(total_ms);
  WinHttpSetOption(handle.h, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &answer_ms, sizeof answer_ms);

  // A secret_string because it may hold the bearer token; each header ends in CRLF.
  secret_string header_text = "Accept: application/json\r\n";
  if (post) header_text.append("Content-Type: ").append(request.content_type).append("\r\n");
  if (!request.bearer.empty())
    header_text.append("Authorization: Bearer ").append(request.bearer).append("\r\n");
  std::wstring headers = windows_wide(header_text);
  const secret_string& body = request.body;
  auto size = static_cast<DWORD>(post ? body.size() : 0);
  // A header length of -1 marks the header text as null-terminated; the body size is given as both
  // the optional and the total length, so the whole body goes out in this one call.
  bool sent = WinHttpSendRequest(handle.h, headers.c_str(), static_cast<DWORD>(-1L),
                                 post ? const_cast<char*>(body.data()) : WINHTTP_NO_REQUEST_DATA,
                                 size, size, 0) != 0;
  // Read straight after the send so that no call in between, the wipe included, can replace its
  // error code.
  DWORD send_error = GetLastError();
  // The wide copy of the headers may carry the bearer token.
  platform_wipe(headers.data(), headers.size() * sizeof(wchar_t));
  if (!sent) return failure(send_error, "send");
  if (!WinHttpReceiveResponse(handle.h, nullptr)) return failure(GetLastError(), "receive");
  DWORD status = 0;
  DWORD status_size = sizeof status;
  // WINHTTP_QUERY_FLAG_NUMBER makes the status arrive as a DWORD in `status`.
  if (!WinHttpQueryHeaders(handle.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return failure(GetLastError(), "status");
  }
  for (;;) {
    // Checked before each read, so a body still arriving after the deadline ends as a timeout,
    // which outcome_of reports as unreachable.
    if (GetTickCount64() > deadline) return failure(ERROR_WINHTTP_TIMEOUT, "read");
    char area[16384];
    DWORD got = 0;
    if (!WinHttpReadData(handle.h, area, sizeof area, &got)) return failure(GetLastError(), "read");
    // Zero bytes read marks the end of the body.
    if (got == 0) break;
    // With the 1 MiB limit, 1,040,000 bytes held plus a 16,384-byte chunk makes 1,056,384, over
    // 1,048,576, so the body is dropped and the reply keeps outcome failed and status 0, with only
    // the detail set.
    if (reply.body.size() + got > http_body_limit_bytes) {
      reply.body.clear();
      reply.detail =
          "the answer is larger than " + std::to_string(http_body_limit_bytes) + " bytes";
      return reply;
    }
    reply.body.append(area, got);
  }
  // Only a fully read body within the limit yields answered, whatever the status code.
  reply.outcome = http_outcome::answered;
  reply.status = static_cast<long>(status);
  return reply;
}
