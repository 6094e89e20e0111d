/*
 * Opens the host source, wraps it in a sector device, and puts the rescue map over that device
 * when one is given, so the map sees each read first.
 */
#include "platform/disk/open_device.h"

#include "platform/disk/host_sector_device.h"
#include "platform/disk/mapped_device.h"
#include "platform/disk/sector_source.h"

namespace torvek {

DeviceOpen open_sector_device(const std::string& path, DriveKind kind, DeviceOptions options) {
  SourceOpen opened = open_sector_source(path, kind);
  if (!opened.source) return {nullptr, opened.error};
  DeviceOpen open;
  // Both size fields are copied out before the move below empties the source pointer.
  open.size_bytes = opened.source->size_bytes;
  open.size_known = opened.source->size_known;
  open.device = std::make_unique<HostSectorDevice>(std::move(opened.source), options.plan,
                                                   std::move(options.unreadable));
  if (options.map) open.device = std::make_unique<MappedDevice>(std::move(open.device), *options.map);
  return open;
}

}  // namespace torvek
