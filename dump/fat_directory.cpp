#include "dump/fat_directory.h"

#include <cstring>
#include <utility>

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

// The checksum a long name's slots hold of the 11 bytes of its short name.
unsigned char short_name_checksum(std::string_view short_name) {
  unsigned char sum = 0;
  for (const char c : short_name.substr(0, 11))
    sum = static_cast<unsigned char>(((sum & 1) << 7) + (sum >> 1) + static_cast<unsigned char>(c));
  return sum;
}

// Where a long-name slot keeps its 13 UCS-2 characters.
constexpr std::size_t long_name_chars[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
constexpr unsigned char last_long_slot = 0x40;
constexpr std::size_t long_checksum = 13;
constexpr std::size_t max_long_name = 255;

// The slot's characters up to the name's end (a NUL, then 0xFFFF filler).
std::u16string slot_chars(std::string_view slot) {
  std::u16string chars;
  for (const std::size_t at : long_name_chars) {
    const char16_t c = static_cast<char16_t>(u16(slot, at));
    if (c == 0) break;
    chars.push_back(c);
  }
  return chars;
}

void take_long_slot(std::string_view slot, LongNameSlots& slots) {
  const unsigned first = u8(slot, 0);
  const unsigned char checksum = static_cast<unsigned char>(u8(slot, long_checksum));
  if (first == deleted_mark) {
    // Deletion wrote over the ordinals: slots with one checksum in a row.
    if (!(slots.any && slots.deleted && slots.checksum == checksum)) slots = {.checksum = checksum, .deleted = true};
    // More than a long name holds: no name, and no growing without end.
    if (slots.name.size() > max_long_name) return;
    slots.name = slot_chars(slot) + slots.name;
    slots.any = true;
    return;
  }
  const int ordinal = static_cast<int>(first & 0x1F);
  if ((first & last_long_slot) != 0) {
    slots = {.name = slot_chars(slot), .checksum = checksum, .next_ordinal = ordinal - 1, .any = ordinal >= 1};
    return;
  }
  if (slots.any && !slots.deleted && ordinal >= 1 && ordinal == slots.next_ordinal && checksum == slots.checksum) {
    slots.name = slot_chars(slot) + slots.name;
    --slots.next_ordinal;
    return;
  }
  slots = {};  // a piece of a name whose other pieces are lost
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The name in UTF-8; empty for one that no file system would have written:
// a control character, a slash or a backslash, half of a surrogate pair,
// or more than 255 characters. A report line holds it as it is.
std::string long_name_text(const std::u16string& name) {
  if (name.empty() || name.size() > max_long_name) return "";
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return "";
    if (c >= 0xDC00 && c <= 0xDFFF) return "";
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 == name.size() || name[i + 1] < 0xDC00 || name[i + 1] > 0xDFFF) return "";
      append_utf8(out, 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (name[i + 1] - 0xDC00));
      ++i;
      continue;
    }
    append_utf8(out, c);
  }
  return out;
}

// The short name's first byte as it was before deletion wrote over it: a
// long name's first letter, in upper case, is what VFAT put there.
std::optional<char> first_byte_before_deletion(const std::u16string& name) {
  if (name.empty() || name[0] >= 0x80) return std::nullopt;
  const char c = static_cast<char>(name[0] >= 'a' && name[0] <= 'z' ? name[0] - 'a' + 'A' : name[0]);
  return is_name_byte(static_cast<unsigned char>(c)) ? std::optional<char>(c) : std::nullopt;
}

// The long name the waiting slots give the short entry `slot`: the whole
// name whose checksum is the short name's, else "".
std::string long_name_of(std::string_view slot, const LongNameSlots& slots) {
  if (!slots.any) return "";
  std::string short_name(slot.substr(0, 11));
  if (slots.deleted) {
    if (u8(slot, 0) != deleted_mark) return "";
    const std::optional<char> first = first_byte_before_deletion(slots.name);
    if (!first) return "";
    short_name[0] = *first;
  } else if (slots.next_ordinal != 0 || u8(slot, 0) == deleted_mark) {
    return "";
  }
  return short_name_checksum(short_name) == slots.checksum ? long_name_text(slots.name) : "";
}

}  // namespace

std::optional<FatVolume> fat_volume_at(std::uint64_t sector, std::string_view bytes) {
  if (bytes.size() != sector_bytes || u8(bytes, 510) != 0x55 || u8(bytes, 511) != 0xAA) return std::nullopt;
  const std::optional<FatLayout> layout = parse_boot_sector(bytes);
  if (!layout || layout->bytes_per_sector != sector_bytes) return std::nullopt;
  const std::uint64_t root_sectors = (std::uint64_t{layout->root_entries} * slot_bytes + sector_bytes - 1) / sector_bytes;
  const bool fat32 = u16(bytes, 0x16) == 0;  // FAT32 keeps the table size at 0x24
  return FatVolume{.data_start = sector + layout->reserved_sectors + layout->fat_count * layout->sectors_per_fat +
                                 root_sectors,
                   .sectors_per_cluster = layout->sectors_per_cluster,
                   .clusters = layout->clusters,
                   .fat32 = fat32,
                   .end = sector + layout->total_sectors,
                   .first = sector,
                   .root_sectors = root_sectors,
                   .root_cluster = fat32 ? u32(bytes, 0x2C) : 0};
}

std::vector<FatFileEntry> directory_files(std::string_view bytes, const FatVolume& volume) {
  LongNameSlots slots;
  return directory_files(bytes, volume, slots);
}

std::vector<FatFileEntry> directory_files(std::string_view bytes, const FatVolume& volume, LongNameSlots& slots) {
  return read_directory_sector(bytes, volume, slots).files;
}

DirectorySector read_directory_sector(std::string_view bytes, const FatVolume& volume, LongNameSlots& carried) {
  LongNameSlots slots = std::exchange(carried, LongNameSlots{});
  if (bytes.size() != sector_bytes) return {};
  DirectorySector d;
  bool any_entry = false;
  for (std::size_t at = 0; at < sector_bytes; at += slot_bytes) {
    const std::string_view slot = bytes.substr(at, slot_bytes);
    const Slot kind = slot_kind(slot);
    if (kind == Slot::invalid) return {};
    if (kind == Slot::long_name) {
      take_long_slot(slot, slots);
      continue;
    }
    const LongNameSlots waiting = std::exchange(slots, LongNameSlots{});
    if (kind == Slot::free) d.ends_directory = true;
    if (kind != Slot::entry && kind != Slot::dot) continue;
    any_entry = true;
    const std::uint64_t cluster = u16(slot, cluster_low) | (volume.fat32 ? std::uint64_t{u16(slot, cluster_high)} << 16 : 0);
    if (kind == Slot::dot) {
      if (at == 0) {
        d.opens_directory = true;
        d.own_first_sector = cluster < 2 ? 0 : volume.data_start + (cluster - 2) * volume.sectors_per_cluster;
      }
      continue;
    }
    if ((u8(slot, attributes) & volume_label) != 0) continue;
    const bool folder = (u8(slot, attributes) & subdirectory) != 0;
    const std::uint32_t size = u32(slot, file_size);
    if ((size == 0 && !folder) || cluster < 2 || cluster >= volume.clusters + 2) continue;
    const bool deleted = u8(slot, 0) == deleted_mark;
    (folder ? d.folders : d.files)
        .push_back({.name = stored_name(slot, deleted),
                    .long_name = long_name_of(slot, waiting),
                    .deleted = deleted,
                    .size = size,
                    .first_sector = volume.data_start + (cluster - 2) * volume.sectors_per_cluster});
  }
  carried = slots;  // the slots at the sector's end wait for the next one
  if (!any_entry) return {};
  d.valid = true;
  return d;
}

const std::string& entry_name(const FatFileEntry& entry) {
  return entry.long_name.empty() ? entry.name : entry.long_name;
}

std::string entry_label(const FatFileEntry& entry) {
  const std::string name = entry.folder + entry_name(entry);
  return entry.deleted ? name + " (deleted)" : name;
}

bool replaces(const FatFileEntry& later, const FatFileEntry& earlier) { return !(later.deleted && !earlier.deleted); }

}  // namespace torvek
