// What a read did, sector by sector, as the dump tells its observer: the
// runs of consecutive sectors that met the same fate and the counts of the
// summary line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dump/dump.h"

namespace torvek {

// Consecutive sectors with one fate; kept ones also in one file, one after
// another from `offset`.
struct SectorRun {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  SectorFate fate = SectorFate::empty;
  int file_number = 0;       // kept runs only
  std::uint64_t offset = 0;  // kept runs only: where the run starts in the file
  std::uint64_t bytes = 0;   // kept runs only: what the run wrote
  bool operator==(const SectorRun&) const = default;
};

struct DumpCounts {
  std::uint64_t kept = 0;
  std::uint64_t empty = 0;
  std::uint64_t unreadable = 0;
  int files = 0;
  std::uint64_t bytes = 0;
};

class ReadRecord : public DumpObserver {
 public:
  void file_opened(int file_number) override;
  void sector_done(const SectorOutcome& outcome) override;

  const std::vector<SectorRun>& runs() const { return runs_; }
  const DumpCounts& counts() const { return counts_; }
  // The sector the read handled last; nothing before the first.
  std::optional<std::uint64_t> last_sector_done() const { return last_done_; }
  int current_file() const { return counts_.files; }

 private:
  std::vector<SectorRun> runs_;
  DumpCounts counts_;
  std::optional<std::uint64_t> last_done_;
};

// "66 sectors kept, 2813 empty, 1 unreadable: 1 file, 33,792 bytes"
std::string summary_line(const DumpCounts& counts);

// "kept", "empty", "unreadable"
const char* fate_name(SectorFate fate);

}  // namespace torvek
