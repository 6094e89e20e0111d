/*
 * Turns the state of a read into single lines of text, one style for progress and one for the
 * final summary, cut to the caller's width. progress_line puts a bar before the figures, which
 * progress_figures assembles from the percentage, rate and remaining time. summary_line chooses
 * its wording by an empty range first, then by how the read ended. The functions work from their
 * arguments alone and draw nothing themselves.
 */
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
constexpr double bytes_per_megabyte = 1e6;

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

// Rounds to the nearest second before splitting, so 59.6 gives "1:00" and never "0:60"; 3725 gives
// "1:02:05". Seconds must not be negative, since the total is unsigned.
std::string duration(double seconds) {
  const auto total = static_cast<std::uint64_t>(seconds + 0.5);
  const std::uint64_t h = total / 3600, m = total / 60 % 60, s = total % 60;
  char text[48];
  if (h > 0)
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(h),
                  static_cast<unsigned long long>(m), static_cast<unsigned long long>(s));
  else
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(m),
                  static_cast<unsigned long long>(s));
  return text;
}

std::string grouped(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits still to come are a multiple of three: 1234567 gets one
    // before the 2 and one before the 5. The test of i keeps 123 from starting with a comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// Decimals shrink as the rate grows: "0.04 MB/s", "3.5 MB/s", "42 MB/s".
std::string rate_text(double bytes_per_second) {
  const double rate = bytes_per_second / bytes_per_megabyte;
  char text[48];
  // A diskette reads at a few hundredths of a megabyte a second.
  std::snprintf(text, sizeof text, rate < 1 ? "%.2f MB/s" : rate < 10 ? "%.1f MB/s" : "%.0f MB/s", rate);
  return text;
}

// Rounds down, so 199 of 200 shows 99% and 100% waits for the last sector; a total of zero counts
// as done. Padding to three digits keeps what follows from shifting.
std::string percent_text(std::uint64_t done, std::uint64_t total) {
  // Done and total can be near 2^64: the product is exact in 128 bits,
  // where a share worked out first would show 53 of 100 as 52%.
  const auto percent = total == 0 ? 100 : static_cast<unsigned>(static_cast<unsigned __int128>(done) * 100 / total);
  char text[8];
  std::snprintf(text, sizeof text, "%3u%%", percent);
  return text;
}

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
  const DumpCounts& c = state.counts;
  const std::string files = counted(static_cast<std::uint64_t>(c.files), "file", "files") + ", " +
                            grouped(c.bytes) + (c.bytes == 1 ? " byte" : " bytes");
  // Only a text-only read skips sectors as no text.
  const std::string not_text = c.not_text == 0 ? "" : ", " + grouped(c.not_text) + " not text";
  const std::string fates = grouped(c.kept) + " kept, " + grouped(c.empty) + " empty, " +
                            grouped(c.unreadable) + " unreadable" + not_text;
  // Tested before the end state, so an empty range is reported as such however the read ended.
  if (state.first > state.last) {
    const std::string range = std::to_string(state.first) + " to " + std::to_string(state.last);
    return first_that_fits({"nothing read, the range " + range + " is empty: " + files,
                            "nothing read, the range is empty: " + files, "the range is empty"},
                           width);
  }
  if (state.end == DumpEnd::target_full) {
    const std::string stop =
        "stopped at sector " + std::to_string(state.next) + " of " + std::to_string(state.last) + ": target full";
    // When space is short the file counts go first; the sector where reading stopped is kept
    // longest.
    return first_that_fits({stop + "; " + files, stop}, width);
  }
  const std::string sectors = counted(c.kept, "sector", "sectors") + " kept, " + grouped(c.empty) + " empty, " +
                              grouped(c.unreadable) + " unreadable" + not_text;
  // Completed and cancelled reads share these forms. The second saves room by dropping the word
  // "sectors", the third by dropping the file counts.
  return first_that_fits({sectors + ": " + files, fates + ": " + files, fates}, width);
}

}  // namespace torvek
