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
  // The goal a rescue in goals is in ("file system", "used space", "whole
  // disk") and its stretches; none for a plain rescue.
  std::string goal{};
  const std::vector<Block>* goal_parts = nullptr;
};

// "file system 100%", "used space 97.2% of 41.0 MB", "whole disk 34%":
// how far the goal is; "" without one.
std::string goal_text(const RescueProgress& p);

// "copying, pass 1 (forwards)", "trimming", "finished".
std::string phase_text(const RescueMap& map);

// "finished 12,345,678 of 268,435,456 bytes, 4 bad areas (205,312 bytes)"
std::string rescue_summary(const RescueMap& map, const Domain& domain);
// The same over the stretches a domain mapfile leaves to the rescue.
std::string rescue_summary(const RescueMap& map, const std::vector<Block>& parts);

// The progress line: " 42%  copying, pass 1 (forwards)  113,246,208 B rescued  4 bad areas  12.3 MB/s
// 1:05 left  0:00 since a good read", in at most `width` characters: the
// fields shortened ("copying", "113 MB", "4 bad") before any is dropped,
// the time since a good read first, the percent never.
std::string rescue_line(const RescueProgress& p, std::size_t width = std::string::npos);

// "1:05 left" while the copying passes read what was never tried, once
// the run has gone on long enough for its rate to mean something; ""
// before, and in the phases that go sector by sector over bad areas,
// whose time no rate foretells.
std::string rescue_time_left(const RescueProgress& p);

// "bad areas at sectors 600-649, 700 and 2 more", "the bad area at sector
// 9": where the first `most` bad areas in the sorted `parts` of the
// domain lie, in sectors of 512 bytes; "" without bad areas.
std::string bad_area_places(const RescueMap& map, const std::vector<Block>& parts, std::size_t most = 4);

// "12.3 MB/s", or "" before a rate can be told.
std::string rescue_rate(const RescueProgress& p);

enum class CellKind { finished, non_tried, non_trimmed, non_scraped, bad, current };

// The domain cut into `cells` equal stretches, each shown by the least
// rescued status in it (a bad sector shows however small), and the cell of
// the current position.
std::vector<CellKind> disk_picture(const RescueMap& map, const Domain& domain, std::size_t cells);

}  // namespace torvek
