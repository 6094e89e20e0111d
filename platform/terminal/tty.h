// Plain checks on the program's standard streams, for the start-up checks
// that run before the screen is touched. No curses here.
#pragma once

#include <optional>

namespace torvek {

struct TerminalSize {
  int rows = 0;
  int cols = 0;
};

// The program's standard streams.
inline constexpr int standard_input = 0;
inline constexpr int standard_output = 1;
inline constexpr int standard_error = 2;

bool is_terminal(int fd);

// The window size the terminal reports; nullopt when fd is no terminal or
// the terminal does not know its size (0 rows or columns).
std::optional<TerminalSize> terminal_size(int fd);

}  // namespace torvek
