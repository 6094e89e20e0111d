#include "platform/terminal/term_input.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace torvek {

namespace {

// Enough for every key a person can type between two polls; more waits
// for the next read.
constexpr std::size_t read_size = 256;

TerminalInput gone() { return {"", true}; }

}  // namespace

TerminalInput read_terminal(int fd, int timeout_ms) {
  pollfd pfd{fd, POLLIN, 0};
  if (::poll(&pfd, 1, timeout_ms) <= 0) return {};
  if ((pfd.revents & (POLLERR | POLLNVAL)) != 0) return gone();
  // A hang-up may leave bytes to read; the read after them tells the end.
  std::array<char, read_size> buffer{};
  const ssize_t n = ::read(fd, buffer.data(), buffer.size());
  if (n > 0) return {std::string(buffer.data(), static_cast<std::size_t>(n)), false};
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return {};
  // An end of file, or EIO from a terminal whose other side has closed.
  return gone();
}

}  // namespace torvek
