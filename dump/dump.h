// The sector dump: reads a range of sectors of a device into TORVEK1.DAT,
// TORVEK2.DAT, ... of an output target, and tells its listeners what
// became of every sector and file; on the full screen, with its progress
// screen as one of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dump/read_events.h"
#include "platform/console/console.h"
#include "platform/console/sector_number.h"
#include "platform/disk/output_names.h"
#include "platform/disk/output_target.h"
#include "platform/disk/read_options.h"
#include "platform/disk/sector_device.h"

namespace torvek {

// Where a read stands, as the progress texts show it; after the read, how
// it ended.
struct DumpState {
  std::uint64_t first = 0;  // the range, whole sectors; first > last: it is empty
  std::uint64_t last = 0;
  std::uint64_t next = 0;  // the sector to be read next
  ReadTotals counts;
  ReadEnd end = ReadEnd::completed;  // never failed: a failed read shows as cancelled
};

// The state of a read about to read `next`.
DumpState progress_state(const SectorRange& range, std::uint64_t next);
// The state a summary tells.
DumpState summary_state(const ReadSummary& summary);

// The read itself: the target's old output files deleted, the range read
// into TORVEK1.DAT, TORVEK2.DAT, ..., each file closed and the target
// finished before read_ended is told. A failure of the device or the
// target (torvek::Failure) or any other exception ends the read with the
// open file closed, keeping what reached it, and read_ended told (failed,
// or cancelled for anything but a Failure); then it propagates. A read of
// the device broken into by a signal (EINTR) asks the listeners' go_on
// with that sector: a stop makes it stopped and the read cancelled, else
// it is read again. A read that finds the disk itself gone (host_errors.h's
// source_is_gone) is a failure of the device, not an unreadable sector.
ReadSummary run_dump(SectorDevice& device, OutputTarget& target, const ReadOptions& options,
                     const std::vector<ReadListener*>& listeners);

// What the progress screen shows of a read beside its options.
struct ShownRead {
  char read_drive = 'A';
  char target_drive = 'C';
  SectorBound last_sector;       // may carry a fraction, which is shown only
  std::string target_directory;  // the host directory under "WRITING TO:"
  std::string read_map = {};     // the rescue map the read drive is read through, "" for none
};

// The read on the full screen: the progress screen over the setup screen,
// the target-full prompt, Esc, and the completion message with a summary.
// A `watcher` is told of the read as well (a false go_on stops the read
// too), and of its end before the completion message waits for a key.
// It comes back completed, or cancelled by Esc or the watcher.
ReadEnd dump_sectors(Console& console, SectorDevice& device, OutputTarget& target, const ReadOptions& options,
                     const ShownRead& shown, ReadListener* watcher = nullptr);

}  // namespace torvek
