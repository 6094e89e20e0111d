#include "dump/ntfs_record.h"

namespace torvek {

namespace {

constexpr std::size_t sector_bytes = 512;

// Offsets in the record header and in an attribute, as NTFS lays them out.
constexpr std::size_t update_sequence_offset = 0x04;  // u16: the array's place
constexpr std::size_t update_sequence_count = 0x06;   // u16: the check value and one entry per sector
constexpr std::size_t first_attribute = 0x14;         // u16
constexpr std::size_t attribute_type = 0x00;          // u32
constexpr std::size_t attribute_length = 0x04;        // u32, a multiple of 8
constexpr std::size_t attribute_non_resident = 0x08;  // u8
constexpr std::size_t attribute_name_length = 0x09;   // u8, in UTF-16 units
constexpr std::size_t value_length = 0x10;            // u32, resident attributes only
constexpr std::size_t value_offset = 0x14;            // u16, from the attribute's start
constexpr std::size_t resident_header_bytes = 0x18;

constexpr std::uint32_t data_type = 0x80;
constexpr std::uint32_t end_of_attributes = 0xFFFFFFFF;
// A record is 1 KiB on every volume with 512-byte sectors; 4 KiB records
// exist on disks of 4 KiB sectors. More sectors than that is no record.
constexpr std::size_t most_sectors = 8;

unsigned u8(std::string_view s, std::size_t at) { return static_cast<unsigned char>(s[at]); }
std::uint16_t u16(std::string_view s, std::size_t at) { return static_cast<std::uint16_t>(u8(s, at) | u8(s, at + 1) << 8); }
std::uint32_t u32(std::string_view s, std::size_t at) { return u16(s, at) | static_cast<std::uint32_t>(u16(s, at + 2)) << 16; }

// The record's sectors and the values that belong at their ends; nullopt
// when the header is no record's.
std::optional<NtfsResidentData> update_sequence(std::string_view sector) {
  if (sector.size() != sector_bytes || sector.substr(0, 4) != "FILE") return std::nullopt;
  const std::size_t at = u16(sector, update_sequence_offset), count = u16(sector, update_sequence_count);
  if (count < 2 || count - 1 > most_sectors || at < 0x28 || at + 2 * count > sector_bytes) return std::nullopt;
  NtfsResidentData record;
  record.check = u16(sector, at);
  for (std::size_t i = 1; i < count; ++i) record.sector_ends.push_back(u16(sector, at + 2 * i));
  if (u16(sector, sector_bytes - 2) != record.check) return std::nullopt;
  return record;
}

}  // namespace

std::optional<NtfsResidentData> ntfs_resident_data(std::string_view first_sector) {
  std::optional<NtfsResidentData> record = update_sequence(first_sector);
  if (!record) return std::nullopt;
  const std::size_t record_bytes = record->sector_ends.size() * sector_bytes;
  // Only the attribute headers of this sector can be read; the data's
  // header nearly always is among them.
  for (std::size_t at = u16(first_sector, first_attribute); at + resident_header_bytes <= sector_bytes - 2;) {
    const std::uint32_t type = u32(first_sector, at + attribute_type), length = u32(first_sector, at + attribute_length);
    if (type == end_of_attributes || length < resident_header_bytes || length % 8 != 0 || at + length > record_bytes)
      return std::nullopt;
    if (type == data_type && u8(first_sector, at + attribute_non_resident) == 0 &&
        u8(first_sector, at + attribute_name_length) == 0) {
      const std::size_t first = at + u16(first_sector, at + value_offset);
      const std::size_t end = first + u32(first_sector, at + value_length);
      // Data that begins past this sector is no more readable here than a
      // header there would be.
      if (end <= first || end > at + length || first >= sector_bytes) return std::nullopt;
      record->first = first;
      record->end = end;
      return record;
    }
    at += length;
  }
  return std::nullopt;
}

bool undo_ntfs_fixup(std::string& sector, std::size_t index, const NtfsResidentData& record) {
  if (sector.size() != sector_bytes || index >= record.sector_ends.size() ||
      u16(sector, sector_bytes - 2) != record.check)
    return false;
  sector[sector_bytes - 2] = static_cast<char>(record.sector_ends[index] & 0xFF);
  sector[sector_bytes - 1] = static_cast<char>(record.sector_ends[index] >> 8);
  return true;
}

}  // namespace torvek
