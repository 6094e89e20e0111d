/*
 * Recognises the boot sector and directory sectors of a FAT volume from their bytes and lists the
 * files such a directory names, with the sector where each begins. fat_volume_at has to succeed
 * first, since directory_files needs its FatVolume to range-check cluster numbers and turn them
 * into sectors. A directory sector is judged as a whole: one slot that slot_kind calls invalid
 * discards the entries already gathered. Nothing is remembered between calls, so the caller holds
 * the volume.
 */
#include "dump/fat_directory.h"

#include <cstring>

#include "platform/disk/fat.h"

namespace torvek {

namespace {

constexpr std::size_t sector_bytes = 512;
constexpr std::size_t slot_bytes = 32;
constexpr std::size_t attributes = 0x0B, cluster_high = 0x14, cluster_low = 0x1A, file_size = 0x1C;
constexpr unsigned char long_name = 0x0F, volume_label = 0x08, subdirectory = 0x10;
constexpr unsigned char deleted_mark = 0xE5;
constexpr unsigned char kanji_e5 = 0x05;  // a first byte 0xE5 of a live name, stored as 5

// The cast keeps a byte such as 0xE5 at 229 where plain char is signed; u16 and u32 build
// little-endian values from it.
unsigned u8(std::string_view s, std::size_t at) { return static_cast<unsigned char>(s[at]); }
unsigned u16(std::string_view s, std::size_t at) { return u8(s, at) | u8(s, at + 1) << 8; }
std::uint32_t u32(std::string_view s, std::size_t at) { return u16(s, at) | static_cast<std::uint32_t>(u16(s, at + 2)) << 16; }

// The bytes a short name may hold, besides the blanks that pad it.
bool is_name_byte(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= '0' && c <= '9') return true;
  if (c >= 128) return true;
  // strchr also finds the string's own terminator, so a zero byte must be ruled out separately.
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != '\0';
}

enum class Slot { free, long_name, dot, entry, invalid };

// The order matters: a long-name slot holds UTF-16 text that would fail the name checks below. A
// deleted entry is still an entry here, and its name must pass like a live one's.
Slot slot_kind(std::string_view slot) {
  const unsigned first = u8(slot, 0), attr = u8(slot, attributes);
  if (first == 0) return Slot::free;
  if (attr == long_name) return Slot::long_name;
  // FAT reserves the top two attribute bits, so a slot with either set is taken for other data.
  if ((attr & 0xC0) != 0) return Slot::invalid;
  if (slot.substr(0, 11) == ".          " || slot.substr(0, 11) == "..         ") return Slot::dot;
  if (first != deleted_mark && first != kanji_e5 && !is_name_byte(static_cast<unsigned char>(first))) return Slot::invalid;
  bool blank_seen = false;
  for (std::size_t i = 1; i < 8; ++i) {  // blanks pad the name: none after one
    const unsigned char c = static_cast<unsigned char>(slot[i]);
    if (c == ' ') blank_seen = true;
    else if (blank_seen || !is_name_byte(c)) return Slot::invalid;
  }
  // The extension is padded on its own, so blanks at the end of the name say nothing about it.
  blank_seen = false;
  for (std::size_t i = 8; i < 11; ++i) {
    const unsigned char c = static_cast<unsigned char>(slot[i]);
    if (c == ' ') blank_seen = true;
    else if (blank_seen || !is_name_byte(c)) return Slot::invalid;
  }
  return Slot::entry;
}

// "REPORT  TXT" becomes "REPORT.TXT", or "?EPORT.TXT" when deleted; a blank extension leaves out
// the dot.
std::string stored_name(std::string_view slot, bool deleted) {
  std::string base(slot.substr(0, 8)), extension(slot.substr(8, 3));
  if (deleted) base[0] = '?';
  else if (u8(slot, 0) == kanji_e5) base[0] = static_cast<char>(deleted_mark);
  while (!base.empty() && base.back() == ' ') base.pop_back();
  while (!extension.empty() && extension.back() == ' ') extension.pop_back();
  return extension.empty() ? base : base + "." + extension;
}

}  // namespace

std::optional<FatVolume> fat_volume_at(std::uint64_t sector, std::string_view bytes) {
  // The size test stands first so that the signature bytes are read only from a full sector.
  if (bytes.size() != sector_bytes || u8(bytes, 510) != 0x55 || u8(bytes, 511) != 0xAA) return std::nullopt;
  const std::optional<FatLayout> layout = parse_boot_sector(bytes);
  if (!layout || layout->bytes_per_sector != sector_bytes) return std::nullopt;
  // Rounded up to whole sectors: 512 entries take 16,384 bytes, so 32 sectors, and no entries take
  // none.
  const std::uint64_t root_sectors = (std::uint64_t{layout->root_entries} * slot_bytes + sector_bytes - 1) / sector_bytes;
  return FatVolume{.data_start = sector + layout->reserved_sectors + layout->fat_count * layout->sectors_per_fat +
                                 root_sectors,
                   .sectors_per_cluster = layout->sectors_per_cluster,
                   .clusters = layout->clusters,
                   .fat32 = u16(bytes, 0x16) == 0,  // FAT32 keeps the table size at 0x24
                   .end = sector + layout->total_sectors};
}

std::vector<FatFileEntry> directory_files(std::string_view bytes, const FatVolume& volume) {
  if (bytes.size() != sector_bytes) return {};
  std::vector<FatFileEntry> files;
  bool any_entry = false;
  for (std::size_t at = 0; at < sector_bytes; at += slot_bytes) {
    const std::string_view slot = bytes.substr(at, slot_bytes);
    const Slot kind = slot_kind(slot);
    if (kind == Slot::invalid) return {};
    if (kind != Slot::entry && kind != Slot::dot) continue;
    any_entry = true;
    if (kind == Slot::dot || (u8(slot, attributes) & (volume_label | subdirectory)) != 0) continue;
    // The high half counts only on FAT32; elsewhere those two bytes are no part of the cluster
    // number.
    const std::uint64_t cluster = u16(slot, cluster_low) | (volume.fat32 ? std::uint64_t{u16(slot, cluster_high)} << 16 : 0);
    const std::uint32_t size = u32(slot, file_size);
    // Data clusters are numbered from 2, so 100 clusters run from 2 to 101. An empty file has no
    // data to locate.
    if (size == 0 || cluster < 2 || cluster >= volume.clusters + 2) continue;
    const bool deleted = u8(slot, 0) == deleted_mark;
    // With data starting at sector 100 and 4 sectors per cluster, cluster 5 begins at 100 + 3 * 4
    // = 112.
    files.push_back({.name = stored_name(slot, deleted),
                     .deleted = deleted,
                     .size = size,
                     .first_sector = volume.data_start + (cluster - 2) * volume.sectors_per_cluster});
  }
  if (!any_entry) return {};
  return files;
}

std::string entry_label(const FatFileEntry& entry) {
  return entry.deleted ? entry.name + " (deleted)" : entry.name;
}

}  // namespace torvek
