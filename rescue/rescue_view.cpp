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

ScreenOrLine::ScreenOrLine(const ConsoleMaker& make, const RescueNames& names, std::ostream* line, ColumnsOf columns,
                           std::ostream& notes)
    : line_(line, std::move(columns)), notes_(notes) {
  try {
    console_ = make ? make() : nullptr;
    if (console_) screen_.emplace(*console_, names, [this] { return signalled_ && signalled_(); });
  } catch (const Interrupted& i) {
    stop_ = i.terminal_gone ? Stop::terminal_gone : Stop::asked;
    screen_.reset();
  } catch (const std::exception& e) {
    notes_ << "torvek: no rescue screen (" << e.what() << "); the progress is shown on one line\n";
    screen_.reset();
    console_.reset();
  }
}

template <typename Step>
void ScreenOrLine::on_screen(Step step) {
  try {
    step(*screen_);
  } catch (const Interrupted& i) {
    stop_ = i.terminal_gone ? Stop::terminal_gone : Stop::asked;
    screen_.reset();
  } catch (const std::exception& e) {
    notes_ << "torvek: the rescue screen failed (" << e.what() << "); the progress is shown on one line\n";
    screen_.reset();
    console_.reset();
    if (given_up_) given_up_();
  }
}

void ScreenOrLine::show(const RescueProgress& p) {
  if (screen_) on_screen([&](ScreenView& v) { v.show(p); });
  // The line only on a terminal given back: not under a console that
  // still holds it.
  if (!console_) line_.show(p);
}

bool ScreenOrLine::stop_asked() {
  bool asked = false;
  if (screen_) on_screen([&](ScreenView& v) { asked = v.stop_asked(); });
  return asked || stop_ != Stop::none;
}

void ScreenOrLine::end(const RescueProgress& p, const RescueEnding& ending) {
  if (screen_) on_screen([&](ScreenView& v) { v.end(p, ending); });
  if (!console_) line_.end(p, ending);
}

void ScreenOrLine::close() {
  screen_.reset();
  console_.reset();
}

}  // namespace torvek
