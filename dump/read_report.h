// The map of a read as plain text: a header of '#' lines (what was read,
// how, when and how it ended), then one tab-separated line per run of
// sectors with the same fate:
//   FIRST  LAST  FATE  [FILE  OFFSET  BYTES  [DOCUMENT]]
// the last three for kept runs only, and DOCUMENT for a kept run that
// begins a document a surviving directory entry names.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "dump/read_map.h"
#include "platform/disk/read_options.h"

namespace torvek {

struct ReportHeader {
  std::string source;  // host path of the disk read
  std::string target;  // host directory of the output files
  const ReadOptions& options;
  std::string date;    // as the caller wants it shown
  std::string reason;  // for a failed read: what failed, with the host's reason
  // The rescue map the source was read through, as map_use words it; ""
  // for none.
  std::string map = {};
};

// Hands the text to `out` in pieces of a few kilobytes, the runs streamed
// from the map's scratch file; the map's read must have ended.
void write_report_text(const ReportHeader& header, ReadMap& map, const std::function<void(std::string_view)>& out);

// The map of a read that has begun and not ended: the header alone, its
// end not yet told. It replaces the map of an older read before that
// read's files are deleted, so no map ever describes files that are gone;
// a read that is killed leaves it as it is.
std::string in_progress_report_text(const ReportHeader& header);

// The whole text at once, for small maps.
std::string report_text(const ReportHeader& header, ReadMap& map);

}  // namespace torvek
