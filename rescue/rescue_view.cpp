/*
 * Shows a running rescue in one of two ways: redrawn in full on the console's screen, or as a
 * single line rewritten in place on a stream, padded so that no tail of a longer line stays
 * behind.
 */
#include "rescue/rescue_view.h"

#include "platform/console/keys.h"

namespace torvek {

ScreenView::ScreenView(Console& console, const RescueNames& names) : console_(console) {
  draw_rescue_frame(console_.screen(), names);
}

void ScreenView::show(const RescueProgress& p) { show_rescue_progress(console_.screen(), p); }

bool ScreenView::stop_asked() {
  const std::string k = console_.poll_key();
  return key::is_char(k, key::esc) || key::upper(k) == "Q";
}

void ScreenView::end(const RescueProgress& p, std::string_view summary, std::string_view ending) {
  show_rescue_progress(console_.screen(), p);
  show_rescue_end(console_.screen(), summary, ending);
  // Drawn once more before the terminal is given back.
  console_.poll_key();
}

void LineView::show(const RescueProgress& p) {
  if (!out_) return;
  std::string text = rescue_line(p);
  const std::size_t width = text.size();
  if (text.size() < width_) text.append(width_ - text.size(), ' ');
  // The unpadded length is kept: after 40 characters, a line of 30 gets 10 blanks, and the next
  // one is padded against 30.
  width_ = width;
  *out_ << '\r' << text << std::flush;
}

void LineView::end(const RescueProgress&, std::string_view, std::string_view) {
  if (!out_ || width_ == 0) return;
  *out_ << '\r' << std::string(width_, ' ') << '\r' << std::flush;
}

}  // namespace torvek
