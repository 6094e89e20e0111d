#include "dump/progress_texts.h"

#include <cstdio>
#include <vector>

#include "platform/disk/disks.h"

namespace torvek {

namespace {

constexpr std::size_t bar_cells = 40;
constexpr char bar_done = '\xDB';  // full block
constexpr char bar_left = '\xB0';  // light shade
// Less than this is too short a time to tell a rate from.
constexpr double min_seconds_for_rate = 0.5;

std::string counted(std::uint64_t n, const char* one, const char* many) {
  return grouped(n) + " " + (n == 1 ? one : many);
}

// Forms are tried in order, so they must be listed from fullest to shortest. The list may not be
// empty, as the last form is the one cut when none fits.
std::string first_that_fits(const std::vector<std::string>& forms, std::size_t width) {
  for (const std::string& f : forms)
    if (f.size() <= width) return f;
  return forms.back().substr(0, width);
}

}  // namespace

std::string progress_figures(std::uint64_t done, std::uint64_t total, double seconds) {
  std::string figures = percent_text(done, total);
  // A done count of zero would make the rate zero and the time left a division by it.
  if (seconds >= min_seconds_for_rate && done > 0) {
    // The average since the start: 1000 of 5000 sectors in 2 seconds is 500 a second, so the other
    // 4000 need "0:08 left".
    const double sectors_per_second = static_cast<double>(done) / seconds;
    figures += "  " + rate_text(sectors_per_second * sector_size);
    figures += "  " + duration(static_cast<double>(total - done) / sectors_per_second) + " left";
  }
  return figures;
}

// The range must not be empty, as its length is the divisor. For sectors 0 to 99 with 25 next, 25
// of 100 are done and 10 of the 40 cells are filled. `next` may be at most one past `last`, or the
// count of unfilled cells would wrap around.
std::string progress_line(const DumpState& state, double seconds, std::size_t width) {
  const std::uint64_t total = state.last - state.first + 1;
  const std::uint64_t done = state.next - state.first;
  const auto share = static_cast<long double>(done) / static_cast<long double>(total);
  const auto filled = static_cast<std::size_t>(share * bar_cells);
  std::string line(filled, bar_done);
  line.append(bar_cells - filled, bar_left);
  line += "  " + progress_figures(done, total, seconds);
  return line.substr(0, width);
}

std::string summary_line(const DumpState& state, std::size_t width) {
  const ReadTotals& c = state.counts;
  const std::string files = counted(static_cast<std::uint64_t>(c.files), "file", "files") + ", " +
                            grouped(c.bytes) + (c.bytes == 1 ? " byte" : " bytes");
  // Only a text-only read skips sectors as no text.
  const std::string not_text = c.not_text == 0 ? "" : ", " + grouped(c.not_text) + " not text";
  const std::string fates = grouped(c.kept) + " kept, " + grouped(c.empty) + " empty, " +
                            grouped(c.unreadable) + " unreadable" + not_text;
  if (state.first > state.last) {
    const std::string range = std::to_string(state.first) + " to " + std::to_string(state.last);
    return first_that_fits({"nothing read, the range " + range + " is empty: " + files,
                            "nothing read, the range is empty: " + files, "the range is empty"},
                           width);
  }
  std::string at = " at sector " + std::to_string(state.next) + " of " + std::to_string(state.last);
  if (state.end == ReadEnd::target_full) {
    const std::string stop = "stopped" + at + ": target full";
    return first_that_fits({stop + "; " + files, stop}, width);
  }
  const std::string sectors = counted(c.kept, "sector", "sectors") + " kept, " + grouped(c.empty) + " empty, " +
                              grouped(c.unreadable) + " unreadable" + not_text;
  if (state.end == ReadEnd::completed)
    return first_that_fits({sectors + ": " + files, fates + ": " + files, fates}, width);
  // A read that did not reach its end says so first, whatever is cut, and
  // where, in the words of its report's end.
  const std::string ended = state.end == ReadEnd::failed ? "failed" : "cancelled";
  const std::string where = state.next > state.first ? " after sector " + std::to_string(state.next - 1)
                                                     : " before sector " + std::to_string(state.first);
  at = where + " of " + std::to_string(state.last);
  return first_that_fits({ended + at + "; " + sectors + ": " + files, ended + at + "; " + fates + ": " + files,
                          ended + at + "; " + fates, ended + "; " + fates + ": " + files, ended + "; " + fates,
                          ended + at, ended},
                         width);
}

}  // namespace torvek
