// Whose is a sector of the disk: which file holds it and where in the
// file, or the file system's own structures, or its free space; nothing
// where no file system lies. A sector two files claim is the live one's
// (a deleted file's clusters that a later file took are that file's now).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "files/disk_files.h"

namespace torvek {

enum class OwnerKind { nothing, file, metadata, free_space };

struct SectorOwner {
  OwnerKind kind = OwnerKind::nothing;
  std::size_t file = 0;        // index into DiskFiles::files, for a file
  std::uint64_t offset = 0;    // the byte of the file at the sector's start
  int file_system = 0;         // for every kind but nothing
  bool operator==(const SectorOwner&) const = default;
};

class SectorOwners {
 public:
  // `disk` as walked with WalkOptions::allocation, so that metadata and
  // free space can be told apart; it must outlive this.
  explicit SectorOwners(const DiskFiles& disk);

  SectorOwner owner_of(std::uint64_t sector) const;

 private:
  struct Piece {
    std::uint64_t end;          // disk bytes [key, end)
    std::size_t file;
    std::uint64_t file_offset;  // at the piece's start
  };
  const DiskFiles& disk_;
  std::map<std::uint64_t, Piece> pieces_;  // disjoint, by start
};

// The disk's bytes under the stored runs and resident records of the
// files `chosen` says yes to, sorted and merged.
template <typename Chosen>
std::vector<ByteRange> disk_bytes_of(const DiskFiles& disk, Chosen chosen);

std::vector<ByteRange> merged_ranges(std::vector<ByteRange> ranges);

template <typename Chosen>
std::vector<ByteRange> disk_bytes_of(const DiskFiles& disk, Chosen chosen) {
  std::vector<ByteRange> ranges;
  for (const FoundFile& file : disk.files) {
    if (!chosen(file)) continue;
    for (const FileRun& run : file.runs) {
      if (run.kind != RunKind::stored || run.file_offset >= file.size) continue;
      const std::uint64_t length = std::min(run.length, file.size - run.file_offset);
      ranges.push_back({run.device_offset, run.device_offset + length});
    }
    if (file.resident)
      for (const ByteRange& home : file.resident->home) ranges.push_back(home);
  }
  return merged_ranges(std::move(ranges));
}

}  // namespace torvek
