// The rescue maps of the drives of the full-screen program: IMAGE.map lying
// beside an image a rescue made, read once at the start, so that the host
// disks open each such image through its map and what the rescue did not
// finish is unreadable to every reader of that drive; and the note the
// drive listing shows of them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/disk/drive_map.h"
#include "platform/disk/rescue_map.h"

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

// "A: 99.9% rescued (disk.img.map)" for each drive with a map.
std::vector<std::string> rescued_notes(const DriveMaps& maps);

// "disk.img.map (99.9% rescued)": the map a read goes through, as the
// report's header, the dump's line and the progress screen name it.
std::string map_use(const std::string& map_path, const RescueMap& map);

// The same for each drive with a map, by letter.
std::map<char, std::string> map_uses(const DriveMaps& maps);

}  // namespace torvek
