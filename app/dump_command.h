// `torvek dump`: the read of a whole disk or of a range into the numbered
// output files, without the screen, through the same dump engine and disk
// services as the full-screen program.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>

#include "app/dump_options.h"
#include "platform/disk/disks.h"
#include "platform/disk/drive_map.h"

namespace torvek {

inline constexpr int exit_interrupted = 130;

// The last sector of such a read: `given` (--last) where it is given;
// else by the rule of the full-screen read, the drive's own size with the
// diskette ladder where sector 0 vouches for the disk; else the whole drive
// where the host knows its size (what Enter takes in the size dialog);
// else nothing, and only --last can tell.
std::optional<std::uint64_t> dump_last_sector(const DriveSize& size, std::optional<std::uint64_t> given);

// The drives of such a read: A is the source, C the directory and the
// current drive. A path that is not there has no kind.
DriveMap dump_drive_map(const DumpOptions& options);

// Runs the read and returns the exit status: 0 completed, 1 failed (one
// line on `err`), 2 a report that may not be written there, 130 when
// `stop` (asked after every sector) said to stop: SIGINT or SIGTERM. The
// summary goes to `out`; the progress line to `progress` unless it is null.
int run_dump_command(const DumpOptions& options, const DriveMap& map, const std::function<bool()>& stop,
                     std::ostream& out, std::ostream& err, std::ostream* progress);

}  // namespace torvek
