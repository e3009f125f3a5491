// The system's log, for the record of who changed the node's sign-in. Each line goes out under the
// running program's own name, with the facility kept for security and authorization messages.
#pragma once

#include <string_view>

enum class system_log_severity {
  notice,   // a change made
  warning,  // a change refused
};

// Writes one line. Where there is no system log the line is lost and nothing else happens: no
// caller waits for it or fails because of it. POSIX: syslog(3), facility authpriv. Windows: the
// Application event log, the program's name as the event source.
void platform_system_log(system_log_severity severity, std::string_view line);
