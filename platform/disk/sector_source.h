// Reading 512-byte sectors from a disk image file or a block device, opened
// read-only. Block devices are read with O_DIRECT in whole logical blocks,
// straight into an aligned caller's buffer (the read windows) or through
// an aligned bounce buffer (single sectors, so that a damaged sector costs
// only its own read); where the device refuses O_DIRECT they are read
// buffered.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/disk/drive_map.h"
#include "platform/base/unique_fd.h"

namespace torvek {

// Logical blocks larger than this are not taken at their word.
inline constexpr std::size_t largest_logical_block = 64 * 1024;

struct AlignedFree {
  void operator()(char* p) const;
};

struct SectorSource {
  UniqueFd fd;
  bool block_device = false;
  bool direct = false;                // O_DIRECT in effect
  std::size_t logical_block = 512;    // bytes per device read unit
  std::uint64_t size_bytes = 0;
  // False where the kernel would not say how big a device is; reads then
  // go on until the device itself ends them.
  bool size_known = true;
  std::unique_ptr<char, AlignedFree> bounce;  // aligned, bounce_bytes long
  std::size_t bounce_bytes = 0;
};

struct SourceOpen {
  std::unique_ptr<SectorSource> source;
  int error = 0;  // errno when source is empty
};

// The error of an image that a rescue holds locked for writing.
inline constexpr int source_being_written = EWOULDBLOCK;

// Opens an image file or block device (never for writing). An image file
// is held under a shared lock, so that no rescue writes it meanwhile; one
// that a rescue is writing is refused with source_being_written.
SourceOpen open_sector_source(const std::string& path, DriveKind kind);

// Why `path` could not be opened, for a person: the host's words, or that
// a rescue is writing it.
std::string source_open_reason(const std::string& path, int error);

struct SectorRead {
  std::size_t bytes = 0;  // read into the output, from its start
  int error = 0;          // errno when the read stopped at a failure
};

// Reads up to `count` sectors from sector `first` into `out`. Fewer bytes
// come back at the end of the drive or where a read failed. On a device, a
// read of whole logical blocks into a buffer aligned to the logical block
// goes straight into `out`; any other goes through the bounce buffer.
SectorRead read_sectors(SectorSource& source, std::uint64_t first, std::size_t count, char* out);

// The same by byte offset and length, for tables that are not sector-sized.
SectorRead read_bytes(SectorSource& source, std::uint64_t offset, std::size_t length, char* out);

}  // namespace torvek
