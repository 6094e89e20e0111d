// Reading what the terminal sends, without curses: the console takes the
// bytes itself and hands them to the key parser.
#pragma once

#include <string>

namespace torvek {

struct TerminalInput {
  std::string bytes;
  bool gone = false;  // hung up, or its input ended: nothing more will come
};

// Waits up to `timeout_ms` (0: not at all) for input on `fd` and reads what
// is there. A signal cuts the wait short with nothing read.
TerminalInput read_terminal(int fd, int timeout_ms);

}  // namespace torvek
