// A whole rescue: the phases in their order over one map, as the command
// line asks for them.
#pragma once

#include "rescue/phases.h"

namespace torvek {

struct RescueSettings {
  Domain domain;
  bool scrape = true;   // --no-scrape leaves it out
  int retries = 0;      // passes over the bad sectors
  CopySettings copy{};
};

// Runs copying, trimming, scraping (unless left out) and the retry
// passes. On `done` the map's status line says finished.
PhaseEnd run_rescue(RescueReader& reader, const RescueSettings& settings);

}  // namespace torvek
