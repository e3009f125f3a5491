// The one piece of terminal.h that each platform writes itself: reading a byte of standard input
// and seeing an interrupt. The line built from those bytes is the same everywhere (terminal.cpp).
#pragma once

enum class terminal_byte { read, end_of_input, interrupted };

// One byte of standard input. A read cut short by a signal is retried unless it was an interrupt.
terminal_byte terminal_read_byte(char& byte);
