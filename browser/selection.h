// The sector selection screen: shows single sectors as text, pages through
// them, jumps to a number, finds a phrase and marks the range to read, all
// through the read drive's device.
#pragma once

#include <string_view>

#include "browser/sector_owner_line.h"
#include "platform/console/console.h"
#include "platform/console/sector_number.h"
#include "platform/disk/sector_device.h"

namespace torvek {

enum class SelectionEnd {
  read,  // F9: read from `begin` to `end`
  esc,   // back to the setup screen
};

// `begin` and `end` come back as F1 and F3 last set them. With `translate`
// bit 7 is cleared before a sector is shown. `owners`, where given, says
// under the hex view's bytes whose each sector is.
SelectionEnd select_sectors(Console& console, SectorDevice& device, SectorBound& begin, SectorBound& end,
                            bool translate, SectorOwnerLine* owners = nullptr);

}  // namespace torvek
