// The progress of a read without a screen: one line on a terminal, redrawn
// in place a few times a second (percent, MB/s, time left, current file).
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

#include "dump/read_events.h"
#include "platform/disk/read_options.h"

namespace torvek {

// "  42%  12.3 MB/s  1:05 left  TORVEK3.DAT": `done` of `total` sectors
// after `seconds`.
std::string progress_text(std::uint64_t done, std::uint64_t total, double seconds, int file_number);

// A listener of the read.
class ProgressLine : public ReadListener {
 public:
  // `out` is null where nothing is to be shown (standard error is no
  // terminal).
  ProgressLine(std::ostream* out, const SectorRange& range) : out_(out), range_(range) {}

  void file_opened(int number, const std::string&) override { file_ = number; }
  // Draws only now and then.
  void reading(std::uint64_t sector) override;
  // Wipes the line, so what follows starts on a clean one.
  void finish();

 private:
  using Clock = std::chrono::steady_clock;

  std::ostream* out_;
  SectorRange range_;
  int file_ = 0;  // the open file's number
  Clock::time_point start_ = Clock::now();
  Clock::time_point drawn_{};
  std::size_t width_ = 0;
};

}  // namespace torvek
