// The drives of a read whose images a rescue made: each opened through its
// map, so that what the rescue did not finish reads as unreadable. A map
// given for a drive (torvek dump --map), or IMAGE.map lying beside an image.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/disk/drive_map.h"
#include "platform/disk/drive_opener.h"
#include "rescue/rescue_map.h"

namespace torvek {

struct DriveMaps {
  std::map<char, RescueMap> maps;   // by drive letter
  std::map<char, std::string> paths;
  std::vector<std::string> problems;  // one line each, for a map that cannot serve
};

// The map at `path` for the drive `letter` of `drives`, which must be an
// image of the map's size; a problem otherwise.
void add_drive_map(DriveMaps& maps, const DriveMap& drives, char letter, const std::string& path);

// The maps lying beside the images of `drives` (IMAGE.map); one that is no
// rescue map of the image is left out with a problem.
DriveMaps maps_beside_images(const DriveMap& drives);

// "A: 99.9% rescued (disk.img.map)" for each drive with a map, joined.
std::string rescued_note(const DriveMaps& maps);

class MappedDrives : public DriveOpener {
 public:
  MappedDrives(DriveOpener& drives, const DriveMaps& maps) : drives_(drives), maps_(maps) {}
  std::unique_ptr<SectorDevice> open_device(char letter) override;
  std::unique_ptr<OutputTarget> open_target(char letter) override { return drives_.open_target(letter); }

 private:
  DriveOpener& drives_;
  const DriveMaps& maps_;
};

}  // namespace torvek
