// `torvek files [--map MAPFILE] SOURCE`: every regular file the file
// systems on SOURCE still know, live and deleted, one tab-separated line
// each, `STATE SIZE MISSING PATH`, after '#' header lines.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "app/files_options.h"
#include "files/disk_files.h"

namespace torvek {

// 0 when it listed, 1 when SOURCE holds no file system or cannot be read
// (one line on `err`), 2 for a SOURCE that is not there or a --map that
// cannot serve. What the walk skipped is said on `err`, a line each.
// One file's line of the listing, with its newline: its state, its size,
// the bytes of it `missing`, its path escaped.
std::string file_line(const DiskFiles& disk, const FoundFile& file, const std::vector<ByteRange>& missing);

int run_files_command(const FilesOptions& options, std::ostream& out, std::ostream& err);

}  // namespace torvek
