// What a read did, sector by sector: a listener of the dump that keeps the
// runs of consecutive sectors that met the same fate, for the map of the
// read. Each sector's fate is told by which of the dump's counts it moved.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "dump/dump.h"

namespace torvek {

enum class SectorFate { kept, empty, unreadable, not_text };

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

class ReadRecord : public DumpListener {
 public:
  void file_opened(std::string_view path) override;
  void reading(const DumpState& state) override;
  bool go_on(const DumpState& state) override;
  bool target_full() override { return false; }
  void ended(const DumpState& state) override { state_ = state; }

  const std::vector<SectorRun>& runs() const { return runs_; }
  // The state as the read last told it: its counts, how far it got.
  const DumpState& state() const { return state_; }

 private:
  void add(std::uint64_t sector, SectorFate fate, std::uint64_t bytes, int file_number);

  std::vector<SectorRun> runs_;
  DumpState state_;
  std::uint64_t bytes_in_file_ = 0;
};

// "kept", "empty", "unreadable", "not-text"
const char* fate_name(SectorFate fate);

}  // namespace torvek
