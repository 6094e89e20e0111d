/*
 * Runs the phases in order over the reader's map; a stop in one returns at once, skips the later
 * ones and leaves the map's phase and pass as that phase left them.
 */
#include "rescue/rescue_run.h"

namespace torvek {

PhaseEnd run_rescue(RescueReader& reader, const RescueSettings& s) {
  RescueMap& map = reader.map();
  if (copy_phase(reader, s.domain, s.copy) == PhaseEnd::stopped) return PhaseEnd::stopped;
  if (trim_phase(reader, s.domain) == PhaseEnd::stopped) return PhaseEnd::stopped;
  if (s.scrape && scrape_phase(reader, s.domain) == PhaseEnd::stopped) return PhaseEnd::stopped;
  if (s.retries > 0 && retry_phase(reader, s.domain, s.retries) == PhaseEnd::stopped) return PhaseEnd::stopped;
  map.phase = RescuePhase::finished;
  map.pass = 1;
  return PhaseEnd::done;
}

}  // namespace torvek
