// What `torvek rescue [--no-scrape] [--retries N] [--first S] [--last S]
// SOURCE IMAGE [MAPFILE]` asks for; the command line's parser fills it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace torvek {

struct RescueOptions {
  std::string source;   // an image file or a block device, only ever read
  std::string image;    // the copy, a regular file
  std::string mapfile;  // IMAGE followed by ".map" unless given
  bool scrape = true;
  int retries = 0;
  std::optional<std::uint64_t> first;  // sectors of 512 bytes
  std::optional<std::uint64_t> last;
  std::vector<std::string> words;  // the words after "rescue", for the map's header
};

}  // namespace torvek
