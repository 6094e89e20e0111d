/*
 * Takes the phases through the whole domain, or through one listed part after another, on the
 * reader's single map, and returns at the first stop.
 */
#include "rescue/rescue_run.h"

namespace torvek {

namespace {

PhaseEnd run_phases(RescueReader& reader, const RescueSettings& s, const Domain& domain) {
  if (copy_phase(reader, domain, s.copy) == PhaseEnd::stopped) return PhaseEnd::stopped;
  // The last argument tells trimming whether scraping is left out of this run.
  if (trim_phase(reader, domain, !s.scrape) == PhaseEnd::stopped) return PhaseEnd::stopped;
  if (s.scrape && scrape_phase(reader, domain) == PhaseEnd::stopped) return PhaseEnd::stopped;
  if (s.retries > 0 && retry_phase(reader, domain, s.retries) == PhaseEnd::stopped) return PhaseEnd::stopped;
  return PhaseEnd::done;
}

}  // namespace

PhaseEnd run_rescue(RescueReader& reader, const RescueSettings& s) {
  RescueMap& map = reader.map();
  if (!s.parts) {
    if (run_phases(reader, s, s.domain) == PhaseEnd::stopped) return PhaseEnd::stopped;
  } else {
    for (const Block& part : *s.parts)
      if (run_phases(reader, s, Domain{part.pos, part.end()}) == PhaseEnd::stopped) return PhaseEnd::stopped;
  }
  // Reached only when nothing stopped; a stopped run leaves phase and pass as they stand.
  map.phase = RescuePhase::finished;
  map.pass = 1;
  return PhaseEnd::done;
}

}  // namespace torvek
