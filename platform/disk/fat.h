// The FAT file system as far as the geometry query needs it: the boot
// sector's BIOS parameter block, the layout it gives, and the free clusters
// counted in the first allocation table. Nothing here touches the host;
// the table's bytes come through a reader the caller supplies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace torvek {

enum class FatType { fat12, fat16, fat32 };

struct FatLayout {
  unsigned bytes_per_sector = 0;
  unsigned sectors_per_cluster = 0;
  unsigned reserved_sectors = 0;
  unsigned fat_count = 0;
  unsigned root_entries = 0;
  unsigned media = 0;
  std::uint64_t total_sectors = 0;
  std::uint64_t sectors_per_fat = 0;
  std::uint64_t clusters = 0;  // of the data area
  FatType type = FatType::fat12;
};

// The layout a boot sector describes, or nothing when it is not a
// plausible FAT boot sector. `sector` holds the first bytes of the drive;
// fewer than 512 are taken as not plausible.
std::optional<FatLayout> parse_boot_sector(std::string_view sector);

// Byte offset of the first allocation table from the start of the drive.
std::uint64_t first_fat_offset(const FatLayout& layout);

// Bytes of the first table holding entries 0 to clusters + 1, limited to
// the table's own size.
std::uint64_t fat_bytes_in_use(const FatLayout& layout);

// Reads up to `length` bytes of the drive from byte `offset` into `out` and
// returns how many it read; fewer means the drive ended or failed there.
using DriveReader = std::function<std::size_t(std::uint64_t offset, std::size_t length, char* out)>;

// Entry `cluster` of the first table, or nothing where the reader could
// not deliver it or the cluster is past the table's clusters.
std::optional<std::uint32_t> fat_entry(const FatLayout& layout, std::uint64_t cluster, const DriveReader& read);

// Zero entries of the first table among the data clusters. Entries the
// reader could not deliver are not counted.
std::uint64_t count_free_clusters(const FatLayout& layout, const DriveReader& read);

}  // namespace torvek
