// The map of a read, sector by sector: a listener of the read that writes
// each run of consecutive sectors with one fate into a scratch file as the
// run ends, and keeps in memory only the kept sectors of the files whose
// durability is not told yet (no more than a file's quota each) and, for a
// file that lost bytes, where its loss begins. Kept runs are written as
// kept when they end and set right when the map is written out: the part
// of a run whose bytes never reached its file is stopped. A scratch file
// that cannot take a run (its folder full or gone) fails the map, not the
// read: the failure is held and raised when the runs are asked for.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dump/read_events.h"
#include "platform/base/failure.h"
#include "platform/disk/scratch_file.h"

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

class ReadMap : public ReadListener {
 public:
  // The runs go into a scratch file in `scratch_folder`; raises where none
  // can be made there.
  explicit ReadMap(const std::string& scratch_folder);

  void sector_done(const SectorEvent& event) override;
  void file_closed(int number, std::uint64_t bytes, int error) override;
  void document_named(std::uint64_t sector, std::string_view name) override;
  void read_ended(const ReadSummary& summary) override;

  // After the read's end: every run in sector order, as the files hold
  // them, each handed to `run` once. Raises what kept the runs from the
  // scratch file.
  void runs(const std::function<void(const SectorRun&)>& run);

  // The directory entry that names the document beginning at `sector`,
  // met before it or after; empty where none does.
  std::string_view document_at(std::uint64_t sector) const;

  // The summary as the read last told it; none before its end.
  const std::optional<ReadSummary>& summary() const { return summary_; }

 private:
  // Where a file's loss begins: its first kept sector not wholly in it, and
  // that sector's offset.
  struct Loss {
    std::uint64_t sector = 0;
    std::uint64_t offset = 0;
  };
  struct KeptSector {
    std::uint64_t sector = 0;
    std::uint64_t offset = 0;
    std::uint32_t bytes = 0;
  };

  void write_run(const SectorRun& run);
  // The run as the files hold it, in one or two pieces.
  void set_right(const SectorRun& run, const std::function<void(const SectorRun&)>& out) const;

  ScratchFile scratch_;
  std::optional<Failure> broken_;  // the scratch file's first failure
  std::optional<SectorRun> open_run_;
  std::map<int, std::vector<KeptSector>> undurable_;
  std::map<int, Loss> losses_;
  std::optional<ReadSummary> summary_;
  std::map<std::uint64_t, std::string> documents_;  // the named documents by first sector: one a file at most
};

// "kept", "empty", "unreadable", "not-text", "stopped"
const char* fate_name(SectorFate fate);

}  // namespace torvek
