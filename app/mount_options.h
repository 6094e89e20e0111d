// What `torvek mount [--on-demand] SOURCE IMAGE [MAPFILE] MOUNTPOINT` asks
// for, read by the rules every form shares.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace torvek {

struct MountOptions {
  std::string source;      // the disk being rescued, only ever read
  std::string image;       // the rescue's image
  std::string mapfile;     // IMAGE followed by ".map" unless given
  std::string mountpoint;  // an existing folder, where disk.img appears
  bool on_demand = false;  // read what was never tried from SOURCE when a program asks for it
  std::vector<std::string> words;  // the words after "mount", for the map's header
};

// IMAGE followed by ".accessed": every range a program asked for.
std::string accessed_path(const MountOptions& options);

struct MountOptionsResult {
  std::optional<MountOptions> options;
  std::string error;  // one line when options is empty
};

// `args` are the words after "mount".
MountOptionsResult parse_mount_options(const std::vector<std::string>& args);

}  // namespace torvek
