// A rescue in goals: stretches of the source that matter more than the
// rest (a file system's metadata, the space its files use), each goal
// taken through every phase before the next begins, so that what matters
// most is as whole as the disk allows before anything else is read.
#pragma once

#include <vector>

#include "rescue/rescue_run.h"

namespace torvek {

// Copies every stretch of `parts` (sorted, apart), then trims, scrapes
// and retries them, each phase over all of them before the next: a bad
// area in one file is not scraped before the other files are copied. The
// map's status line then says where in the goal the rescue is, so a stop
// resumes there: the copy goes on where the map's position lies in a
// stretch, and begins afresh at a stretch it does not lie in.
PhaseEnd run_goal(RescueReader& reader, const RescueSettings& settings, const std::vector<Block>& parts);

// The stretches of `parts` that none of `taken` (sorted, apart) covers.
std::vector<Block> blocks_without(const std::vector<Block>& parts, const std::vector<Block>& taken);

// The stretches both `a` and `b` (each sorted, apart) cover.
std::vector<Block> blocks_within(const std::vector<Block>& a, const std::vector<Block>& b);

}  // namespace torvek
