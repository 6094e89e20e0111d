/*
 * Interprets a FAT boot sector and reads entries of the first allocation table through a caller's
 * reader. parse_boot_sector must succeed first, since its layout gives the other functions their
 * entry width, table position and cluster count. Entries 0 and 1 stand for no data cluster, so the
 * last valid entry number is clusters + 1. fat_entry fetches a single entry, while
 * count_free_clusters goes through the table in chunks, using the same position and decoding
 * helpers.
 */
#include "platform/disk/fat.h"

#include <algorithm>
#include <bit>
#include <string>

namespace torvek {

namespace {

// Cluster counts at which the table grows to the next entry width.
constexpr std::uint64_t fat16_min_clusters = 4085;
constexpr std::uint64_t fat32_min_clusters = 65525;
constexpr unsigned directory_entry_bytes = 32;
// A multiple of 3, 2 and 4 bytes, so that every chunk of the table starts
// on an entry boundary whatever the entry width.
constexpr std::uint64_t table_chunk_bytes = 12 * 65536;

unsigned byte_at(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

unsigned le16(std::string_view s, std::size_t i) { return byte_at(s, i) | byte_at(s, i + 1) << 8; }

std::uint32_t le32(std::string_view s, std::size_t i) {
  return static_cast<std::uint32_t>(le16(s, i)) | static_cast<std::uint32_t>(le16(s, i + 2)) << 16;
}

bool power_of_two_between(unsigned v, unsigned low, unsigned high) {
  return v >= low && v <= high && std::has_single_bit(v);
}

bool plausible_media(unsigned media) { return media == 0xF0 || media >= 0xF8; }

// The cluster count alone decides the type: 4084 gives FAT12, 4085 gives FAT16 and 65525 gives
// FAT32.
FatType type_for(std::uint64_t clusters) {
  if (clusters < fat16_min_clusters) return FatType::fat12;
  if (clusters < fat32_min_clusters) return FatType::fat16;
  return FatType::fat32;
}

// Byte position of entry `n` in the table.
std::uint64_t entry_byte(FatType type, std::uint64_t n) {
  switch (type) {
    case FatType::fat12:
      // An entry is one and a half bytes: entry 2 starts at byte 3 and entry 3 at byte 4, which
      // the two share.
      return n + n / 2;
    case FatType::fat16:
      return n * 2;
    case FatType::fat32:
      return n * 4;
  }
  return 0;
}

// Bytes an entry spans from its position (a FAT12 entry straddles two).
std::uint64_t entry_span(FatType type) { return type == FatType::fat32 ? 4 : 2; }

std::uint32_t entry_value(FatType type, std::string_view bytes, std::size_t at, std::uint64_t n) {
  switch (type) {
    case FatType::fat12: {
      const unsigned pair = le16(bytes, at);
      // An even entry is the low 12 bits of the pair, an odd one the high 12: from 0x1234 they are
      // 0x234 and 0x123.
      return n % 2 == 0 ? pair & 0x0FFF : pair >> 4;
    }
    case FatType::fat16:
      return le16(bytes, at);
    case FatType::fat32:
      // The top four bits of a FAT32 entry are reserved, so an entry with only those set still
      // counts as free.
      return le32(bytes, at) & 0x0FFFFFFF;
  }
  return 0;
}

// First entry that starts at or after byte `offset` of the table, for the
// chunk offsets this file uses (multiples of table_chunk_bytes).
std::uint64_t first_entry_at(FatType type, std::uint64_t offset) {
  switch (type) {
    case FatType::fat12:
      // Two entries fill three bytes, so the chunk at offset 786432 begins with entry 524288.
      return offset / 3 * 2;
    case FatType::fat16:
      return offset / 2;
    case FatType::fat32:
      return offset / 4;
  }
  return 0;
}

std::uint64_t count_free_in_chunk(const FatLayout& layout, std::string_view chunk, std::uint64_t offset) {
  const std::uint64_t end_entry = layout.clusters + 2;
  std::uint64_t free = 0;
  for (std::uint64_t n = std::max<std::uint64_t>(2, first_entry_at(layout.type, offset)); n < end_entry;
       ++n) {
    const std::uint64_t at = entry_byte(layout.type, n) - offset;
    // Stops at the first entry not wholly inside the chunk, so that after a short read no missing
    // bytes are decoded.
    if (at + entry_span(layout.type) > chunk.size()) break;
    if (entry_value(layout.type, chunk, at, n) == 0) ++free;
  }
  return free;
}

}  // namespace

std::optional<FatLayout> parse_boot_sector(std::string_view s) {
  if (s.size() < 512) return std::nullopt;
  FatLayout l;
  l.bytes_per_sector = le16(s, 0x0B);
  l.sectors_per_cluster = byte_at(s, 0x0D);
  l.reserved_sectors = le16(s, 0x0E);
  l.fat_count = byte_at(s, 0x10);
  l.root_entries = le16(s, 0x11);
  l.media = byte_at(s, 0x15);
  if (!power_of_two_between(l.bytes_per_sector, 512, 4096)) return std::nullopt;
  if (!power_of_two_between(l.sectors_per_cluster, 1, 128)) return std::nullopt;
  if (l.reserved_sectors < 1 || l.fat_count < 1 || l.fat_count > 4) return std::nullopt;
  if (!plausible_media(l.media)) return std::nullopt;

  const unsigned total16 = le16(s, 0x13);
  const unsigned fat16_size = le16(s, 0x16);
  // A zero 16-bit field means the value is in the 32-bit one, for the total here and the table
  // size below.
  l.total_sectors = total16 != 0 ? total16 : le32(s, 0x20);
  l.sectors_per_fat = fat16_size != 0 ? fat16_size : le32(s, 0x24);
  if (l.total_sectors == 0 || l.sectors_per_fat == 0) return std::nullopt;

  // Rounded up to whole sectors: 224 entries of 32 bytes fill 14 sectors of 512.
  const std::uint64_t root_sectors =
      (std::uint64_t{l.root_entries} * directory_entry_bytes + l.bytes_per_sector - 1) / l.bytes_per_sector;
  const std::uint64_t system_sectors = l.reserved_sectors + l.fat_count * l.sectors_per_fat + root_sectors;
  // Has to precede the subtraction below, which would wrap around in unsigned arithmetic.
  if (system_sectors >= l.total_sectors) return std::nullopt;
  // With 2880 sectors in all, 1 reserved, two tables of 9 and 14 for the root directory, 2847
  // remain; at one sector per cluster that is FAT12.
  l.clusters = (l.total_sectors - system_sectors) / l.sectors_per_cluster;
  if (l.clusters == 0) return std::nullopt;
  l.type = type_for(l.clusters);
  return l;
}

std::uint64_t first_fat_offset(const FatLayout& layout) {
  return std::uint64_t{layout.reserved_sectors} * layout.bytes_per_sector;
}

std::uint64_t fat_bytes_in_use(const FatLayout& layout) {
  const std::uint64_t entries = layout.clusters + 2;
  const std::uint64_t needed = entry_byte(layout.type, entries - 1) + entry_span(layout.type);
  // A boot sector may claim more clusters than its table has room for; the limit keeps a scan from
  // running into what follows the table.
  return std::min(needed, layout.sectors_per_fat * layout.bytes_per_sector);
}

std::optional<std::uint32_t> fat_entry(const FatLayout& layout, std::uint64_t cluster, const DriveReader& read) {
  if (cluster >= layout.clusters + 2) return std::nullopt;
  char bytes[4];
  const std::size_t span = static_cast<std::size_t>(entry_span(layout.type));
  if (read(first_fat_offset(layout) + entry_byte(layout.type, cluster), span, bytes) < span) return std::nullopt;
  return entry_value(layout.type, std::string_view(bytes, span), 0, cluster);
}

std::uint64_t count_free_clusters(const FatLayout& layout, const DriveReader& read) {
  const std::uint64_t in_use = fat_bytes_in_use(layout);
  const std::uint64_t base = first_fat_offset(layout);
  std::string chunk(std::min(in_use, table_chunk_bytes), '\0');
  std::uint64_t free = 0;
  for (std::uint64_t offset = 0; offset < in_use; offset += table_chunk_bytes) {
    const std::size_t wanted = static_cast<std::size_t>(std::min(table_chunk_bytes, in_use - offset));
    // Keeps the view inside the buffer even if the reader reports more than it was asked for.
    const std::size_t got = std::min(read(base + offset, wanted, chunk.data()), wanted);
    free += count_free_in_chunk(layout, std::string_view(chunk.data(), got), offset);
    if (got < wanted) break;
  }
  return free;
}

}  // namespace torvek
