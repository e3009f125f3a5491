// The line reading of terminal.h, the same on every platform; each platform gives its byte read in
// terminal_<platform>.cpp.
#include "platform/terminal.h"

#include "platform/terminal_byte.h"

terminal_read terminal_read_line(secret_string& line, std::size_t limit_bytes) {
  line.clear();
  // A byte at a time, so that nothing after the line feed is taken from the next read.
  for (;;) {
    char byte = 0;
    switch (terminal_read_byte(byte)) {
      case terminal_byte::interrupted:
        return terminal_read::interrupted;
      case terminal_byte::end_of_input:
        return line.empty() ? terminal_read::end_of_input : terminal_read::line;
      case terminal_byte::read:
        break;
    }
    if (byte == '\n') break;
    if (line.size() < limit_bytes) line.push_back(byte);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return terminal_read::line;
}
