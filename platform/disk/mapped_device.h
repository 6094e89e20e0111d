// An image made by a rescue, read through its map: a sector the map does
// not mark finished reads as failed (EIO), as on the disk it came from,
// however the image happens to hold zeros or old bytes there. So a dump of
// the copy reports such a sector unreadable, not empty, and the browser
// shows it as it shows a sector that cannot be read. The opener
// (open_device.h) puts it over the device of every image with a map.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/disk/drive_map.h"
#include "platform/disk/rescue_map.h"
#include "platform/disk/sector_device.h"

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

struct ImageMapRead {
  std::optional<RescueMap> map;
  std::string error;  // one line, when map is empty
  std::string path = {};  // the map's file, when there is a map
};

// Reads a rescue map for an image of `image_bytes` bytes: refused when it
// cannot be read, is no map, or is of a disk of another size.
ImageMapRead read_image_map_file(const std::string& path, std::uint64_t image_bytes);

// The map at `map_path` for the image at `image`, a path of `kind`:
// refused when that is no image file, or as read_image_map_file refuses.
ImageMapRead read_image_map(const std::string& image, DriveKind kind, const std::string& map_path);

// The map a drive's image is read through: the one at `given` (--map)
// where it is given, else IMAGE.map lying beside an image; none for an
// image without one. `error` says why a map named or found cannot serve
// (no map then).
ImageMapRead image_map_of(const Drive& drive, const std::string& given);

// The map lying beside an image: IMAGE followed by ".map", when it exists.
std::string map_beside(const std::string& image);

}  // namespace torvek
