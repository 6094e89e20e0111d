// What a surviving FAT directory tells a read that goes below the file
// system: where each file, live or deleted, begins on the disk, its name as
// the entry stores it, and its size. Learnt from the sectors as they pass,
// in disk order: the boot sector gives the layout, a directory sector the
// entries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvek {

struct FatVolume {
  std::uint64_t data_start = 0;  // the read's sector number of cluster 2
  unsigned sectors_per_cluster = 0;
  std::uint64_t clusters = 0;
  bool fat32 = false;  // the first cluster's high half is in the entry
  std::uint64_t end = 0;  // the read's sector number just past the volume
};

// The layout of the volume whose boot sector is sector `sector` of the
// read; nullopt for any other sector. (FAT32 keeps a copy of its boot
// sector a few sectors on, which this takes for one as well.)
std::optional<FatVolume> fat_volume_at(std::uint64_t sector, std::string_view bytes);

struct FatFileEntry {
  std::string name;  // "REPORT.TXT"; a deleted one's lost first letter as '?'
  bool deleted = false;
  std::uint32_t size = 0;
  std::uint64_t first_sector = 0;  // the read's sector number of its first cluster
};

// The files a directory sector names, with data on the volume; empty for a
// sector that is not a directory's (every 32-byte slot must be a free,
// long-name or short entry).
std::vector<FatFileEntry> directory_files(std::string_view bytes, const FatVolume& volume);

// How a report shows an entry: the name, and "(deleted)" after a deleted one.
std::string entry_label(const FatFileEntry& entry);

}  // namespace torvek
