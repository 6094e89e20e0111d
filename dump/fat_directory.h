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
  std::uint64_t first = 0;  // the read's sector number of the boot sector
  // Where the root directory is: FAT12 and FAT16 give it sectors of its
  // own before the data, FAT32 a first cluster.
  std::uint64_t root_sectors = 0;
  std::uint64_t root_cluster = 0;
};

// The layout of the volume whose boot sector is sector `sector` of the
// read; nullopt for any other sector. (FAT32 keeps a copy of its boot
// sector a few sectors on, which this takes for one as well.)
std::optional<FatVolume> fat_volume_at(std::uint64_t sector, std::string_view bytes);

struct FatFileEntry {
  std::string name;  // "REPORT.TXT"; a deleted one's lost first letter as '?'
  // The VFAT long name in UTF-8 ("Library audit.txt"), where its slots
  // survive whole before the short entry and their checksum is the short
  // name's; else empty.
  std::string long_name{};
  // The folders above it, each name with a slash after it ("Reports/"),
  // where a walk from the root found it; else empty.
  std::string folder{};
  bool deleted = false;
  std::uint32_t size = 0;
  std::uint64_t first_sector = 0;  // the read's sector number of its first cluster
};

// The long-name slots of a directory that wait for the short entry they
// belong to, which may be in the directory's next sector.
struct LongNameSlots {
  std::u16string name{};      // the pieces so far, in the name's order
  unsigned char checksum = 0;
  int next_ordinal = 0;       // of the slot that must come next; 0: the name is whole
  bool deleted = false;       // slots of a deleted entry, whose ordinals are lost
  bool any = false;           // slots are waiting
};

// The files a directory sector names, with data on the volume; empty for a
// sector that is not a directory's (every 32-byte slot must be a free,
// long-name or short entry). `slots` carries the long-name slots from the
// sector before, when it was the directory's, and on to the next.
std::vector<FatFileEntry> directory_files(std::string_view bytes, const FatVolume& volume);
std::vector<FatFileEntry> directory_files(std::string_view bytes, const FatVolume& volume, LongNameSlots& slots);

// All that one directory sector holds, for a walk down the folders.
struct DirectorySector {
  bool valid = false;  // every slot a free, long-name or short entry, and one an entry
  bool opens_directory = false;  // its first slot is the "." entry of a directory's first sector
  std::uint64_t own_first_sector = 0;  // that entry's: the directory's own first sector
  bool ends_directory = false;   // a slot marks the directory's end: nothing after it is in use
  std::vector<FatFileEntry> files;
  std::vector<FatFileEntry> folders;  // their first_sector the folder's first; no "." or ".."
};
DirectorySector read_directory_sector(std::string_view bytes, const FatVolume& volume, LongNameSlots& slots);

// An entry's name: the long name, else the short one.
const std::string& entry_name(const FatFileEntry& entry);

// How a report shows an entry: its folders and name, and "(deleted)"
// after a deleted one.
std::string entry_label(const FatFileEntry& entry);

// Where two entries claim one first sector, the one to believe: a live
// file's claim over a deleted one's, whose clusters it was given; else the
// one met later.
bool replaces(const FatFileEntry& later, const FatFileEntry& earlier);

}  // namespace torvek
