/*
 * Reads sectors with pread into the caller's buffer, going on after short reads, and returns the
 * byte count together with any errno. The opening function wraps the source it opened in such a
 * reader, or passes on the error.
 */
#include "rescue/source_device.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace torvek {

std::uint64_t SourceDevice::sectors() const {
  return (source_->size_bytes + device_sector_bytes - 1) / device_sector_bytes;
}

DeviceRead SourceDevice::read(std::uint64_t first, std::size_t count, char* out) {
  DeviceRead r;
  const std::uint64_t size = source_->size_bytes;
  if (first >= sectors()) return r;
  const std::uint64_t from = first * device_sector_bytes;
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(count * device_sector_bytes, size - from));
  // A direct read at the device's end may ask for the whole last block.
  const std::size_t block = source_->logical_block;
  // Rounded up to whole blocks: with blocks of 4096, 512 wanted bytes ask for 4096, so out needs
  // room for the rounded size. The surplus is cut off after the loop.
  const std::size_t asked = source_->direct ? (want + block - 1) / block * block : want;
  while (r.bytes < want) {
    const ssize_t n = ::pread(source_->fd.get(), out + r.bytes, asked - r.bytes, static_cast<off_t>(from + r.bytes));
    if (n < 0 && errno == EINVAL && source_->direct && r.bytes == 0) {
      // The device turned O_DIRECT down after all: read it buffered.
      const int flags = ::fcntl(source_->fd.get(), F_GETFL);
      if (flags >= 0 && ::fcntl(source_->fd.get(), F_SETFL, flags & ~O_DIRECT) == 0) {
        source_->direct = false;
        continue;
      }
    }
    if (n < 0) {
      // Bytes read before the failure stay counted, so a caller can get data and an error
      // together.
      r.error = errno;
      break;
    }
    if (n == 0) break;
    r.bytes += static_cast<std::size_t>(n);
  }
  r.bytes = std::min(r.bytes, want);
  return r;
}

SourceDeviceOpen open_source_device(const std::string& path, DriveKind kind) {
  SourceOpen opened = open_sector_source(path, kind);
  if (!opened.source) return {nullptr, opened.error};
  return {std::make_unique<SourceDevice>(std::move(opened.source)), 0};
}

}  // namespace torvek
