// `torvek mount`: the rescue as a disk any program can read while it
// runs, a file system in user space holding MOUNTPOINT/disk.img; with
// --on-demand, what a program asks for and the rescue never tried is read
// from the source once, into the image and its map.
#pragma once

#include <ostream>

#include "app/mount_options.h"

namespace torvek {

// Serves until MOUNTPOINT is unmounted (status 0) or SIGINT, SIGTERM or
// SIGHUP comes (128 plus the signal), the map and IMAGE.accessed saved
// either way; 1 on a refusal or a failure, 2 on bad usage. The summary
// goes to `out`, what it serves and refusals to `err`.
int run_mount_command(const MountOptions& options, std::ostream& out, std::ostream& err);

}  // namespace torvek
