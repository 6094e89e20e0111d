/*
 * Both functions share one loop and differ only in the system call; the result tells how far it
 * got, even on an error.
 */
#include "platform/base/write_all.h"

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

namespace torvek {

namespace {

// `put` writes from the given byte on and returns what write(2) returns.
template <typename Put>
Written write_loop(std::string_view bytes, Put put) {
  Written w;
  while (w.bytes < bytes.size()) {
    const ssize_t n = put(w.bytes);
    // Nothing was written, so the same range is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      w.error = n < 0 ? errno : ENOSPC;
      break;
    }
    // After 300 of 512 bytes the next call starts at byte 300 and asks for the remaining 212.
    w.bytes += static_cast<std::size_t>(n);
  }
  return w;
}

}  // namespace

Written write_all(int fd, std::string_view bytes) {
  return write_loop(bytes, [&](std::size_t done) { return ::write(fd, bytes.data() + done, bytes.size() - done); });
}

Written write_all_at(int fd, std::string_view bytes, std::uint64_t offset) {
  return write_loop(bytes, [&](std::size_t done) {
    return ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
  });
}

}  // namespace torvek
