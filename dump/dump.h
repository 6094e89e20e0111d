// The sector dump: reads a range of sectors into TORVEK1.DAT, TORVEK2.DAT, ...
// on the target drive, with its progress screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console/console.h"
#include "platform/console/sector_number.h"
#include "platform/disk/disks.h"
#include "platform/disk/output_names.h"

namespace torvek {

struct DumpRequest {
  std::string read_drive;    // one letter
  std::string target_drive;  // one letter
  int max_kilobytes = 1;     // 1 to 360
  std::string translate;     // "ON" clears bit 7 of every byte
  std::uint64_t start_sector = 0;
  SectorBound last_sector;   // inclusive; may carry a fraction, which is shown only
  // Keep only sectors that look like text; skip the others as uniform ones.
  bool text_only = false;
  // One output file per document: the next kept sector after one that ends
  // in NUL padding (the slack of a file's last sector, itself left out), or
  // after a sector that was skipped, begins the next file.
  bool split = false;
};

enum class DumpResult { completed, cancelled };

// What a read did to each sector so far, and what it wrote.
struct DumpCounts {
  std::uint64_t kept = 0;        // written to an output file
  std::uint64_t empty = 0;       // read, but skipped: every byte the same, or the unread pattern
  std::uint64_t unreadable = 0;  // the read gave nothing
  int files = 0;                 // output files created
  std::uint64_t bytes = 0;       // bytes written to them
  std::uint64_t not_text = 0;    // read, but skipped as no text (text-only reads)
};

enum class DumpEnd {
  completed,    // the range was read to its end
  target_full,  // the target stayed too full for the next file, sectors remain
  cancelled,    // the listener stopped it
};

// Where a read stands; after the read, how it ended.
struct DumpState {
  std::uint64_t first = 0;  // the range, whole sectors; first > last: it is empty
  std::uint64_t last = 0;
  std::uint64_t next = 0;  // the sector to be read next
  DumpCounts counts;
  DumpEnd end = DumpEnd::completed;
};

// What drives a read from outside: the full-screen progress screen, or a
// line on standard error.
class DumpListener {
 public:
  virtual ~DumpListener() = default;
  virtual void file_opened(std::string_view path) = 0;
  // Before the read of `state.next`.
  virtual void reading(const DumpState& state) = 0;
  // After each sector; false stops the read there, with the open file
  // closed and its bytes kept.
  virtual bool go_on(const DumpState& state) = 0;
  // The target has no room for the next file. True: look again (a new disk
  // was put in); false: end the read.
  virtual bool target_full() = 0;
  // The read ended as `state.end` says, with the output file closed.
  // Nothing is told when a failure ends it.
  virtual void ended(const DumpState& state) { (void)state; }
};

// The read itself: old output files deleted, the range read into
// TORVEK1.DAT, TORVEK2.DAT, ... Service failures propagate as
// torvek::Failure; the bytes already appended stay in the open output
// file, which the next dump closes.
DumpState run_dump(DiskServices& disks, const DumpRequest& request, DumpListener& listener);

// The read on the full screen: the progress screen over the setup screen,
// the target-full prompt, Esc, and the completion message with a summary.
// A `watcher` is told of the read as well (it is not asked about a full
// target; a false go_on stops the read too), and of its end before the
// completion message waits for a key.
DumpResult dump_sectors(Console& console, DiskServices& disks, const DumpRequest& request,
                        DumpListener* watcher = nullptr);

}  // namespace torvek
