// The one write loop: all of the bytes into a file descriptor, going on
// after EINTR and after a write that took only part of them.
// Async-signal-safe, so the terminal's crash handler uses it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace torvek {

struct Written {
  std::size_t bytes = 0;  // what reached the file
  // What stopped the loop: the host's errno, ENOSPC for a write that took
  // nothing (a disk that takes no more is full); 0 when all was written.
  int error = 0;
};

Written write_all(int fd, std::string_view bytes);

// The same at `offset` by pwrite(2); the descriptor's own offset stays.
Written write_all_at(int fd, std::string_view bytes, std::uint64_t offset);

}  // namespace torvek
