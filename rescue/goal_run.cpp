/*
 * Takes one list of stretches through copying, trimming, scraping and retrying, passing over a
 * stretch that holds no block of the status a phase works on. The phase, pass and position in the
 * reader's map are the shared state: copying and retrying set them before they start, unless the
 * map already points into the stretch. A stop in a phase goes straight up to the caller, and no
 * later phase runs. The two block functions at the end do interval arithmetic on sorted lists and
 * touch no map.
 */
#include "rescue/goal_run.h"

#include <algorithm>

namespace torvek {

namespace {

bool holds(const RescueMap& map, BlockStatus status, const Block& part) {
  return next_of(map, status, part.pos, part.end()).has_value();
}

Domain domain_of(const Block& part) { return {part.pos, part.end()}; }

// The end counts as inside, since a pass that reads backwards sets the position to the end of the
// unit it is about to read: for the last unit, that is the end of the stretch.
bool inside(std::uint64_t pos, const Block& part) { return pos >= part.pos && pos <= part.end(); }

PhaseEnd copy_goal(RescueReader& reader, const RescueSettings& s, const std::vector<Block>& parts) {
  RescueMap& map = reader.map();
  for (const Block& part : parts) {
    if (!holds(map, BlockStatus::non_tried, part)) continue;
    // A copy the map shows stopped in this stretch goes on where it was;
    // in any other, the copy's passes begin again from the first.
    if (map.phase != RescuePhase::copying || !inside(map.current_pos, part)) {
      map.phase = RescuePhase::copying;
      map.pass = 1;
      map.current_pos = part.pos;
    }
    if (copy_phase(reader, domain_of(part), s.copy) == PhaseEnd::stopped) return PhaseEnd::stopped;
  }
  return PhaseEnd::done;
}

PhaseEnd retry_goal(RescueReader& reader, const RescueSettings& s, const std::vector<Block>& parts) {
  RescueMap& map = reader.map();
  for (const Block& part : parts) {
    if (!holds(map, BlockStatus::bad_sector, part)) continue;
    // retry_phase takes its first pass from the map while the phase is retrying, so a resumed
    // stretch keeps its pass and another one must be set to 1 here.
    if (map.phase != RescuePhase::retrying || !inside(map.current_pos, part)) {
      map.phase = RescuePhase::retrying;
      map.pass = 1;
      map.current_pos = part.pos;
    }
    if (retry_phase(reader, domain_of(part), s.retries) == PhaseEnd::stopped) return PhaseEnd::stopped;
    // The next stretch's retries begin at their first pass.
    map.phase = RescuePhase::scraping;
  }
  return PhaseEnd::done;
}

}  // namespace

PhaseEnd run_goal(RescueReader& reader, const RescueSettings& s, const std::vector<Block>& parts) {
  RescueMap& map = reader.map();
  if (copy_goal(reader, s, parts) == PhaseEnd::stopped) return PhaseEnd::stopped;
  // Without scraping, trim_phase is told to split stretches at the reader's failure cuts; with it,
  // each is trimmed whole.
  for (const Block& part : parts)
    if (holds(map, BlockStatus::non_trimmed, part) &&
        trim_phase(reader, domain_of(part), !s.scrape) == PhaseEnd::stopped)
      return PhaseEnd::stopped;
  if (s.scrape)
    for (const Block& part : parts)
      if (holds(map, BlockStatus::non_scraped, part) && scrape_phase(reader, domain_of(part)) == PhaseEnd::stopped)
        return PhaseEnd::stopped;
  if (s.retries > 0 && retry_goal(reader, s, parts) == PhaseEnd::stopped) return PhaseEnd::stopped;
  return PhaseEnd::done;
}

std::vector<Block> blocks_without(const std::vector<Block>& parts, const std::vector<Block>& taken) {
  std::vector<Block> left;
  auto t = taken.begin();
  for (const Block& part : parts) {
    std::uint64_t at = part.pos;
    while (t != taken.end() && t->end() <= at) ++t;
    // A second iterator, because a taken block may reach past this part into the next, so `t` must
    // not move beyond it. With part 0-100 and taken 10-30 and 90-120, 0-10 and 30-90 are left;
    // `at` ends at 120, so no tail is added.
    for (auto u = t; u != taken.end() && u->pos < part.end(); ++u) {
      if (u->pos > at) left.push_back({at, u->pos - at});
      at = std::max(at, u->end());
    }
    if (at < part.end()) left.push_back({at, part.end() - at});
  }
  return left;
}

std::vector<Block> blocks_within(const std::vector<Block>& a, const std::vector<Block>& b) {
  std::vector<Block> both;
  auto j = b.begin();
  for (const Block& x : a) {
    while (j != b.end() && j->end() <= x.pos) ++j;
    // One block of `b` may meet several of `a`: 50-150 against 0-100 and 120-200 gives 50-100 and
    // 120-150.
    for (auto k = j; k != b.end() && k->pos < x.end(); ++k) {
      const std::uint64_t pos = std::max(x.pos, k->pos);
      const std::uint64_t end = std::min(x.end(), k->end());
      if (pos < end) both.push_back({pos, end - pos});
    }
  }
  return both;
}

}  // namespace torvek
