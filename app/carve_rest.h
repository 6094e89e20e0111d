// `torvek recover --carve`: the sectors that no recovered file covers,
// salvaged by the rules of `torvek dump --text --split` into a folder of
// their own, so that no document comes back both named and carved.
#pragma once

#include <string>

#include "app/recovered_files.h"
#include "files/disk_files.h"
#include "platform/disk/sector_device.h"

namespace torvek {

struct CarveEnd {
  std::string summary;  // the dump's summary line
  std::string failure;  // "" when it ran to its end
};

// `folder` is made where it is missing.
CarveEnd carve_uncovered(SectorDevice& device, const DiskFiles& disk, const Recovered& recovered,
                         const std::string& source, const std::string& folder);

}  // namespace torvek
