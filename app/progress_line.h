// The progress of a read without a screen: one line on a terminal, redrawn
// in place a few times a second (percent, MB/s, time left, current file).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>

#include "app/line_redraw.h"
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
  // terminal); `now` is the clock of the rate, the time left and the
  // redraws.
  ProgressLine(std::ostream* out, const SectorRange& range, LineRedraw::Now now = LineRedraw::Clock::now)
      : range_(range), line_(out, std::move(now)) {}

  void file_opened(int number, const std::string&) override { file_ = number; }
  // Draws only now and then.
  void reading(std::uint64_t sector) override;
  // Wipes the line, so what follows starts on a clean one.
  void finish();

 private:
  SectorRange range_;
  int file_ = 0;  // the open file's number
  LineRedraw line_;
};

}  // namespace torvek
