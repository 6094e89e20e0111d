#include "app/progress_line.h"

#include "dump/progress_texts.h"
#include "platform/disk/output_names.h"

namespace torvek {

namespace {

constexpr auto redraw_every = std::chrono::milliseconds(200);

}  // namespace

std::string progress_text(std::uint64_t done, std::uint64_t total, double seconds, int file_number) {
  std::string text = progress_figures(done, total, seconds);
  if (file_number > 0) text += "  " + output_file_name(file_number);
  return text;
}

void ProgressLine::reading(std::uint64_t sector) {
  if (!out_ || range_.first > range_.last) return;
  const Clock::time_point now = Clock::now();
  if (now - drawn_ < redraw_every) return;
  drawn_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  std::string text = progress_text(sector - range_.first, range_.last - range_.first + 1, seconds, file_);
  const std::size_t width = text.size();
  if (text.size() < width_) text.append(width_ - text.size(), ' ');
  width_ = width;
  *out_ << '\r' << text << std::flush;
}

void ProgressLine::finish() {
  if (!out_ || width_ == 0) return;
  *out_ << '\r' << std::string(width_, ' ') << '\r' << std::flush;
}

}  // namespace torvek
