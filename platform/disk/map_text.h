// A rescue map as text, in the mapfile format of GNU ddrescue: comment
// lines, the status line (current position, phase character, pass), then
// one line per block (position, size, status character), so ddrescuelog
// and map viewers read our maps and we read theirs. Pure: no I/O.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/disk/rescue_map.h"

namespace torvek {

struct MapParse {
  std::optional<RescueMap> map;  // empty on an error
  std::string error;             // "line 7: ...", when map is empty
};

// Reads a mapfile. '#' at the start of a line or after white space starts
// a comment. Numbers are decimal, hexadecimal (0x) or octal (leading 0).
// The blocks must follow each other without gap or overlap; a list that
// starts past 0 is taken as not tried before its first block. A text with
// no status line (an empty file) is a map of no blocks.
MapParse parse_map_text(std::string_view text);

// The text of `map`: each of `comments` as a "# " line, the status line
// and the blocks in hexadecimal.
std::string map_text(const RescueMap& map, const std::vector<std::string>& comments);

}  // namespace torvek
