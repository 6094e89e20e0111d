// The sector selection screen: shows single sectors as text, pages through
// them, jumps to a number, finds a phrase and marks the range to read, all
// through the read drive's device.
#pragma once

#include <string_view>

#include "platform/console/console.h"
#include "platform/console/sector_number.h"
#include "platform/disk/sector_device.h"

namespace torvek {

// Returns the Esc flag: 1 when left with Esc, 0 with F9. `begin` and `end`
// come back as F1 and F3 last set them.
int select_sectors(Console& console, SectorDevice& device, SectorBound& begin, SectorBound& end,
                   std::string_view translate);

}  // namespace torvek
