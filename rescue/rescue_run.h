// A whole rescue: the phases in their order over one map, as the command
// line asks for them.
#pragma once

#include <optional>
#include <vector>

#include "rescue/phases.h"

namespace torvek {

struct RescueSettings {
  Domain domain;
  // The stretches of the domain a domain mapfile leaves to the rescue, in
  // order; none: all of it.
  std::optional<std::vector<Block>> parts{};
  bool scrape = true;   // --no-scrape leaves it out
  int retries = 0;      // passes over the bad sectors
  CopySettings copy{};
};

// Runs copying, trimming, scraping (unless left out) and the retry
// passes, over each part in turn where there are parts: the phases read
// only what the map leaves to them, so a rescue stopped in any part
// resumes from the map alone. On `done` the map's status line says
// finished.
PhaseEnd run_rescue(RescueReader& reader, const RescueSettings& settings);

}  // namespace torvek
