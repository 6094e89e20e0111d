// A rescue map on the host: read back from its file by the rule of the
// program's own files, and saved as the rescue saves it, the image synced
// first and the text put in place whole through the map's held file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/disk/held_file.h"
#include "platform/disk/rescue_map.h"
#include "rescue/image_file.h"

namespace torvek {

// What a map file read back holds. `absent` when there is no file by that
// name; `problem` (one line) when there is one that cannot serve.
struct MapFileRead {
  std::optional<RescueMap> map;
  bool absent = false;
  std::string problem;
};

// Reads any mapfile: only a regular file, never through a link, a FIFO or
// a device, and no more of it than a map could hold.
MapFileRead read_map_file(const std::string& path, const char* what);

// The comment lines at the head of a saved map, as given: they are
// escaped where they are written.
struct MapHeader {
  std::string command_line;  // "torvek rescue ..." as given
  std::string started;       // local time the run began
  std::string source;        // what is known of the source (source_identity.h), "" for none
};

// The local time as the map's header writes it.
std::string map_local_time();

// The map's whole text with its header.
std::string rescue_map_text(const RescueMap& map, const MapHeader& header);

// The image's bytes made durable, then the map's text put in place of the
// held map file at once: the map never claims bytes that are not yet on
// the image's disk. Raises a Failure when either fails.
void save_rescue_map(ImageFile& image, HeldFile& mapfile, const RescueMap& map, const MapHeader& header);

// The map's text alone put in place, for a map whose finished bytes are
// already durable (or none).
void write_map_file(HeldFile& mapfile, const RescueMap& map, const MapHeader& header);

}  // namespace torvek
