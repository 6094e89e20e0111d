// The progress of a read without a screen: one line on a terminal, redrawn
// in place a few times a second (percent, MB/s, time left, current file).
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

#include "dump/dump.h"

namespace torvek {

// "  42%  12.3 MB/s  1:05 left  TORVEK3.DAT": `done` of `total` sectors
// after `seconds`.
std::string progress_text(std::uint64_t done, std::uint64_t total, double seconds, int file_number);

class ProgressLine {
 public:
  // `out` is null where nothing is to be shown (standard error is no
  // terminal).
  explicit ProgressLine(std::ostream* out) : out_(out) {}

  // Before each sector; draws only now and then.
  void update(const DumpState& state);
  // Wipes the line, so what follows starts on a clean one.
  void finish();

 private:
  using Clock = std::chrono::steady_clock;

  std::ostream* out_;
  Clock::time_point start_ = Clock::now();
  Clock::time_point drawn_{};
  std::size_t width_ = 0;
};

}  // namespace torvek
