// The program's top level: the settings and run state, the main loop
// (setup dialog, drive checks, size of the read drive, optional sector
// selection, the read) and the error trap around it.
#pragma once

#include <string>

#include "app/settings.h"
#include "platform/console/console.h"
#include "platform/disk/disks.h"

namespace torvek {

// Everything the flow keeps for the whole run; it survives restarts.
struct RunState {
  Settings settings;
  std::string translate;  // "ON" or "OFF", derived from the marks before every read
  float start_sector = 0;
  float last_sector = 0;  // inclusive
  Geometry read_geometry;
};

// The highest sector the 16-bit read can address: a higher number would
// wrap around to sector 0 and read the start of the disk a second time.
inline constexpr int highest_sector = 65535;

// The last sector of a whole-disk read: total clusters times sectors per
// cluster, rounded up to the size of the common diskettes below 2880
// sectors, and lowered to `highest_sector` above it.
int last_sector_of(const Geometry& geometry);

// Runs until the setup dialog ends the program. Every torvek::Failure of
// the services is handled here; Interrupted unwinds to the caller.
void run_program(Console& console, DiskServices& disks, RunState& state);

}  // namespace torvek
