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
  // Bytes per read where the disk reads well: large reads are what make a
  // copy of the healthy areas fast.
  std::uint64_t cluster = 1024 * 1024;
  // Bytes per read at the start and after a failure; reads double once the
  // disk has read well for 4 x `calm_bytes` in a row, again at 16 x, and
  // so on up to `cluster`. The stretch a failed read leaves to be trimmed
  // sector by sector is so no larger near damage than this, and grows
  // only as the damage shows itself rare (a trim costs a sector's read for
  // each of its sectors).
  std::uint64_t damaged_cluster = 64 * 1024;
  std::uint64_t calm_bytes = 4 * 1024 * 1024;
  // After a failed or slow read the copy jumps this far ahead, twice as far
  // after each further one, and comes back for what it jumped over later.
  std::uint64_t first_skip = 64 * 1024;
  std::uint64_t largest_skip = 0;  // 0: a hundredth of the domain, at most 1 GiB
  // Reads are slow when their rate over a window of `rate_window_seconds`
  // of reading is below a `slow_factor`th of the rate the disk has shown
  // in fast reads (once it has shown one over `rate_sample_bytes`; before,
  // a read is slow when it took over `slow_read_seconds`).
  double slow_factor = 10;
  double rate_window_seconds = 0.02;
  std::uint64_t rate_sample_bytes = 4 * 1024 * 1024;
  double slow_read_seconds = 1.0;
};

// Pass 1 forwards and pass 2 backwards skip past failed and slow reads;
// pass 3 forwards reads all that is still not tried. Failed reads leave
// their stretches not trimmed. A map whose status line says copying
// resumes at its pass and position.
PhaseEnd copy_phase(RescueReader& reader, const Domain& domain, const CopySettings& settings);

// Each stretch not trimmed, from its leading edge forwards and from its
// trailing edge backwards until a sector fails; what lies between the two
// bad sectors is left not scraped. With `apart`, where the copy's separate
// failures left stretches side by side each is trimmed on its own, so that
// the good sectors between two lone bad ones are read without scraping (a
// leading edge right after a bad sector is not read again, and where the
// damage goes on across the meeting the rest is trimmed as one); without
// it the scrape reads them anyway.
PhaseEnd trim_phase(RescueReader& reader, const Domain& domain, bool apart = false);

// Every sector not scraped, forwards; a failure is a bad sector. Where
// sectors keep failing one after another (the inside of a large bad area)
// the reads grow, a failed one bad as a whole, and fall back to single
// sectors at the first good read.
PhaseEnd scrape_phase(RescueReader& reader, const Domain& domain);

// `passes` passes over the bad sectors, forwards then backwards in turn.
// A map whose status line says retrying resumes at its pass.
PhaseEnd retry_phase(RescueReader& reader, const Domain& domain, int passes);

}  // namespace torvek
