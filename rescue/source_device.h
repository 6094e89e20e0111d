// The disk being rescued as a sector device: one host read for every read
// asked of it, and nothing more. The read windows of the dump would turn a
// failed large read into a read of every sector under it, which on a
// failing disk is exactly the waiting the rescue exists to avoid; here the
// phases choose every read. Opened read-only, block devices with O_DIRECT
// where they allow it. A signal cuts a read short with EINTR.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/disk/drive_map.h"
#include "platform/disk/sector_device.h"
#include "platform/disk/sector_source.h"

namespace torvek {

class SourceDevice : public SectorDevice {
 public:
  explicit SourceDevice(std::unique_ptr<SectorSource> source) : source_(std::move(source)) {}

  std::uint64_t sectors() const override;
  std::size_t block_size() const override { return source_->logical_block; }
  // `out` is aligned to the block size where the device is read directly.
  DeviceRead read(std::uint64_t first, std::size_t count, char* out) override;

  // Bytes on the device; a short last sector counts only its bytes.
  std::uint64_t size_bytes() const { return source_->size_bytes; }
  bool size_known() const { return source_->size_known; }
  int fd() const { return source_->fd.get(); }

 private:
  std::unique_ptr<SectorSource> source_;
};

struct SourceDeviceOpen {
  std::unique_ptr<SourceDevice> device;
  int error = 0;  // errno when device is empty
};

SourceDeviceOpen open_source_device(const std::string& path, DriveKind kind);

}  // namespace torvek
