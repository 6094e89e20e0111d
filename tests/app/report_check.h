// Reads a map of a read back and holds it against the disk image itself:
// the sector bytes decide each sector's fate and what a kept run must have
// written, by the dump's rules worked out here again from the bytes.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace torvek::testing {

struct ReportLine {
  std::uint64_t first = 0, last = 0;
  std::string fate, file;
  std::uint64_t offset = 0, bytes = 0;
};

struct ParsedReport {
  std::map<std::string, std::string> header;  // "ended" -> "completed", ...
  std::vector<ReportLine> lines;
  std::string error;  // a line that is neither a comment nor a run
};

ParsedReport parse_report(const std::string& text);

// What the disk says a read of `image` must report.
struct DiskTruth {
  std::string image;                     // the image's bytes
  std::set<std::uint64_t> unreadable;    // the bad-sector seam
  bool translate = false;
  std::string target;                    // folder of the output files
};

// "" when the lines cover `first` to `last` once each, in order, and every
// line matches the disk: unreadable runs are bad or past the end, empty
// runs uniform (or the unread fill), kept runs found at their offset of
// their file, byte for byte, stopped runs sectors that would have been
// kept. Else the first mismatch.
std::string check_report_against_disk(const ParsedReport& report, const DiskTruth& disk, std::uint64_t first,
                                      std::uint64_t last);

}  // namespace torvek::testing
