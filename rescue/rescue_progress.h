// What a person is shown of a rescue, on the screen or on one line: the
// phase, bytes rescued, bad areas, the rate, the time since the last good
// read, and a picture of the disk. Pure texts over the map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rescue/rescue_read.h"

namespace torvek {

struct RescueProgress {
  const RescueMap* map = nullptr;
  Domain domain;
  double seconds = 0;             // since this run began
  double since_good_read = 0;     // seconds since the last read that gave bytes
  std::uint64_t rescued_this_run = 0;  // bytes, for the rate
};

// "copying, pass 1 (forwards)", "trimming", "finished".
std::string phase_text(const RescueMap& map);

// "finished 12,345,678 of 268,435,456 bytes, 4 bad areas (205,312 bytes)"
std::string rescue_summary(const RescueMap& map, const Domain& domain);
// The same over the stretches a domain mapfile leaves to the rescue.
std::string rescue_summary(const RescueMap& map, const std::vector<Block>& parts);

// The progress line: " 42%  copying, pass 1  113,246,208 B rescued  4 bad areas  12.3 MB/s  0:00 since a good read"
std::string rescue_line(const RescueProgress& p);

// "12.3 MB/s", or "" before a rate can be told.
std::string rescue_rate(const RescueProgress& p);

enum class CellKind { finished, non_tried, non_trimmed, non_scraped, bad, current };

// The domain cut into `cells` equal stretches, each shown by the least
// rescued status in it (a bad sector shows however small), and the cell of
// the current position.
std::vector<CellKind> disk_picture(const RescueMap& map, const Domain& domain, std::size_t cells);

}  // namespace torvek
