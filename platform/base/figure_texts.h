// Figures as a person reads them, the same wherever a read or a rescue
// shows its progress: grouped digits, a time, a rate, a percent.
#pragma once

#include <cstdint>
#include <string>

namespace torvek {

// "33,792"
std::string grouped(std::uint64_t n);

// "1:23", or "2:46:39" from an hour on: a time left, to the nearest second.
std::string duration(double seconds);

// "0.06 MB/s", "5.1 MB/s", "436 MB/s": megabytes of 10^6 bytes, with the
// decimals a slow read needs to show more than a zero.
std::string rate_text(double bytes_per_second);

// "1.47 MB", "369 KB", "15.9 GB": a size in the decimal units a drive's
// label uses, three figures at most.
std::string size_text(std::uint64_t bytes);

// " 42%": the whole percent of `total` done, never more than is done;
// "100%" of nothing.
std::string percent_text(std::uint64_t done, std::uint64_t total);

}  // namespace torvek
