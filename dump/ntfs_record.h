// The small files of an NTFS volume live inside their file records: a
// "FILE" record of two or more sectors holds the file's attributes, its
// data among them when the data is small. Before it is written, each
// sector's last two bytes are swapped for a check value (the update
// sequence) and kept in an array in the record's header; a record is read
// right only once they are put back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvek {

// Where the resident data of a record lies, in bytes from the record's
// start, and the values that belong at the end of each of its sectors.
struct NtfsResidentData {
  std::size_t first = 0;  // the data's first byte
  std::size_t end = 0;    // one past its last
  std::uint16_t check = 0;                 // what each sector ends in as stored
  std::vector<std::uint16_t> sector_ends;  // the real last two bytes of sector 0, 1, ...
};

// For the first sector of a file record whose unnamed data attribute is
// resident and whose header lies in this sector: where that data is.
// nullopt for any other sector, and for a record whose fixups do not
// match (a torn write, or no record at all).
std::optional<NtfsResidentData> ntfs_resident_data(std::string_view first_sector);

// Puts back the last two bytes of sector `index` of the record; false when
// that sector does not end in the check value, so it is no part of it.
bool undo_ntfs_fixup(std::string& sector, std::size_t index, const NtfsResidentData& record);

}  // namespace torvek
