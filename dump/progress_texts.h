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

// "0.06 MB/s", "5.1 MB/s", "436 MB/s": megabytes of 10^6 bytes, with the
// decimals a slow read needs to show more than a zero.
std::string rate_text(double bytes_per_second);

// " 42%": the whole percent of `total` done, never more than is done;
// "100%" of nothing.
std::string percent_text(std::uint64_t done, std::uint64_t total);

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
// instead of the sector counts, and one over an empty range says so.
// Shorter forms where the width is short.
std::string summary_line(const DumpState& state, std::size_t width);

}  // namespace torvek
