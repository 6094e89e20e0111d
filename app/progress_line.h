// The progress of a read without a screen: one line on a terminal, redrawn
// in place a few times a second (percent, MB/s, time left, current file),
// while the read's record is kept.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

#include "dump/read_record.h"

namespace torvek {

// "  42%  12.3 MB/s  1:05 left  TORVEK3.DAT": `done` of `total` sectors
// after `seconds`.
std::string progress_text(std::uint64_t done, std::uint64_t total, double seconds, int file_number);

class ProgressLine : public DumpObserver {
 public:
  // `out` is null where nothing is to be shown (standard error is no
  // terminal).
  ProgressLine(ReadRecord& record, std::ostream* out, std::uint64_t first, std::uint64_t last);

  void file_opened(int file_number) override;
  void sector_done(const SectorOutcome& outcome) override;
  // Wipes the line, so what follows starts on a clean one.
  void finish();

 private:
  using Clock = std::chrono::steady_clock;
  void draw(std::uint64_t sector);

  ReadRecord& record_;
  std::ostream* out_;
  std::uint64_t first_;
  std::uint64_t total_;
  Clock::time_point start_ = Clock::now();
  Clock::time_point drawn_{};
  std::size_t width_ = 0;
};

}  // namespace torvek
