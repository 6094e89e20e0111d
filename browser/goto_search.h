// The go-to-sector prompt (F5) and the phrase search (F7) of the sector
// selection screen.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/console/console.h"
#include "platform/disk/sector_device.h"

namespace torvek {

// `sector` changes only when a number no greater than `upper` is accepted;
// it may come back negative, which the sector view refuses. The field is
// as wide as `upper` needs, and 5 digits at least.
void goto_sector_prompt(Console& console, std::int64_t& sector, std::int64_t upper);

// `sector` changes only when a later sector up to `upper` holds the phrase.
// A sector that cannot be read is searched as the fill the view shows
// for it, never as the bytes behind it.
void phrase_search(Console& console, SectorDevice& device, std::int64_t& sector, std::int64_t upper);

}  // namespace torvek
