// `torvek dump`: the read of a whole disk or of a range into the numbered
// output files, without the screen, through the same dump engine and disk
// services as the full-screen program.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <ostream>

#include "app/dump_options.h"
#include "platform/disk/disks.h"

namespace torvek {

inline constexpr int exit_interrupted = 130;

// The last sector of such a read: `given` (--last) where it is given;
// else by the rule of the full-screen read, the drive's own size with the
// diskette ladder where sector 0 vouches for the disk; else the whole drive
// where the host knows its size (what Enter takes in the size dialog);
// else nothing, and only --last can tell.
std::optional<std::uint64_t> dump_last_sector(const DriveSize& size, std::optional<std::uint64_t> given);

// Runs the read and returns the exit status: 0 completed, 1 failed (one
// line on `err`), 2 a report that may not be written there, 130 when
// `stop` (asked after every sector) said to stop: SIGINT or SIGTERM. The
// summary goes to `out`; the progress line to `progress` unless it is null.
// The source and the directory are taken by their paths; `unreadable` are
// sectors of the source that fail every read (a seam for tests).
int run_dump_command(const DumpOptions& options, const std::function<bool()>& stop, std::ostream& out,
                     std::ostream& err, std::ostream* progress, const std::set<std::uint64_t>& unreadable = {});

}  // namespace torvek
