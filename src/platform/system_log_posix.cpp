// POSIX implementation of system_log.h: syslog(3), whose own socket to /dev/log is dropped when no
// log daemon listens.
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/system_log.h"

namespace {

constexpr int syslog_priority(system_log_severity severity) {
  return LOG_AUTHPRIV | (severity == system_log_severity::warning ? LOG_WARNING : LOG_NOTICE);
}

// Test seam, compiled only into builds that carry the test suites: the tool tests read the lines
// from a socket of their own. The line is sent as syslog(3) sends it to /dev/log (without the time
// stamp), over a datagram socket or else a stream one with a NUL after each line. Returns false
// when the seam is not in use.
bool send_to_test_socket([[maybe_unused]] int priority, [[maybe_unused]] std::string_view line) {
#ifdef LUMENHOLLOW_TEST_SEAMS
  const char* path = platform_env("LUMENHOLLOW_TEST_SYSTEM_LOG");
  if (path == nullptr || path[0] == '\0') return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (std::strlen(path) >= sizeof address.sun_path) return true;
  std::strcpy(address.sun_path, path);
  std::string message = "<" + std::to_string(priority) + ">" + program_invocation_short_name + "[" +
                        std::to_string(::getpid()) + "]: " + std::string(line);
  for (int type : {SOCK_DGRAM, SOCK_STREAM}) {
    int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return true;
    bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    int error = errno;
    if (connected) {
      if (type == SOCK_STREAM) message.push_back('\0');
      [[maybe_unused]] ssize_t sent = ::send(fd, message.data(), message.size(), MSG_NOSIGNAL);
    }
    ::close(fd);
    if (connected || error != EPROTOTYPE) break;
  }
  return true;
#else
  return false;
#endif
}

}  // namespace

void platform_system_log(system_log_severity severity, std::string_view line) {
  int priority = syslog_priority(severity);
  if (send_to_test_socket(priority, line)) return;
  // No identity: the C library takes the program's own name. No LOG_CONS: a missing log daemon
  // must not turn into text on a console.
  ::openlog(nullptr, LOG_PID, LOG_AUTHPRIV);
  ::syslog(priority, "%.*s", static_cast<int>(line.size()), line.data());
  ::closelog();
}
