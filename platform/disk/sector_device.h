// A disk read by sectors, as the read engine, the browser and the rescue
// see it: how many sectors it has, its read unit, and one read of any
// range. Image files, block devices (O_DIRECT) and test fakes implement
// it; read windows (read-ahead, partitions) live behind it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace torvek {

inline constexpr std::size_t device_sector_bytes = 512;

struct DeviceRead {
  std::size_t bytes = 0;  // read into the caller's buffer, from its start
  int error = 0;          // the host's errno where the read stopped short; 0 at the device's end
};

class SectorDevice {
 public:
  virtual ~SectorDevice() = default;
  // 512-byte sectors on the device, a short last one counted.
  virtual std::uint64_t sectors() const = 0;
  // Bytes per read unit of the device: 512 for an image file, the logical
  // block size of a block device.
  virtual std::size_t block_size() const = 0;
  // Reads `count` sectors from `first` into `out`, which holds count * 512
  // bytes. Never raises and never wraps: a range past the end reads what
  // the device has. EINTR comes back as the error, so a stop can be seen.
  virtual DeviceRead read(std::uint64_t first, std::size_t count, char* out) = 0;
};

}  // namespace torvek
