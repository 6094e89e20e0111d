#include "platform/disk/sector_source.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/disk/disks.h"
#include "platform/disk/host_errors.h"

namespace torvek {

namespace {

constexpr std::size_t bounce_minimum = 64 * 1024;
constexpr std::size_t buffer_alignment = 4096;

int open_read_only(const std::string& path, bool direct) {
  int flags = O_RDONLY | O_CLOEXEC;
  if (direct) flags |= O_DIRECT;
  int fd;
  do fd = ::open(path.c_str(), flags);
  while (fd < 0 && errno == EINTR);
  return fd;
}

std::size_t logical_block_of(int fd) {
  int size = 0;
  if (::ioctl(fd, BLKSSZGET, &size) != 0 || size < sector_size) return sector_size;
  const auto bytes = static_cast<std::size_t>(size);
  if (!std::has_single_bit(bytes) || bytes > largest_logical_block) return sector_size;
  return bytes;
}

int open_block_device(SectorSource& s, const std::string& path) {
  int fd = open_read_only(path, true);
  s.direct = fd >= 0;
  if (fd < 0 && errno == EINVAL) fd = open_read_only(path, false);
  if (fd < 0) return errno;
  s.fd = UniqueFd(fd);
  std::uint64_t size = 0;
  s.size_known = ::ioctl(fd, BLKGETSIZE64, &size) == 0;
  s.size_bytes = s.size_known ? size : UINT64_MAX;
  s.logical_block = logical_block_of(fd);
  s.bounce_bytes = std::max(bounce_minimum, s.logical_block);
  const std::size_t alignment = std::max(buffer_alignment, s.logical_block);
  s.bounce.reset(static_cast<char*>(std::aligned_alloc(alignment, s.bounce_bytes)));
  if (!s.bounce) return ENOMEM;
  return 0;
}

int open_image(SectorSource& s, const std::string& path) {
  const int fd = open_read_only(path, false);
  if (fd < 0) return errno;
  s.fd = UniqueFd(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  // A rescue holds its image under an exclusive lock while it writes it;
  // a read of it then would take bytes the map does not vouch for yet.
  if (S_ISREG(st.st_mode) && ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) return source_being_written;
  s.size_bytes = static_cast<std::uint64_t>(st.st_size);
  return 0;
}

// pread until `length` bytes, the end of the file or a failure. EINTR is
// handed up, not tried again: a signal that breaks into a read that hangs
// is how a read is stopped, and the caller knows whether it was asked to.
SectorRead pread_fully(int fd, std::uint64_t offset, std::size_t length, char* out) {
  SectorRead r;
  while (r.bytes < length) {
    const ssize_t n = ::pread(fd, out + r.bytes, length - r.bytes, static_cast<off_t>(offset + r.bytes));
    if (n < 0) {
      r.error = errno;
      break;
    }
    if (n == 0) break;
    r.bytes += static_cast<std::size_t>(n);
  }
  return r;
}

// One read of whole logical blocks into the bounce buffer; falls back to
// buffered reads for good when the device turns O_DIRECT down.
SectorRead read_blocks(SectorSource& s, std::uint64_t offset, std::size_t length) {
  SectorRead r = pread_fully(s.fd.get(), offset, length, s.bounce.get());
  if (r.error == EINVAL && s.direct && r.bytes == 0) {
    const int flags = ::fcntl(s.fd.get(), F_GETFL);
    if (flags >= 0 && ::fcntl(s.fd.get(), F_SETFL, flags & ~O_DIRECT) == 0) {
      s.direct = false;
      r = pread_fully(s.fd.get(), offset, length, s.bounce.get());
    }
  }
  return r;
}

bool aligned_to(std::uint64_t value, std::uint64_t alignment) { return value % alignment == 0; }

// Device bytes go through the bounce buffer in aligned pieces, each a whole
// number of logical blocks; the wanted slice is copied out.
SectorRead read_device(SectorSource& s, std::uint64_t offset, std::size_t length, char* out) {
  const std::uint64_t block = s.logical_block;
  if (s.direct && aligned_to(offset, block) && aligned_to(length, block) &&
      aligned_to(reinterpret_cast<std::uintptr_t>(out), std::max(block, std::uint64_t{buffer_alignment}))) {
    const SectorRead r = pread_fully(s.fd.get(), offset, length, out);
    if (r.error != EINVAL || r.bytes != 0) return r;
  }
  SectorRead total;
  while (total.bytes < length) {
    const std::uint64_t want_from = offset + total.bytes;
    const std::uint64_t aligned_from = want_from / block * block;
    const std::uint64_t want_to = std::min<std::uint64_t>(offset + length, aligned_from + s.bounce_bytes);
    const std::uint64_t aligned_to = (want_to + block - 1) / block * block;
    const SectorRead r = read_blocks(s, aligned_from, static_cast<std::size_t>(aligned_to - aligned_from));
    const std::uint64_t skip = want_from - aligned_from;
    const std::uint64_t usable = r.bytes > skip ? std::min<std::uint64_t>(r.bytes - skip, want_to - want_from) : 0;
    std::memcpy(out + total.bytes, s.bounce.get() + skip, static_cast<std::size_t>(usable));
    total.bytes += static_cast<std::size_t>(usable);
    if (r.error != 0 || usable < want_to - want_from) {
      total.error = r.error;
      break;
    }
  }
  return total;
}

}  // namespace

void AlignedFree::operator()(char* p) const { std::free(p); }

std::string source_open_reason(const std::string& path, int error) {
  if (error == source_being_written) return path + ": a rescue is writing it; read it once the rescue has stopped";
  return host_reason(path, error);
}

SourceOpen open_sector_source(const std::string& path, DriveKind kind) {
  auto s = std::make_unique<SectorSource>();
  s->block_device = kind == DriveKind::block_device;
  const int error = s->block_device ? open_block_device(*s, path) : open_image(*s, path);
  if (error != 0) return {nullptr, error};
  return {std::move(s), 0};
}

SectorRead read_bytes(SectorSource& s, std::uint64_t offset, std::size_t length, char* out) {
  if (offset >= s.size_bytes || offset > UINT64_MAX - length) return {};
  length = static_cast<std::size_t>(std::min<std::uint64_t>(length, s.size_bytes - offset));
  if (s.block_device) return read_device(s, offset, length, out);
  return pread_fully(s.fd.get(), offset, length, out);
}

SectorRead read_sectors(SectorSource& s, std::uint64_t first, std::size_t count, char* out) {
  // Past this the byte offset would wrap round to the start of the drive.
  if (first > UINT64_MAX / sector_size) return {};
  return read_bytes(s, first * sector_size, count * sector_size, out);
}

}  // namespace torvek
