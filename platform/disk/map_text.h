// A rescue map as text, in the mapfile format of GNU ddrescue: comment
// lines, the status line (current position, phase character, pass), then
// one line per block (position, size, status character), so ddrescuelog
// and map viewers read our maps and we read theirs. Pure: no I/O.
#pragma once

#include <functional>
#include <istream>
#include <memory>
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

// The same text handed over in pieces of any size, as it is read, so that
// a large map never stands whole in memory as text.
class MapTextParser {
 public:
  MapTextParser();
  ~MapTextParser();
  // False once the text has an error; finish() tells it.
  bool feed(std::string_view piece);
  MapParse finish();
  // Room made at once for a text of at most this many lines.
  void expect_lines(std::size_t lines);
  // The comment lines fed so far, each with its line end: what a map
  // says of itself beside its blocks.
  const std::string& comments() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The same, line by line from a stream, so a large map is never held as
// text; a stream that fails to read is an error.
MapParse parse_map_stream(std::istream& in);

// The text of `map`: each of `comments` as a "# " line, the status line
// and the blocks in hexadecimal.
std::string map_text(const RescueMap& map, const std::vector<std::string>& comments);
// The same text handed to `sink` in pieces.
void write_map_text(const RescueMap& map, const std::vector<std::string>& comments,
                    const std::function<void(std::string_view)>& sink);

}  // namespace torvek
