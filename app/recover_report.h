// The report of `torvek recover`: which files came back damaged, with the
// byte ranges of each that are holes, which came back under another name
// than the disk gave them, and which were left out and why; one line
// each, names escaped as in the listing.
#pragma once

#include <cstdint>
#include <string>

#include "app/recovered_files.h"
#include "files/disk_files.h"

namespace torvek {

struct RecoverCounts {
  std::uint64_t whole = 0;
  std::uint64_t damaged = 0;
  std::uint64_t missing_bytes = 0;
  std::uint64_t deleted = 0;  // deleted files written, whole or damaged
};

RecoverCounts recover_counts(const DiskFiles& disk, const Recovered& recovered);

// "120 files whole, 3 damaged, 4,096 bytes missing, 17 deleted recovered"
std::string recover_summary(const RecoverCounts& counts);

struct RecoverReportHeader {
  std::string source;
  std::string directory;
  std::string date;
  std::string ending;  // "" while it runs, "completed", or the failure
};

std::string recover_report_text(const RecoverReportHeader& header, const DiskFiles& disk, const Recovered& recovered);

}  // namespace torvek
