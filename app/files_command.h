// `torvek files [--map MAPFILE] SOURCE`: every regular file the file
// systems on SOURCE still know, live and deleted, one tab-separated line
// each, `STATE SIZE MISSING PATH`, after '#' header lines.
#pragma once

#include <ostream>

#include "app/files_options.h"

namespace torvek {

// 0 when it listed, 1 when SOURCE holds no file system or cannot be read
// (one line on `err`), 2 for a SOURCE that is not there or a --map that
// cannot serve. What the walk skipped is said on `err`, a line each.
int run_files_command(const FilesOptions& options, std::ostream& out, std::ostream& err);

}  // namespace torvek
