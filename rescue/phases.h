// The four phases of a rescue, each a function over the map and the read
// path: copying reads what was never tried in large reads and leaves the
// hard parts for later; trimming reads the edges of each failed stretch
// sector by sector; scraping reads what is left of them sector by sector;
// retrying reads the bad sectors again. Each reads only what the map says
// is left for it, so a stopped rescue resumes from the map alone.
#pragma once

#include <cstdint>

#include "rescue/rescue_read.h"

namespace torvek {

enum class PhaseEnd { done, stopped };

struct CopySettings {
  std::uint64_t cluster = 1024 * 1024;  // bytes per read
  // After a failed or slow read the copy jumps this far ahead, twice as far
  // after each further one, and comes back for what it jumped over later.
  std::uint64_t first_skip = 64 * 1024;
  std::uint64_t largest_skip = 0;  // 0: a hundredth of the domain, at most 1 GiB
  // A good read slower than this is the sign of a struggling area.
  double slow_read_seconds = 1.0;
};

// Pass 1 forwards and pass 2 backwards skip past failed and slow reads;
// pass 3 forwards reads all that is still not tried. Failed reads leave
// their stretches not trimmed. A map whose status line says copying
// resumes at its pass and position.
PhaseEnd copy_phase(RescueReader& reader, const Domain& domain, const CopySettings& settings);

// Each stretch not trimmed, from its leading edge forwards and from its
// trailing edge backwards until a sector fails; what lies between the two
// bad sectors is left not scraped.
PhaseEnd trim_phase(RescueReader& reader, const Domain& domain);

// Every sector not scraped, forwards; a failure is a bad sector.
PhaseEnd scrape_phase(RescueReader& reader, const Domain& domain);

// `passes` passes over the bad sectors, forwards then backwards in turn.
// A map whose status line says retrying resumes at its pass.
PhaseEnd retry_phase(RescueReader& reader, const Domain& domain, int passes);

}  // namespace torvek
