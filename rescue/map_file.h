// A rescue map on the host: read back from its file, and saved as the
// rescue saves it, the image synced first and the text replaced
// atomically.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "rescue/image_file.h"
#include "platform/disk/rescue_map.h"

namespace torvek {

// What a map file read back holds. `absent` when there is no file by that
// name; `problem` (one line) when there is one that cannot serve.
struct MapFileRead {
  std::optional<RescueMap> map;
  bool absent = false;
  std::string problem;
};

// Reads any mapfile, of any size: only a regular file, and no more of it
// than a map could hold.
MapFileRead read_map_file(const std::string& path, const char* what);

// The comment lines at the head of a saved map.
struct MapHeader {
  std::string command_line;  // "torvek rescue ..." as given
  std::string started;       // local time the run began
};

// The local time as the map's header writes it.
std::string map_local_time();

// The image's bytes made durable, then the map's text put in place of
// `mapfile` at once: the map never claims bytes that are not yet on the
// image's disk. Raises a Failure when either fails.
void save_rescue_map(ImageFile& image, const std::string& mapfile, const RescueMap& map, const MapHeader& header);

// The map's text alone put in place of `mapfile`, for a map whose
// finished bytes are already durable (or none).
void write_map_file(const std::string& mapfile, const RescueMap& map, const MapHeader& header);

}  // namespace torvek
