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
