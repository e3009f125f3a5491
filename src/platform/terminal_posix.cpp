/*
 * Catches SIGINT, SIGHUP and SIGTERM with a handler that only sets a flag, which each byte read
 * checks before reading, so a signal that cuts a read short shows up as an interrupt.
 */
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/terminal.h"
#include "platform/terminal_byte.h"

namespace {

volatile sig_atomic_t interrupted = 0;

void note_interrupt(int) {
  interrupted = 1;
}

}  // namespace

void terminal_catch_interrupts() {
  struct sigaction action {};
  action.sa_handler = note_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: the read must return to see the interrupt
  for (int signal_number : {SIGINT, SIGHUP, SIGTERM}) ::sigaction(signal_number, &action, nullptr);
}

bool terminal_was_interrupted() {
  return interrupted != 0;
}

terminal_byte terminal_read_byte(char& byte) {
  for (;;) {
    if (interrupted) return terminal_byte::interrupted;
    ssize_t got = ::read(STDIN_FILENO, &byte, 1);
    // A signal that set the flag ends the loop at the next check; any other signal's EINTR reads
    // again.
    if (got < 0 && errno == EINTR) continue;
    // Zero bytes or any other error counts as end of input.
    return got == 1 ? terminal_byte::read : terminal_byte::end_of_input;
  }
}
