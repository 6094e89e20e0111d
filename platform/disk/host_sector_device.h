// The sector device over a disk image file or a block device of the host:
// opened read-only (block devices with O_DIRECT where they allow it), read
// through the read windows, with the drive's bad-sector list applied the
// way a damaged sector of a real disk fails every request that covers it.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "platform/disk/drive_map.h"
#include "platform/disk/read_ahead.h"
#include "platform/disk/sector_device.h"
#include "platform/disk/sector_source.h"

namespace torvek {

class HostSectorDevice : public SectorDevice {
 public:
  HostSectorDevice(std::unique_ptr<SectorSource> source, std::set<std::uint64_t> unreadable);
  HostSectorDevice(const HostSectorDevice&) = delete;
  HostSectorDevice& operator=(const HostSectorDevice&) = delete;

  std::uint64_t sectors() const override;
  std::size_t block_size() const override { return source_->logical_block; }
  // Sector by sector through the windows: a read that runs on from the
  // previous one is served from a window of the sectors that follow.
  DeviceRead read(std::uint64_t first, std::size_t count, char* out) override;

 private:
  // One sector; the errno of the read that gave fewer than 512 bytes.
  DeviceRead read_one(std::uint64_t sector, char* out);

  std::unique_ptr<SectorSource> source_;
  std::set<std::uint64_t> unreadable_;  // sectors that fail every read covering them
  ReadAhead windows_;
  SectorReader reader_;  // the source with the bad-sector list applied
  int last_error_ = 0;   // errno of the reader's last call
};

struct DeviceOpen {
  std::unique_ptr<HostSectorDevice> device;
  int error = 0;  // errno when device is empty
};

// An image file or a block device of `kind`; never opened for writing.
DeviceOpen open_host_sector_device(const std::string& path, DriveKind kind,
                                   std::set<std::uint64_t> unreadable = {});

}  // namespace torvek
