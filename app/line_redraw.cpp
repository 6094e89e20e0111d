/*
 * Redraws one terminal line in place; draw() does not check the pace itself, so the caller asks
 * due() first.
 */
#include "app/line_redraw.h"

#include <utility>

namespace torvek {

LineRedraw::LineRedraw(std::ostream* out, Now now, Clock::duration every)
    : out_(out), now_(std::move(now)), every_(every), start_(now_()) {}

double LineRedraw::seconds() const { return std::chrono::duration<double>(now_() - start_).count(); }

bool LineRedraw::due() const { return out_ != nullptr && (!drawn_ || now_() - *drawn_ >= every_); }

void LineRedraw::draw(std::string text) {
  if (!out_) return;
  drawn_ = now_();
  const std::size_t width = text.size();
  // After 10 characters a text of 7 gets 3 blanks, and width_ then keeps 7, since the rest is
  // already blank.
  if (width < width_) text.append(width_ - width, ' ');
  width_ = width;
  *out_ << '\r' << text << std::flush;
}

void LineRedraw::wipe() {
  if (!out_ || width_ == 0) return;
  *out_ << '\r' << std::string(width_, ' ') << '\r' << std::flush;
  width_ = 0;
}

}  // namespace torvek
