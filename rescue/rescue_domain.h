// A domain mapfile, as GNU ddrescue takes one with --domain-mapfile: the
// rescue reads only what it marks finished, whatever else it says.
#pragma once

#include <vector>

#include "platform/disk/rescue_map.h"
#include "rescue/rescue_read.h"

namespace torvek {

// The stretches of `within` that `domain` marks finished, in order. A
// domain mapfile of another size than the source is taken as it stands:
// past its end nothing is marked.
std::vector<Block> domain_parts(const RescueMap& domain, const Domain& within);

}  // namespace torvek
