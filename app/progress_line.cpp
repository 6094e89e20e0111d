/*
 * Formats a read's progress and draws it on one line, with the open file's name once there is one.
 */
#include "app/progress_line.h"

#include "dump/progress_texts.h"
#include "platform/disk/output_names.h"

namespace torvek {

std::string progress_text(std::uint64_t done, std::uint64_t total, double seconds, int file_number) {
  std::string text = progress_figures(done, total, seconds);
  if (file_number > 0) text += "  " + output_file_name(file_number);
  return text;
}

void ProgressLine::reading(std::uint64_t sector) {
  if (range_.first > range_.last || !line_.due()) return;
  // At sector 14 of the range 10 to 19 this shows 4 of 10: the sector being read is not counted
  // yet.
  line_.draw(progress_text(sector - range_.first, range_.last - range_.first + 1, line_.seconds(), file_));
}

void ProgressLine::finish() { line_.wipe(); }

}  // namespace torvek
