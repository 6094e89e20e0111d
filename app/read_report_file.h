// The map of a read written to its file, for both forms of the program.
#pragma once

#include <string>

#include "dump/read_report.h"
#include "platform/base/utc_time.h"
#include "platform/base/failure.h"
#include "platform/disk/held_file.h"

namespace torvek {

// What a failure was, for a person: the host's reason where it has one,
// else the error number with a short description.
std::string failure_text(const Failure& failure);

// The folder where the map of a read to be written at `report` keeps its
// runs until then: the report's own folder, which takes files.
std::string map_scratch_folder(const std::string& report);

// Writes the map through the report's held file, its runs streamed from
// the map's scratch file; raises the host's failure with its reason.
void write_read_report(HeldFile& report, const ReportHeader& header, ReadMap& map);

// Puts the map of a read that has begun at the report's name, in place of
// an older read's map, before that read's files are deleted.
void write_in_progress_report(HeldFile& report, const ReportHeader& header);

}  // namespace torvek
