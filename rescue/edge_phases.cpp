// Trimming, scraping and retrying: the phases that read sector by sector.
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

void begin_phase(RescueMap& map, RescuePhase phase, int pass) {
  map.phase = phase;
  map.pass = pass;
}

}  // namespace

PhaseEnd trim_phase(RescueReader& reader, const Domain& domain) {
  RescueMap& map = reader.map();
  begin_phase(map, RescuePhase::trimming, 1);
  std::uint64_t pos = domain.begin;
  while (const std::optional<Block> stretch = next_of(map, BlockStatus::non_trimmed, pos, domain.end)) {
    const EdgeRead lead = read_forwards_until_bad(reader, *stretch);
    if (lead.end == PhaseEnd::stopped) return PhaseEnd::stopped;
    pos = stretch->end();
    if (lead.at >= stretch->end()) continue;
    // The failed unit is bad now; trim the far side back to it.
    const std::uint64_t inner = reader.unit_after(lead.at, stretch->end()).end();
    const EdgeRead trail = read_backwards_until_bad(reader, {inner, stretch->end() - inner});
    if (trail.end == PhaseEnd::stopped) return PhaseEnd::stopped;
    if (trail.at > inner) set_status(map, {inner, trail.at - inner}, BlockStatus::non_scraped);
  }
  return PhaseEnd::done;
}

PhaseEnd scrape_phase(RescueReader& reader, const Domain& domain) {
  RescueMap& map = reader.map();
  begin_phase(map, RescuePhase::scraping, 1);
  std::uint64_t pos = domain.begin;
  while (const std::optional<Block> stretch = next_of(map, BlockStatus::non_scraped, pos, domain.end)) {
    if (read_each_unit(reader, *stretch, true) == PhaseEnd::stopped) return PhaseEnd::stopped;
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
