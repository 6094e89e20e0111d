// The disk `torvek files` and `torvek recover` read, opened as every
// read of the program opens it: an image or a block device, through the
// rescue map given with --map or lying beside the image (IMAGE.map), so
// that what the rescue did not finish is missing from every file on it.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <variant>

#include "app/command_checks.h"
#include "files/file_bytes.h"
#include "platform/disk/rescue_map.h"
#include "platform/disk/sector_device.h"

namespace torvek {

struct FilesSource {
  std::string path;
  std::optional<RescueMap> map;  // the map the source is read through, where it has one
  std::unique_ptr<SectorDevice> device;
  // What cannot be read, known without reading: set for an image (its map,
  // its end), empty for a block device, where only a read can tell.
  UnreadableBytes known_unreadable;
};

// The map's unfinished stretches inside `range` (none without a map), and
// whatever lies past the image's end.
std::vector<ByteRange> unreadable_in(const RescueMap* map, std::uint64_t image_bytes, ByteRange range);

// Refuses a missing SOURCE (2), one that is no disk (1), a --map that
// cannot serve (2); a map beside the image that cannot serve is left out
// with a line on `err`.
std::variant<FilesSource, Refusal> open_files_source(const std::string& source, const std::string& map,
                                                     std::ostream& err);

}  // namespace torvek
