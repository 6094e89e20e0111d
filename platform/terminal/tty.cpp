/*
 * Asks the kernel about a descriptor, turning a failed window-size request or a zero row or column
 * count into nullopt, never a partial size.
 */
#include "platform/terminal/tty.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace torvek {

static_assert(standard_input == STDIN_FILENO && standard_output == STDOUT_FILENO && standard_error == STDERR_FILENO);

bool is_terminal(int fd) { return isatty(fd) == 1; }

std::optional<TerminalSize> terminal_size(int fd) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return std::nullopt;
  return TerminalSize{ws.ws_row, ws.ws_col};
}

}  // namespace torvek
