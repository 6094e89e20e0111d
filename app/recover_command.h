// `torvek recover [--live | --deleted] [--map MAPFILE] [--report FILE]
// [--carve] SOURCE DIRECTORY`: the files the file systems on SOURCE still
// know written into DIRECTORY by their names, their missing bytes holes,
// a report of the damaged ones, and with --carve the text of the sectors
// no recovered file covers, as `torvek dump --text --split` finds it.
#pragma once

#include <ostream>

#include "app/files_options.h"

namespace torvek {

// 0 when it ran to its end, damaged files or not; 1 on a failure (one
// line on `err`); 2 for bad usage. The summary goes to `out`, the progress
// line to `progress` unless it is null.
int run_recover_command(const RecoverOptions& options, std::ostream& out, std::ostream& err, std::ostream* progress);

}  // namespace torvek
