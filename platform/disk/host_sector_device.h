// The sector device over a disk image file or a block device of the host,
// as the opener (open_device.h) makes it: read through the read windows or
// one host read for every read asked, with the drive's bad-sector list
// applied the way a damaged sector of a real disk fails every request that
// covers it.
#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include "platform/disk/open_device.h"
#include "platform/disk/read_ahead.h"
#include "platform/disk/sector_device.h"
#include "platform/disk/sector_source.h"

namespace torvek {

class HostSectorDevice : public SectorDevice {
 public:
  HostSectorDevice(std::unique_ptr<SectorSource> source, ReadPlan plan, std::set<std::uint64_t> unreadable);
  HostSectorDevice(const HostSectorDevice&) = delete;
  HostSectorDevice& operator=(const HostSectorDevice&) = delete;

  std::uint64_t sectors() const override;
  std::size_t block_size() const override { return source_->logical_block; }
  // Through the windows, sector by sector: a read that runs on from the
  // previous one is served from a window of the sectors that follow. As
  // asked: one read, straight into `out` where it is aligned to the block
  // size and the device is read directly.
  DeviceRead read(std::uint64_t first, std::size_t count, char* out) override;

 private:
  // One sector; the errno of the read that gave fewer than 512 bytes.
  DeviceRead read_one(std::uint64_t sector, char* out);
  DeviceRead read_as_asked(std::uint64_t first, std::size_t count, char* out);
  bool touches_unreadable(std::uint64_t first, std::size_t count) const;

  std::unique_ptr<SectorSource> source_;
  ReadPlan plan_;
  std::set<std::uint64_t> unreadable_;  // sectors that fail every read covering them
  ReadAhead windows_;
  SectorReader reader_;  // the source with the bad-sector list applied
  int last_error_ = 0;   // errno of the reader's last call
};

}  // namespace torvek
