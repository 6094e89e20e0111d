// The one way to a disk's sectors: every reader (the full-screen read, the
// sector browser with its search and hex view, torvek dump, the rescue's
// reader, the file-system reader of torvek files and recover) gets its
// SectorDevice here, by the host path of an image file or a block device.
// An image a rescue made is read through its map, so that a sector the map
// does not mark finished is unreadable to every one of them alike.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "platform/disk/drive_map.h"
#include "platform/disk/rescue_map.h"
#include "platform/disk/sector_device.h"

namespace torvek {

// How the device turns a read into host reads.
enum class ReadPlan {
  // Sector by sector through read-ahead windows: what a read from the
  // start to the end wants, and a failed window costs no good sector.
  windows,
  // One host read for every read asked, and nothing more: the rescue
  // chooses every read itself, and a failed large read must not turn into
  // a read of every sector under it on a failing disk.
  as_asked,
};

struct DeviceOptions {
  ReadPlan plan = ReadPlan::windows;
  // Sectors that fail every read covering them: a seam for tests of
  // damaged disks.
  std::set<std::uint64_t> unreadable{};
  // The rescue map of the image, copied into the device; a sector it does
  // not mark finished reads as failed (EIO). None: the image as it is.
  const RescueMap* map = nullptr;
};

struct DeviceOpen {
  std::unique_ptr<SectorDevice> device;
  int error = 0;  // errno when device is empty
  // Bytes on the host; a short last sector counts only its bytes.
  std::uint64_t size_bytes = 0;
  // False where the kernel would not say how big a device is.
  bool size_known = true;
};

// An image file or a block device of `kind`; never opened for writing.
// Block devices are read with O_DIRECT where they allow it.
DeviceOpen open_sector_device(const std::string& path, DriveKind kind, DeviceOptions options = {});

}  // namespace torvek
