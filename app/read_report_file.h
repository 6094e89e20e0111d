// The map of a read written to its file, for both forms of the program.
#pragma once

#include <string>

#include "dump/read_report.h"
#include "platform/console/failure.h"

namespace torvek {

// The present moment in UTC, "2026-12-24T03:52:17Z".
std::string utc_timestamp();

// What a failure was, for a person: the host's reason where it has one,
// else the error number with a short description.
std::string failure_text(const Failure& failure);

// Writes the map atomically; raises the host's failure with its reason.
void write_read_report(const std::string& path, const ReportHeader& header, const ReadRecord& record);

}  // namespace torvek
