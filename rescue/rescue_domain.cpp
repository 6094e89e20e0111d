/*
 * Cuts each finished block of the domain map to the range: finished 0-100 within 50-80 gives
 * 50-80, and an empty overlap is dropped.
 */
#include "rescue/rescue_domain.h"

#include <algorithm>

namespace torvek {

std::vector<Block> domain_parts(const RescueMap& domain, const Domain& within) {
  std::vector<Block> parts;
  for (const MapBlock& b : domain.blocks) {
    if (b.status != BlockStatus::finished) continue;
    const std::uint64_t pos = std::max(b.block.pos, within.begin);
    const std::uint64_t end = std::min(b.block.end(), within.end);
    if (pos < end) parts.push_back({pos, end - pos});
  }
  return parts;
}

}  // namespace torvek
