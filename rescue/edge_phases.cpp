// Trimming, scraping and retrying: the phases that read sector by sector.
#include <iterator>
#include <set>

#include "rescue/phases.h"

namespace torvek {

namespace {

// Reads single units forwards from `from` through `stretch` until one
// fails; returns where the failed unit starts, or the stretch's end.
struct EdgeRead {
  PhaseEnd end;
  std::uint64_t at;  // the failed unit's start (forwards) or end (backwards); the far edge when none failed
};

EdgeRead read_forwards_until_bad(RescueReader& reader, Block stretch) {
  RescueMap& map = reader.map();
  std::uint64_t pos = stretch.pos;
  while (pos < stretch.end()) {
    if (!reader.go_on()) return {PhaseEnd::stopped, pos};
    const Block unit = reader.unit_after(pos, stretch.end());
    map.current_pos = unit.pos;
    const ReadResult result = reader.read(unit, BlockStatus::bad_sector);
    if (result.stopped()) return {PhaseEnd::stopped, pos};
    if (result.failed()) return {PhaseEnd::done, unit.pos + result.good};
    pos = unit.end();
  }
  return {PhaseEnd::done, stretch.end()};
}

EdgeRead read_backwards_until_bad(RescueReader& reader, Block stretch) {
  RescueMap& map = reader.map();
  std::uint64_t end = stretch.end();
  while (end > stretch.pos) {
    if (!reader.go_on()) return {PhaseEnd::stopped, end};
    const Block unit = reader.unit_before(end, stretch.pos);
    map.current_pos = unit.end();
    const ReadResult result = reader.read(unit, BlockStatus::bad_sector);
    if (result.stopped()) return {PhaseEnd::stopped, end};
    if (result.failed()) return {PhaseEnd::done, unit.pos};
    end = unit.pos;
  }
  return {PhaseEnd::done, stretch.pos};
}

// Each unit of `stretch` read once, in the order asked; failures bad.
PhaseEnd read_each_unit(RescueReader& reader, Block stretch, bool forwards) {
  RescueMap& map = reader.map();
  std::uint64_t pos = stretch.pos, end = stretch.end();
  while (pos < end) {
    if (!reader.go_on()) return PhaseEnd::stopped;
    const Block unit = forwards ? reader.unit_after(pos, end) : reader.unit_before(end, pos);
    map.current_pos = forwards ? unit.pos : unit.end();
    if (reader.read(unit, BlockStatus::bad_sector).stopped()) return PhaseEnd::stopped;
    if (forwards)
      pos = unit.end();
    else
      end = unit.pos;
  }
  return PhaseEnd::done;
}

// Single sectors failing in a row this often mean the inside of a large bad
// area: reads then double, up to `largest_failing_read` units, and a failed
// one is bad as a whole.
constexpr int failures_before_growing = 8;
constexpr std::uint64_t largest_failing_read = 128;

struct ScrapeRun {
  int failed_in_row = 0;
  std::uint64_t units = 1;
};

PhaseEnd scrape_stretch(RescueReader& reader, Block stretch, ScrapeRun& run) {
  RescueMap& map = reader.map();
  std::uint64_t pos = stretch.pos;
  while (pos < stretch.end()) {
    if (!reader.go_on()) return PhaseEnd::stopped;
    const std::uint64_t limit = std::min(stretch.end(), pos + run.units * reader.unit());
    Block read = reader.unit_after(pos, stretch.end());
    if (limit > read.end()) read.size = std::max(read.end(), limit / reader.unit() * reader.unit()) - pos;
    map.current_pos = read.pos;
    const ReadResult result = reader.read(read, BlockStatus::bad_sector);
    if (result.stopped()) return PhaseEnd::stopped;
    if (result.failed()) {
      if (++run.failed_in_row >= failures_before_growing) run.units = std::min(largest_failing_read, run.units * 2);
    } else {
      run = {};
    }
    pos = read.end();
  }
  return PhaseEnd::done;
}

void begin_phase(RescueMap& map, RescuePhase phase, int pass) {
  map.phase = phase;
  map.pass = pass;
}

}  // namespace

PhaseEnd trim_phase(RescueReader& reader, const Domain& domain, bool apart) {
  RescueMap& map = reader.map();
  begin_phase(map, RescuePhase::trimming, 1);
  const std::set<std::uint64_t> none;
  const std::set<std::uint64_t>& cuts = apart ? reader.failure_cuts() : none;
  std::uint64_t pos = domain.begin;
  while (const std::optional<Block> found = next_of(map, BlockStatus::non_trimmed, pos, domain.end)) {
    // Up to the place where another failure's stretch begins, where two
    // failures met. Where more met, the stretch is most likely one bad area
    // crossed from both sides, and each meeting would cost a failed read to
    // tell: it is trimmed as one.
    const auto cut = cuts.upper_bound(found->pos);
    const bool one_meeting = cut != cuts.end() && *cut < found->end() &&
                             (std::next(cut) == cuts.end() || *std::next(cut) >= found->end());
    std::uint64_t end = one_meeting ? *cut : found->end();
    const Block piece{found->pos, end - found->pos};
    pos = end;
    // A bad sector just before it: the damage goes on into this stretch,
    // whose leading edge would only fail again.
    std::uint64_t inner = piece.pos;
    if (piece.pos == 0 || status_at(map, piece.pos - 1) != BlockStatus::bad_sector) {
      const EdgeRead lead = read_forwards_until_bad(reader, piece);
      if (lead.end == PhaseEnd::stopped) return PhaseEnd::stopped;
      if (lead.at >= piece.end()) continue;
      // The failed unit is bad now; trim the far side back to it.
      inner = reader.unit_after(lead.at, piece.end()).end();
    }
    if (inner >= piece.end()) continue;
    EdgeRead trail = read_backwards_until_bad(reader, {inner, piece.end() - inner});
    if (trail.end == PhaseEnd::stopped) return PhaseEnd::stopped;
    if (trail.at + reader.unit() >= piece.end() && piece.end() < found->end()) {
      // Its last sector failed: the damage goes on past the cut, and what
      // follows in the stretch is one with it, trimmed from its far end.
      set_status(map, {inner, trail.at - inner}, BlockStatus::non_scraped);
      inner = piece.end();
      end = found->end();
      trail = read_backwards_until_bad(reader, {inner, end - inner});
      if (trail.end == PhaseEnd::stopped) return PhaseEnd::stopped;
      pos = end;
    }
    if (trail.at > inner) set_status(map, {inner, trail.at - inner}, BlockStatus::non_scraped);
  }
  return PhaseEnd::done;
}

PhaseEnd scrape_phase(RescueReader& reader, const Domain& domain) {
  RescueMap& map = reader.map();
  begin_phase(map, RescuePhase::scraping, 1);
  std::uint64_t pos = domain.begin;
  ScrapeRun run;
  while (const std::optional<Block> stretch = next_of(map, BlockStatus::non_scraped, pos, domain.end)) {
    // A stretch right after a bad sector goes on with the run of failures.
    if (stretch->pos == 0 || status_at(map, stretch->pos - 1) != BlockStatus::bad_sector) run = {};
    if (scrape_stretch(reader, *stretch, run) == PhaseEnd::stopped) return PhaseEnd::stopped;
    pos = stretch->end();
  }
  return PhaseEnd::done;
}

PhaseEnd retry_phase(RescueReader& reader, const Domain& domain, int passes) {
  RescueMap& map = reader.map();
  const int first = map.phase == RescuePhase::retrying ? map.pass : 1;
  for (int pass = first; pass <= passes; ++pass) {
    begin_phase(map, RescuePhase::retrying, pass);
    const bool forwards = pass % 2 == 1;
    // The bad stretches as they are at the start of the pass: a sector
    // read well in it must not move the pass's place.
    std::vector<Block> stretches;
    for (std::uint64_t pos = domain.begin;;) {
      const std::optional<Block> s = next_of(map, BlockStatus::bad_sector, pos, domain.end);
      if (!s) break;
      stretches.push_back(*s);
      pos = s->end();
    }
    if (!forwards) std::reverse(stretches.begin(), stretches.end());
    for (const Block& s : stretches)
      if (read_each_unit(reader, s, forwards) == PhaseEnd::stopped) return PhaseEnd::stopped;
  }
  return PhaseEnd::done;
}

}  // namespace torvek
