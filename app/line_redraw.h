// One line of a terminal redrawn in place now and then, on a clock the
// caller gives: a carriage return, the new text, and blanks over whatever
// a longer line before it left there.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace torvek {

class LineRedraw {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  // `out` is null where nothing is to be shown. Redraws keep at least
  // `every` apart by `now`.
  explicit LineRedraw(std::ostream* out, Now now = Clock::now, Clock::duration every = std::chrono::milliseconds(200));

  // The time since the line was made, by its clock.
  double seconds() const;
  // Whether a redraw is due: the line was never drawn, or `every` has
  // passed since it last was. The caller works out the text only then.
  bool due() const;
  void draw(std::string text);
  // Blanks the line and returns to its start, so what follows begins on
  // a clean one.
  void wipe();

 private:
  std::ostream* out_;
  Now now_;
  Clock::duration every_;
  Clock::time_point start_;
  std::optional<Clock::time_point> drawn_;
  std::size_t width_ = 0;  // of the text on the line now
};

}  // namespace torvek
