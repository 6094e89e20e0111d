// A file record of an NTFS volume built byte by byte, for the cases no
// formatter writes on purpose: data across the sector boundary, a torn
// write, a record without resident data.
#pragma once

#include <string>

namespace torvek::testing {

struct NtfsRecordPlan {
  std::string data;        // the unnamed data attribute's value
  bool resident = true;    // else the data attribute is non-resident: its bytes lie in clusters elsewhere
  std::size_t padding = 0; // bytes of a $FILE_NAME-like attribute before the data, to move it along
  std::size_t record_bytes = 1024;  // 4096 on a volume formatted with 4 KiB records
};

// The bytes of the record as a disk holds it: the check value at the end
// of each of its sectors, their real last bytes in the update sequence
// array.
std::string ntfs_record(const NtfsRecordPlan& plan);

}  // namespace torvek::testing
