// The texts of row 20 of the progress screen: the bar while reading and
// the summary at the end. Both are CP437 text of at most `width` cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "dump/dump.h"
#include "platform/base/figure_texts.h"

namespace torvek {

// The figures of a read's progress, the same on the progress screen and
// on torvek dump's progress line: the percent of `total` sectors done and,
// once `seconds` of reading tell a rate, that rate and the time left at
// it: " 42%  12.3 MB/s  1:23 left".
std::string progress_figures(std::uint64_t done, std::uint64_t total, double seconds);

// A bar over the range, then the figures:
// "████░░░░   42%  12.3 MB/s  1:23 left".
std::string progress_line(const DumpState& state, double seconds, std::size_t width);

// "66 sectors kept, 2,813 empty, 1 unreadable: 1 file, 33,792 bytes"; a read
// that ended at a full target with sectors left says where it stopped
// instead of the sector counts, a cancelled or failed one says so and
// where before the counts, and one over an empty range says so. Shorter
// forms where the width is short.
std::string summary_line(const DumpState& state, std::size_t width);

}  // namespace torvek
