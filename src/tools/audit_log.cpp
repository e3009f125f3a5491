/*
 * Builds one system log line per change or refusal. Each caller's text passes through printable,
 * and the client's address is appended when REMOTE_ADDR is set and not empty. Changes are logged
 * as notices and refusals as warnings.
 */
#include "tools/audit_log.h"

#include "platform/platform.h"
#include "platform/system_log.h"

namespace {

// An address longer than any IPv6 address with a zone is not one a web server set.
constexpr std::size_t client_address_max_bytes = 64;

// Names and paths come from state files and command lines: a control character would let one
// line pass for two.
std::string printable(std::string_view text) {
  // Works on a copy; bytes 0x80 and above stay as they are, so multibyte UTF-8 names survive.
  std::string out(text);
  for (char& c : out) {
    // For example "a\nb" becomes "a?b", so a crafted name cannot start a second log line.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return out;
}

void write_line(system_log_severity severity, std::string line) {
  const char* address = platform_env("REMOTE_ADDR");
  if (address != nullptr && address[0] != '\0') {
    line += " from ";
    // Cut to 64 bytes before cleaning: an address of 100 bytes logs only its first 64.
    line += printable(std::string_view(address).substr(0, client_address_max_bytes));
  }
  platform_system_log(severity, line);
}

}  // namespace

void audit_signed_in(std::string_view email, std::string_view project) {
  std::string line = "signed in as " + printable(email);
  if (!project.empty()) line += " (project " + printable(project) + ")";
  write_line(system_log_severity::notice, std::move(line));
}

void audit_signed_out(std::string_view email, bool revoked) {
  write_line(system_log_severity::notice,
             "signed out of " + printable(email) +
                 (revoked ? ", refresh token revoked" : ", revocation not confirmed"));
}

void audit_switched(std::string_view email) {
  write_line(system_log_severity::notice, "switched to " + printable(email));
}

void audit_project_changed(std::string_view project) {
  write_line(system_log_severity::notice, "project changed to " + printable(project));
}

void audit_adc_written(std::string_view path, std::string_view email) {
  write_line(system_log_severity::notice, "application default credentials for " +
                                              printable(email) + " written to " + printable(path));
}

// One line per removed path; an empty list writes nothing.
void audit_adc_removed(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    write_line(system_log_severity::notice,
               "application default credentials removed: " + printable(path));
  }
}

void audit_refused(audit_refusal kind, oauth_failure failure) {
  if (kind == audit_refusal::none) return;
  std::string line = kind == audit_refusal::sign_in ? "sign-in refused: " : "refresh refused: ";
  // Only the failure's short code, never its sentence or detail, which may carry a server's words.
  line += failure_describe(failure).code;
  write_line(system_log_severity::warning, std::move(line));
}
