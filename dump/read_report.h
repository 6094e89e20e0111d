// The map of a read as plain text: a header of '#' lines (what was read,
// how, when and how it ended), then one tab-separated line per run of
// sectors with the same fate:
//   FIRST  LAST  FATE  [FILE  OFFSET  BYTES]
// the last three for kept runs only.
#pragma once

#include <cstdint>
#include <string>

#include "dump/read_record.h"

namespace torvek {

enum class ReadEnd {
  completed,
  cancelled,
  target_full,  // no room for the next output file, sectors remain
  failed,
};

struct ReportHeader {
  std::string source;  // host path of the disk read
  std::string target;  // host directory of the output files
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  bool translate = false;
  int max_kilobytes = 360;
  std::string date;  // as the caller wants it shown
  ReadEnd end = ReadEnd::completed;
  std::string reason;  // for a failed read
  bool text_only = false;
  bool split = false;
};

std::string report_text(const ReportHeader& header, const ReadRecord& record);

}  // namespace torvek
