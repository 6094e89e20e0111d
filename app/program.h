// The program's top level: the settings and run state, the main loop
// (setup dialog, drive checks, size of the read drive, optional sector
// selection, the read) and the error trap around it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/settings.h"
#include "dump/dump.h"
#include "dump/read_map.h"
#include "platform/console/console.h"
#include "platform/console/sector_number.h"
#include "platform/disk/disks.h"
#include "platform/disk/drive_opener.h"
#include "platform/disk/read_options.h"

namespace torvek {

// A read as it ended: what was asked, what became of each sector, and a
// failure's reason.
struct FinishedRead {
  char read_drive;
  char target_drive;
  const ReadOptions& options;
  ReadMap& map;
  ReadEnd end;
  std::string reason;
};

// A read about to begin: its target is held, its old files not yet gone.
struct StartedRead {
  char read_drive;
  char target_drive;
  const ReadOptions& options;
};

// Everything the flow keeps for the whole run; it survives restarts.
struct RunState {
  Settings settings;
  // The next read: translate from the setup screen's marks before every
  // read; text_only and split from the command line, for every read; the
  // file size and the range from the pass that reads.
  ReadOptions read;
  SectorBound last_sector;  // inclusive, as the screens show it: it may carry a fraction
  DriveSize read_size;      // as the last size determination found the read drive
  // Told of every read once it ended, however it ended (the map of the
  // read is written here); none where nobody asked.
  std::function<void(const FinishedRead&)> after_read;
  // Told of every read before its old files are deleted (an in-progress map
  // replaces the last one here); a failure it raises ends the read there.
  std::function<void(const StartedRead&)> before_read;
  // Where the map of a read keeps its runs until after_read writes it.
  std::string map_folder = ".";
  // How much of each rescued image its map marks rescued, for the drive
  // listing: a note for each drive read through a map.
  std::vector<std::string> rescued_notes;
  // The map each such drive is read through, as the progress screen and
  // the report name it, by letter.
  std::map<char, std::string> map_uses;
};

// The last sector of a whole-disk read of a drive with `sectors` sectors:
// its last one, rounded up to the size of the common diskettes below 2880
// sectors (719, 1439, 2399, 2879), so a diskette is read whole even where
// its image is cut short.
std::uint64_t last_sector_of(std::uint64_t sectors);

// Runs until the setup dialog ends the program. Every torvek::Failure of
// the services is handled here; Interrupted unwinds to the caller.
// The reads themselves take their device and target from `drives`.
void run_program(Console& console, DiskServices& disks, DriveOpener& drives, RunState& state);

}  // namespace torvek
