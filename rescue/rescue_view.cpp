#include "rescue/rescue_view.h"

#include <algorithm>

#include "platform/console/keys.h"

namespace torvek {

namespace {

bool is_stop_key(const std::string& k) { return key::is_char(k, key::esc) || key::upper(k) == "Q"; }

}  // namespace

ScreenView::ScreenView(Console& console, const RescueNames& names, std::function<bool()> signalled)
    : console_(console), signalled_(std::move(signalled)) {
  draw_rescue_frame(console_.screen(), names);
}

void ScreenView::show(const RescueProgress& p) { show_rescue_progress(console_.screen(), p); }

bool ScreenView::stop_asked() { return is_stop_key(console_.poll_key()); }

void ScreenView::end(const RescueProgress& p, const RescueEnding& ending) {
  show_rescue_progress(console_.screen(), p);
  show_rescue_end(console_.screen(), ending.summary, ending.words, ending.by_itself);
  // Drawn once more before the terminal is given back.
  if (!ending.by_itself) {
    console_.poll_key();
    return;
  }
  try {
    // The poll sleeps while nothing comes, and a signal cuts that sleep short.
    while (!(signalled_ && signalled_())) {
      const std::string k = console_.poll_key();
      if (is_stop_key(k) || key::is_char(k, key::enter)) return;
    }
  } catch (const Interrupted&) {
    // The terminal went away: there is no one left to look.
  }
}

void LineView::show(const RescueProgress& p) {
  if (!out_) return;
  // Never into the last column: a terminal that wraps there would push
  // every redraw onto a row of its own.
  const std::size_t columns = columns_ ? columns_() : 0;
  const std::size_t width = columns > 1 ? columns - 1 : std::string::npos;
  std::string text = rescue_line(p, width);
  const std::size_t drawn = text.size();
  if (text.size() < width_) text.append(std::min(width_, width) - text.size(), ' ');
  width_ = drawn;
  *out_ << '\r' << text << std::flush;
}

void LineView::end(const RescueProgress&, const RescueEnding&) {
  if (!out_ || width_ == 0) return;
  *out_ << '\r' << std::string(width_, ' ') << '\r' << std::flush;
}

}  // namespace torvek
