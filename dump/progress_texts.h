// The texts of row 20 of the progress screen: the bar while reading and
// the summary at the end. Both are CP437 text of at most `width` cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "dump/dump.h"

namespace torvek {

// "33,792"
std::string grouped(std::uint64_t n);

// "1:23", or "2:46:39" from an hour on: a time left, to the nearest second.
std::string duration(double seconds);

// A bar over the range, the percent done and, once `seconds` of reading
// tell a rate, the megabytes per second and the time left:
// "████░░░░  42%  12.3 MB/s  1:23 left".
std::string progress_line(const DumpState& state, double seconds, std::size_t width);

// "66 sectors kept, 2813 empty, 1 unreadable: 1 file, 33,792 bytes"; a read
// that ended at a full target with sectors left says where it stopped
// instead of the sector counts, and one over an empty range says so.
// Shorter forms where the width is short.
std::string summary_line(const DumpState& state, std::size_t width);

}  // namespace torvek
