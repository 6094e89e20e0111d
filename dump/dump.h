// The sector dump: reads a range of sectors into TORVEK1.DAT, TORVEK2.DAT, ...
// on the target drive, with its progress screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console/console.h"
#include "platform/console/sector_number.h"
#include "platform/disk/disks.h"

namespace torvek {

enum class DumpResult { completed, cancelled };

enum class SectorFate {
  kept,        // appended to an output file
  empty,       // read, but nothing worth keeping (one byte value throughout, or the fill pattern)
  unreadable,  // nothing could be read (a bad sector, or past the end of the drive)
};

// What became of one sector of the range.
struct SectorOutcome {
  std::uint64_t sector = 0;
  SectorFate fate = SectorFate::empty;
  // For a kept sector: the file it went into, the byte of that file where
  // its bytes start and how many there are (fewer than 512 without its
  // bytes 26, or for the short last sector of an image).
  int file_number = 0;
  std::uint64_t offset = 0;
  std::size_t bytes = 0;
};

// Told of every file the dump opens and of every sector it handles, in
// order; whatever reports a read (its summary, its map) listens here.
class DumpObserver {
 public:
  virtual ~DumpObserver() = default;
  virtual void file_opened(int file_number) { (void)file_number; }
  virtual void sector_done(const SectorOutcome& outcome) = 0;
  // The range is done or was cancelled, and the output file is closed;
  // told before the completion message waits for its key.
  virtual void read_ended(DumpResult result) { (void)result; }
};

struct DumpRequest {
  std::string read_drive;    // one letter
  std::string target_drive;  // one letter
  int max_kilobytes = 1;     // 1 to 360
  std::string translate;     // "ON" clears bit 7 of every byte
  std::uint64_t start_sector = 0;
  SectorBound last_sector;   // inclusive; may carry a fraction, which is shown only
  DumpObserver* observer = nullptr;
  // Nobody at the keyboard: a target without room for the next file raises
  // disk full (61) instead of asking for a new disk, and the end of the
  // read waits for no key.
  bool unattended = false;
};


// Service failures propagate as torvek::Failure; the bytes already
// appended stay in the open output file, which the next dump closes.
DumpResult dump_sectors(Console& console, DiskServices& disks, const DumpRequest& request);

// "TORVEK<n>.DAT"
std::string output_file_name(int file_number);

// Whether a host file name is one output_file_name gives, in any case:
// TORVEK, a number from 1 without leading zeros, .DAT. Only these are old
// output files; a user's torvek-notes.dat or TORVEK.DAT is not.
bool is_output_file_name(std::string_view name);

}  // namespace torvek
