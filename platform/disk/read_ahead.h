// Sequential sector reads served from a window of the sectors that follow,
// so that a whole-disk dump costs one host read per megabyte instead of one
// per sector. Windows are aligned: each ends at a multiple of the window
// size, and starts at a whole logical block of the device, so a device
// opened with O_DIRECT can read straight into it.
//
// The window never costs a good sector and never contradicts the disk: a
// window read that fails or comes back short keeps the whole sectors that
// did come back and reads the rest of that window one sector at a time; the
// next window is tried whole again. A sector is taken from the window only
// when it is the successor of the previous read, so a repeated or jumping
// read always reads the disk afresh, and a failed sector is failed for the
// read that met it only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/disk/sector_source.h"

namespace torvek {

inline constexpr std::size_t read_window_bytes = 1024 * 1024;
inline constexpr std::uint64_t read_window_sectors = read_window_bytes / 512;

// Reads `count` whole sectors from `first` into `out`; fewer bytes come
// back at the end of the drive or where a read failed.
using SectorReader = std::function<SectorRead(std::uint64_t first, std::size_t count, char* out)>;

// What the windows are cut to.
struct WindowShape {
  std::uint64_t whole_sectors = 0;  // sectors the drive has in full
  std::uint64_t block_sectors = 1;  // sectors per logical block of the device
};

struct ReadAhead {
  // read_window_bytes, aligned for O_DIRECT; allocated at the first window.
  std::unique_ptr<char, AlignedFree> window;
  std::uint64_t first = 0;  // the sector at the window's start
  std::uint64_t held = 0;   // good sectors the window holds from `first` on
  std::optional<std::uint64_t> previous;  // the sector read last
  // A window that could not be read whole is read one sector at a time up
  // to here, its own end, so a damaged stretch is not tried again with
  // every sector that follows it, and the one after it is tried whole.
  std::uint64_t single_until = 0;
};

// Reads one sector into the first 512 bytes of `out`; returns the bytes
// read (512, or fewer at the end of the drive or after a failed read).
std::size_t read_sector_ahead(ReadAhead& ahead, const WindowShape& shape, const SectorReader& read,
                              std::uint64_t sector, char* out);

}  // namespace torvek
