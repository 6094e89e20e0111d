// Where a read's map may be written: never over or onto a disk that is
// read, and never under a name the output files take in a target folder.
#pragma once

#include <span>
#include <string>

#include "platform/disk/drive_map.h"

namespace torvek {

// The report name that means standard output (the dump form only).
inline constexpr const char* standard_output_report = "-";

// "" when a report may be written at `report`, else the reason, one line:
// also when `report` exists and is anything but a regular file.
// `drives` are the drives of the read, whatever their letters.
std::string report_place_problem(const std::string& report, std::span<const Drive> drives);

}  // namespace torvek
