// Windows implementation of system_log.h: the Application event log, with the program's file name
// (without .exe) as the event source. No message file is registered for the source, so the event
// viewer shows the line as the event's only inserted text.
#include <windows.h>

#include <string>

#include "platform/system_log.h"
#include "platform/windows_text.h"

namespace {

std::wstring program_name() {
  wchar_t path[MAX_PATH];
  DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length == MAX_PATH) return L"lumenhollow";
  std::wstring_view name(path, length);
  if (std::size_t slash = name.find_last_of(L"\\/"); slash != std::wstring_view::npos) {
    name.remove_prefix(slash + 1);
  }
  if (name.size() > 4 && name.substr(name.size() - 4) == L".exe") name.remove_suffix(4);
  return std::wstring(name);
}

}  // namespace

void platform_system_log(system_log_severity severity, std::string_view line) {
  std::wstring text = windows_wide(line);
  if (text.empty()) return;
  HANDLE source = ::RegisterEventSourceW(nullptr, program_name().c_str());
  if (source == nullptr) return;
  const wchar_t* strings[] = {text.c_str()};
  WORD type =
      severity == system_log_severity::warning ? EVENTLOG_WARNING_TYPE : EVENTLOG_INFORMATION_TYPE;
  ::ReportEventW(source, type, 0, 0, nullptr, 1, 0, strings, nullptr);
  ::DeregisterEventSource(source);
}
