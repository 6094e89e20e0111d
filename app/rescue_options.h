// What `torvek rescue [--no-scrape] [--retries N] [--first S] [--last S]
// [--used-only] [--domain DOMAIN] [--force-source] SOURCE IMAGE [MAPFILE]` asks for,
// read by the rules every form shares.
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
  bool used_only = false;  // --used-only: stop once the space the file system uses is rescued
  std::string domain;  // --domain: a mapfile whose finished stretches alone are rescued; "" for all
  // --force-source: go on from a map that records another disk than SOURCE.
  bool force_source = false;
  std::vector<std::string> words;  // the words after "rescue", for the map's header
};

struct RescueOptionsResult {
  std::optional<RescueOptions> options;
  std::string error;  // one line when options is empty
};

// `args` are the words after "rescue".
RescueOptionsResult parse_rescue_options(const std::vector<std::string>& args);

}  // namespace torvek
