// Sequential sector reads of an image file served from a window of the
// sectors that follow, so that a whole-disk dump costs one host read per
// window instead of one per sector. The window never costs a good sector
// and never contradicts the file: a window read that fails or comes back
// short falls back to reading its sectors one at a time, and a sector is taken from
// the window only when it is the successor of the previous read, so a
// repeated or jumping read always reads the file afresh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/disk/sector_source.h"

namespace torvek {

inline constexpr std::size_t read_ahead_sectors = 128;  // 64 KiB

struct ReadAhead {
  std::string window;  // whole sectors from `first` on; empty when unused
  std::uint64_t first = 0;
  std::optional<std::uint64_t> previous;  // the sector read last
  // A window that could not be read whole is read one sector at a time up
  // to here, so a damaged stretch of the host disk is not tried again with
  // every sector that follows it.
  std::uint64_t single_until = 0;
};

// Reads one sector into the first 512 bytes of `out`; returns the bytes
// read (512, or fewer at the end of the file or after a failed read).
std::size_t read_sector_ahead(SectorSource& source, ReadAhead& ahead, std::uint64_t sector, char* out);

}  // namespace torvek
