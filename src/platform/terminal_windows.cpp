// Windows implementation of terminal.h: Ctrl-C, Ctrl-Break and the console closing are noted by a
// console control handler instead of ending the process.
#include <windows.h>

#include <atomic>

#include "platform/terminal.h"
#include "platform/terminal_byte.h"

namespace {

constexpr DWORD handler_grace_ms = 100;
std::atomic<bool> interrupted = false;

BOOL WINAPI note_interrupt(DWORD) {
  interrupted = true;
  return TRUE;
}

}  // namespace

void terminal_catch_interrupts() {
  SetConsoleCtrlHandler(note_interrupt, TRUE);
  // A pasted address may hold letters beyond ASCII; the tools read UTF-8.
  DWORD mode = 0;
  if (GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode)) SetConsoleCP(CP_UTF8);
}

bool terminal_was_interrupted() {
  return interrupted;
}

terminal_byte terminal_read_byte(char& byte) {
  if (interrupted) return terminal_byte::interrupted;
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD got = 0;
  if (ReadFile(input, &byte, 1, &got, nullptr) != 0 && got == 1) return terminal_byte::read;
  // A console read returns empty when Ctrl-C arrives, while the handler still runs on a thread of
  // its own: give it a moment to be seen.
  DWORD mode = 0;
  if (!interrupted && GetConsoleMode(input, &mode)) Sleep(handler_grace_ms);
  return interrupted ? terminal_byte::interrupted : terminal_byte::end_of_input;
}
