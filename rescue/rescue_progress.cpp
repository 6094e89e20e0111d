/*
 * Turns a rescue's map and run figures into texts and a row of cells, keeping no state between
 * calls: byte counts are taken from the map anew each time. rescue_line gathers the phase, goal,
 * rate and time-left texts as ranked fields and leaves the fitting to fitted_line. disk_picture
 * goes from block statuses to badness ranks, keeps the worst rank per cell, and turns the ranks
 * back into cell kinds.
 */
#include "rescue/rescue_progress.h"

#include <algorithm>
#include <cstdio>

#include "platform/base/figure_texts.h"
#include "rescue/fitted_line.h"

namespace torvek {

namespace {

// Less than this is too short a time to tell a rate from.
constexpr double min_seconds_for_rate = 0.5;
// A time left from the first seconds would jump about: the first reads
// of a disk are often its fastest or its slowest.
constexpr double min_seconds_for_time_left = 5;
constexpr std::uint64_t sector_bytes = 512;

std::string counted(std::uint64_t n, const char* one, const char* many) {
  return grouped(n) + " " + (n == 1 ? one : many);
}

// How far from rescued a status is: a cell shows its worst.
int badness(BlockStatus s) {
  // These ranks index by_badness in disk_picture, so the two orders must change together.
  switch (s) {
    case BlockStatus::finished: return 0;
    case BlockStatus::non_tried: return 1;
    case BlockStatus::non_trimmed: return 2;
    case BlockStatus::non_scraped: return 3;
    case BlockStatus::bad_sector: return 4;
  }
  return 0;
}

CellKind kind_of(BlockStatus s) {
  switch (s) {
    case BlockStatus::finished: return CellKind::finished;
    case BlockStatus::non_tried: return CellKind::non_tried;
    case BlockStatus::non_trimmed: return CellKind::non_trimmed;
    case BlockStatus::non_scraped: return CellKind::non_scraped;
    case BlockStatus::bad_sector: return CellKind::bad;
  }
  return CellKind::finished;
}

// A failed stretch counts whole, with sectors that trimming or scraping may still rescue, so this
// figure can shrink as the rescue goes on.
std::uint64_t bad_bytes(const RescueMap& map, const Domain& d) {
  return bytes_of(map, BlockStatus::non_trimmed, d.begin, d.end) +
         bytes_of(map, BlockStatus::non_scraped, d.begin, d.end) +
         bytes_of(map, BlockStatus::bad_sector, d.begin, d.end);
}

}  // namespace

std::string phase_text(const RescueMap& map) {
  const std::string pass = std::to_string(map.pass);
  switch (map.phase) {
    case RescuePhase::copying:
      return "copying, pass " + pass + (map.pass == 2 ? " (backwards)" : " (forwards)");
    case RescuePhase::trimming: return "trimming";
    case RescuePhase::scraping: return "scraping";
    case RescuePhase::retrying:
      // Retry passes alternate, so pass 4 is backwards as well; of the copying passes only the
      // second is.
      return "retrying, pass " + pass + (map.pass % 2 == 0 ? " (backwards)" : " (forwards)");
    case RescuePhase::finished: return "finished";
  }
  return "";
}

std::string rescue_summary(const RescueMap& map, const Domain& d) {
  return rescue_summary(map, std::vector<Block>{{d.begin, d.end - d.begin}});
}

std::string rescue_summary(const RescueMap& map, const std::vector<Block>& parts) {
  std::uint64_t total = 0, finished = 0, bad = 0, left = 0;
  for (const Block& part : parts) {
    const Domain d{part.pos, part.end()};
    total += part.size;
    finished += bytes_of(map, BlockStatus::finished, d.begin, d.end);
    bad += bad_bytes(map, d);
    left += bytes_of(map, BlockStatus::non_tried, d.begin, d.end);
  }
  std::string text = "rescued " + grouped(finished) + " of " + counted(total, "byte", "bytes") + ", " +
                     counted(bad_areas(map), "bad area", "bad areas") + " (" + counted(bad, "byte", "bytes") + ")";
  if (left > 0) text += ", " + counted(left, "byte", "bytes") + " not tried";
  return text;
}

std::string rescue_rate(const RescueProgress& p) {
  // Returning here also keeps a run time of zero out of the division below.
  if (p.seconds < min_seconds_for_rate) return "";
  char text[32];
  // Decimal megabytes: 20,000,000 bytes in 8 seconds give "2.5 MB/s", and from 10 up the decimal
  // is dropped.
  const double rate = static_cast<double>(p.rescued_this_run) / p.seconds / 1e6;
  std::snprintf(text, sizeof text, rate < 10 ? "%.1f MB/s" : "%.0f MB/s", rate);
  return text;
}

std::string rescue_time_left(const RescueProgress& p) {
  // With nothing rescued yet the rate would be zero and the division below would have no finite
  // answer.
  if (p.map->phase != RescuePhase::copying || p.seconds < min_seconds_for_time_left || p.rescued_this_run == 0)
    return "";
  const double rate = static_cast<double>(p.rescued_this_run) / p.seconds;
  // Only bytes never tried count, those jumped over included; failed stretches do not. 650 MB left
  // at 10 MB/s is 65 seconds, "1:05 left".
  const std::uint64_t left = bytes_of(*p.map, BlockStatus::non_tried, p.domain.begin, p.domain.end);
  return duration(static_cast<double>(left) / rate) + " left";
}

std::string goal_text(const RescueProgress& p) {
  if (p.goal.empty() || p.goal_parts == nullptr) return "";
  std::uint64_t total = 0, done = 0;
  for (const Block& b : *p.goal_parts) {
    total += b.size;
    done += bytes_of(*p.map, BlockStatus::finished, b.pos, b.end());
  }
  // The used space is the one a person counts in bytes: their files.
  const std::string of = p.goal == "used space" ? " of " + size_text(total) : "";
  std::string percent = percent_text(done, total);
  percent.erase(0, percent.find_first_not_of(' '));  // padded for the line's own column
  return p.goal + " " + percent + of;
}

std::string rescue_line(const RescueProgress& p, std::size_t width) {
  const RescueMap& map = *p.map;
  const std::uint64_t total = p.domain.end - p.domain.begin;
  const std::uint64_t done = bytes_of(map, BlockStatus::finished, p.domain.begin, p.domain.end);
  const std::string phase = phase_text(map);
  // Shorter forms are cut from the long one: "copying, pass 1 (forwards)" gives "copying, pass 1",
  // then "copying" at the comma. Where the mark is not found, substr keeps the whole text, so
  // "trimming" has three equal forms.
  const std::string pass = phase.substr(0, phase.find(" ("));
  const std::string bad = grouped(bad_areas(map));
  const auto field = [](std::string text, int rank) {
    // An empty text becomes a field without any form, not one with an empty form, so a missing
    // goal or rate has nothing to offer the line.
    return LineField{text.empty() ? std::vector<std::string>{} : std::vector<std::string>{text}, rank};
  };
  // Ranks: what a person watching a dying disk needs longest.
  std::vector<LineField> fields = {
      field(percent_text(done, total), 7),
      field(goal_text(p), 6),
      {{phase, pass, pass.substr(0, pass.find(','))}, 3},
      {{grouped(done) + " B rescued", size_text(done) + " rescued", size_text(done)}, 6},
      {{counted(bad_areas(map), "bad area", "bad areas"), bad + " bad"}, 5},
      field(rescue_rate(p), 2),
      field(rescue_time_left(p), 4),
      field(duration(p.since_good_read) + " since a good read", 1),
  };
  return fitted_line(fields, width);
}

std::string bad_area_places(const RescueMap& map, const std::vector<Block>& parts, std::size_t most) {
  const auto failed = [](BlockStatus s) { return s != BlockStatus::finished && s != BlockStatus::non_tried; };
  std::vector<Block> areas;
  for (const Block& part : parts)
    for (const MapBlock& b : map.blocks) {
      const std::uint64_t from = std::max(b.block.pos, part.pos), to = std::min(b.block.end(), part.end());
      if (from >= to || !failed(b.status)) continue;
      // Touching stretches join even when their statuses differ: a bad sector 600 followed by
      // 601-649 not scraped is told as 600-649. This looks only at the last area, so it needs the
      // blocks and parts in order.
      if (!areas.empty() && areas.back().end() == from)
        areas.back().size += to - from;
      else
        areas.push_back({from, to - from});
    }
  if (areas.empty()) return "";
  const bool one_sector = areas.size() == 1 && areas[0].size <= sector_bytes;
  std::string text = areas.size() == 1 ? (one_sector ? "the bad area at sector" : "the bad area at sectors")
                                       : "bad areas at sectors";
  for (std::size_t i = 0; i < areas.size() && i < most; ++i) {
    // The end is exclusive, hence the - 1: bytes 307,200 to 332,800 are sectors 600-649, not 650.
    // An area within one sector has first equal to last and is written as a single number.
    const std::uint64_t first = areas[i].pos / sector_bytes, last = (areas[i].end() - 1) / sector_bytes;
    text += (i > 0 ? ", " : " ") + std::to_string(first) + (last > first ? "-" + std::to_string(last) : "");
  }
  // Six areas with `most` at 4 name four and end in "and 2 more".
  if (areas.size() > most) text += " and " + std::to_string(areas.size() - most) + " more";
  return text;
}

std::vector<CellKind> disk_picture(const RescueMap& map, const Domain& d, std::size_t cells) {
  std::vector<int> worst(cells, -1);
  const std::uint64_t total = d.end - d.begin;
  // This must come before cell_of is used: it divides by total, and cells - 1 would wrap round for
  // no cells.
  if (total == 0 || cells == 0) return std::vector<CellKind>(cells, CellKind::finished);
  // The cell of byte b: (b - begin) * cells / total, in long double so
  // that nothing overflows for any size.
  const auto cell_of = [&](std::uint64_t b) {
    // With 1000 bytes in 10 cells, byte 250 falls in cell 2 and byte 999 in cell 9. The min keeps
    // the index in the row should rounding reach `cells`.
    return std::min(cells - 1, static_cast<std::size_t>(static_cast<long double>(b - d.begin) * cells / total));
  };
  for (const MapBlock& b : map.blocks) {
    const std::uint64_t from = std::max(b.block.pos, d.begin), to = std::min(b.block.end(), d.end);
    if (from >= to) continue;
    // The last byte inside the block is used, so in that example a block of bytes 100 to 200 marks
    // cell 1 and not cell 2. A block smaller than a cell still marks the one it lies in.
    for (std::size_t c = cell_of(from), last = cell_of(to - 1); c <= last; ++c)
      worst[c] = std::max(worst[c], badness(b.status));
  }
  std::vector<CellKind> picture(cells, CellKind::finished);
  const BlockStatus by_badness[] = {BlockStatus::finished, BlockStatus::non_tried, BlockStatus::non_trimmed,
                                    BlockStatus::non_scraped, BlockStatus::bad_sector};
  // A cell no block reached is still -1, and the max shows it as finished instead of indexing
  // before the array. It happens with more cells than bytes: 4 bytes in 10 cells reach only up to
  // cell 7.
  for (std::size_t c = 0; c < cells; ++c) picture[c] = kind_of(by_badness[std::max(worst[c], 0)]);
  // Set last, so the position covers whatever status its cell had; a finished map, or a position
  // outside the domain, shows none.
  if (map.phase != RescuePhase::finished && map.current_pos >= d.begin && map.current_pos < d.end)
    picture[cell_of(map.current_pos)] = CellKind::current;
  return picture;
}

}  // namespace torvek
