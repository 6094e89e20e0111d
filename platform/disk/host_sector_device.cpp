#include "platform/disk/host_sector_device.h"

#include <cerrno>
#include <cstdint>

namespace torvek {

HostSectorDevice::HostSectorDevice(std::unique_ptr<SectorSource> source, ReadPlan plan,
                                   std::set<std::uint64_t> unreadable)
    : source_(std::move(source)), plan_(plan), unreadable_(std::move(unreadable)) {
  reader_ = [this](std::uint64_t first, std::size_t count, char* into) {
    // Once a signal broke into this sector's read, the windows' fallback
    // to single sectors is not let hang on the disk again.
    if (last_error_ == EINTR) return SectorRead{.bytes = 0, .error = EINTR};
    const SectorRead r = touches_unreadable(first, count) ? SectorRead{.bytes = 0, .error = EIO}
                             : read_sectors(*source_, first, count, into);
    last_error_ = r.error;
    return r;
  };
}

bool HostSectorDevice::touches_unreadable(std::uint64_t first, std::size_t count) const {
  const auto damaged = unreadable_.lower_bound(first);
  return damaged != unreadable_.end() && *damaged - first < count;
}

std::uint64_t HostSectorDevice::sectors() const {
  // A device that would not tell its size reads on until it ends the read.
  if (!source_->size_known) return UINT64_MAX / device_sector_bytes;
  return (source_->size_bytes + device_sector_bytes - 1) / device_sector_bytes;
}

DeviceRead HostSectorDevice::read_one(std::uint64_t sector, char* out) {
  last_error_ = 0;
  const WindowShape shape{.whole_sectors = source_->size_bytes / device_sector_bytes,
                          .block_sectors = source_->logical_block / device_sector_bytes};
  const std::size_t bytes = read_sector_ahead(windows_, shape, reader_, sector, out);
  // A window that failed is read again one sector at a time, so the errno
  // left is that of this sector's own read.
  return DeviceRead{.bytes = bytes, .error = bytes == device_sector_bytes ? 0 : last_error_};
}

DeviceRead HostSectorDevice::read(std::uint64_t first, std::size_t count, char* out) {
  if (plan_ == ReadPlan::as_asked) return read_as_asked(first, count, out);
  DeviceRead total;
  for (std::size_t i = 0; i < count; ++i) {
    if (first > UINT64_MAX - i) break;
    const DeviceRead one = read_one(first + i, out + total.bytes);
    total.bytes += one.bytes;
    if (one.bytes < device_sector_bytes) {
      total.error = one.error;
      break;
    }
  }
  return total;
}

DeviceRead HostSectorDevice::read_as_asked(std::uint64_t first, std::size_t count, char* out) {
  if (touches_unreadable(first, count)) return {0, EIO};
  const SectorRead r = read_sectors(*source_, first, count, out);
  return {r.bytes, r.error};
}

}  // namespace torvek
