// An image made by a rescue, read through its map: a sector the map does
// not mark finished reads as failed (EIO), as on the disk it came from,
// however the image happens to hold zeros or old bytes there. So a dump of
// the copy reports such a sector unreadable, not empty.
#pragma once

#include <memory>
#include <string>

#include "platform/disk/sector_device.h"
#include "rescue/rescue_map.h"

namespace torvek {

class MappedDevice : public SectorDevice {
 public:
  MappedDevice(std::unique_ptr<SectorDevice> image, RescueMap map)
      : image_(std::move(image)), map_(std::move(map)) {}

  std::uint64_t sectors() const override { return image_->sectors(); }
  std::size_t block_size() const override { return image_->block_size(); }
  // The sectors from `first` up to the first that is not wholly finished
  // are read from the image; the read stops with EIO there.
  DeviceRead read(std::uint64_t first, std::size_t count, char* out) override;

  const RescueMap& map() const { return map_; }

 private:
  std::unique_ptr<SectorDevice> image_;
  RescueMap map_;
};

struct MapFileRead {
  std::optional<RescueMap> map;
  std::string error;  // one line, when map is empty
};

// Reads a rescue map for an image of `image_bytes` bytes: refused when it
// cannot be read, is no map, or is of a disk of another size.
MapFileRead read_map_file(const std::string& path, std::uint64_t image_bytes);

// The map lying beside an image: IMAGE followed by ".map", when it exists.
std::string map_beside(const std::string& image);

}  // namespace torvek
