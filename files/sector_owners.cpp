/*
 * The constructor settles once which file holds which disk bytes, as a map of disjoint pieces, and
 * owner_of then answers by lookup. A sector in no piece is looked for in the file systems' own
 * ranges, where the allocated list tells metadata from free space.
 */
#include "files/sector_owners.h"

#include <algorithm>

namespace torvek {

namespace {

// Looks only at the last range that begins at or before `at`, so the ranges must be disjoint as
// well as sorted.
bool inside(const std::vector<ByteRange>& sorted, std::uint64_t at) {
  auto it = std::upper_bound(sorted.begin(), sorted.end(), at,
                             [](std::uint64_t value, const ByteRange& r) { return value < r.begin; });
  return it != sorted.begin() && at < std::prev(it)->end;
}

}  // namespace

std::vector<ByteRange> merged_ranges(std::vector<ByteRange> ranges) {
  std::sort(ranges.begin(), ranges.end(), [](const ByteRange& a, const ByteRange& b) { return a.begin < b.begin; });
  std::vector<ByteRange> out;
  for (const ByteRange& r : ranges) {
    if (r.end <= r.begin) continue;
    // Touching ranges join too: [0, 512) and [512, 1024) become [0, 1024). The larger end is kept
    // because a later range may lie wholly inside the earlier one.
    if (!out.empty() && r.begin <= out.back().end)
      out.back().end = std::max(out.back().end, r.end);
    else
      out.push_back(r);
  }
  return out;
}

SectorOwners::SectorOwners(const DiskFiles& disk) : disk_(disk) {
  struct Claim {
    ByteRange bytes;
    std::size_t file;
    std::uint64_t file_offset;
    bool deleted;
  };
  std::vector<Claim> claims;
  for (std::size_t i = 0; i < disk.files.size(); ++i) {
    const FoundFile& file = disk.files[i];
    for (const FileRun& run : file.runs) {
      if (run.kind != RunKind::stored || run.file_offset >= file.size) continue;
      // With a size of 5000, a run of 4096 bytes at file offset 4096 claims only 904.
      const std::uint64_t length = std::min(run.length, file.size - run.file_offset);
      claims.push_back({{run.device_offset, run.device_offset + length}, i, run.file_offset,
                        file.state == FileState::deleted});
    }
  }
  // Live files first: what they hold is theirs, deleted ones get the rest.
  std::stable_sort(claims.begin(), claims.end(), [](const Claim& a, const Claim& b) { return a.deleted < b.deleted; });
  // Among files of equal standing the one earlier in disk.files wins, as the sort is stable and a
  // piece once placed is never changed.
  for (const Claim& claim : claims) {
    std::uint64_t at = claim.bytes.begin;
    while (at < claim.bytes.end) {
      // The piece that holds `at`, or the next one after it.
      auto next = pieces_.upper_bound(at);
      if (next != pieces_.begin()) {
        auto holder = std::prev(next);
        if (at < holder->second.end) {
          at = holder->second.end;
          continue;
        }
      }
      // Fills the gap up to the next piece: a claim on [0, 4096) around a held [1024, 2048) adds
      // [0, 1024) and [2048, 4096), the second 2048 bytes further into the file.
      const std::uint64_t end = next == pieces_.end() ? claim.bytes.end : std::min(claim.bytes.end, next->first);
      pieces_.emplace(at, Piece{end, claim.file, claim.file_offset + (at - claim.bytes.begin)});
      at = end;
    }
  }
}

SectorOwner SectorOwners::owner_of(std::uint64_t sector) const {
  // The sector's first byte alone decides its owner.
  const std::uint64_t at = sector * 512;
  SectorOwner owner;
  auto next = pieces_.upper_bound(at);
  if (next != pieces_.begin()) {
    auto holder = std::prev(next);
    if (at < holder->second.end) {
      owner.kind = OwnerKind::file;
      owner.file = holder->second.file;
      owner.offset = holder->second.file_offset + (at - holder->first);
      owner.file_system = disk_.files[owner.file].file_system;
      return owner;
    }
  }
  for (std::size_t i = 0; i < disk_.file_systems.size(); ++i) {
    const FileSystemFound& fs = disk_.file_systems[i];
    if (at < fs.bytes.begin || at >= fs.bytes.end) continue;
    owner.file_system = static_cast<int>(i);
    owner.kind = inside(fs.allocated, at) ? OwnerKind::metadata : OwnerKind::free_space;
    return owner;
  }
  return owner;
}

}  // namespace torvek
