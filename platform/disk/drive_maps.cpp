/*
 * Loads the rescue maps that lie beside drive images and turns them into display text.
 * maps_beside_images hands each map path it finds to add_drive_map, which files the map and its
 * path under one letter, or adds a problem line instead. The text functions then walk the maps and
 * look each path up by the same letter.
 */
#include "platform/disk/drive_maps.h"

#include <algorithm>
#include <cstdio>

#include "platform/base/letter_case.h"
#include "platform/disk/mapped_device.h"

namespace torvek {

namespace {

std::string percent_rescued(const RescueMap& map) {
  const std::uint64_t size = map_size(map);
  // An empty map counts as wholly rescued, which also avoids dividing by zero.
  const long double share = size == 0 ? 1.0L : static_cast<long double>(bytes_of(map, BlockStatus::finished)) / size;
  char text[16];
  // 99.9% is not shown as 100%: a person must see that something is missing.
  const double shown = static_cast<double>(share * 1000) / 10;
  std::snprintf(text, sizeof text, "%.1f%%", share < 1 ? std::min(shown, 99.9) : 100.0);
  return text;
}

std::string base_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void add_drive_map(DriveMaps& maps, const DriveMap& drives, char letter, const std::string& path) {
  const Drive& d = drives[upper_case_letter(letter)];
  ImageMapRead read = read_image_map(d.path, d.kind, path);
  if (!read.map) {
    maps.problems.push_back(read.error);
    return;
  }
  // Map and path are stored together: map_uses and rescued_notes call paths.at() for each letter
  // in maps, which throws if the path is absent.
  maps.maps[letter] = std::move(*read.map);
  maps.paths[letter] = path;
}

DriveMaps maps_beside_images(const DriveMap& drives) {
  DriveMaps maps;
  for (char letter = 'A'; letter < 'A' + drive_count; ++letter) {
    if (drives[letter].kind != DriveKind::image) continue;
    // An empty path means there is no map to load, so the drive gets neither an entry nor a
    // problem.
    if (const std::string path = map_beside(drives[letter].path); !path.empty())
      add_drive_map(maps, drives, letter, path);
  }
  return maps;
}

std::string map_use(const std::string& map_path, const RescueMap& map) {
  return map_path + " (" + percent_rescued(map) + " rescued)";
}

std::map<char, std::string> map_uses(const DriveMaps& maps) {
  std::map<char, std::string> uses;
  for (const auto& [letter, map] : maps.maps) uses[letter] = map_use(maps.paths.at(letter), map);
  return uses;
}

std::vector<std::string> rescued_notes(const DriveMaps& maps) {
  std::vector<std::string> notes;
  for (const auto& [letter, map] : maps.maps)
    notes.push_back(std::string(1, letter) + ": " + percent_rescued(map) + " rescued (" +
                    base_name(maps.paths.at(letter)) + ")");
  return notes;
}

}  // namespace torvek
