// How a read goes, from the command line or the setup dialog to the read
// engine and the map's header.
#pragma once

#include <cstdint>
#include <string>

namespace torvek {

struct SectorRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive; first > last: nothing to read
};

struct ReadOptions {
  bool translate = false;  // clear bit 7 of every byte
  bool text_only = false;  // keep only sectors that look like text
  bool split = false;      // one output file per document
  int max_kilobytes = 360; // 1 to 360 per output file
  SectorRange range;
  std::string report{};    // host path of the map, "-" for standard output, "" for none
};

}  // namespace torvek
