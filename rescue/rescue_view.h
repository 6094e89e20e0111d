// How a running rescue shows itself: the full screen on a terminal,
// otherwise one progress line on standard error while that is a terminal.
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/console/console.h"
#include "rescue/rescue_progress.h"
#include "rescue/rescue_screen.h"

namespace torvek {

// How a rescue ended, for its last word.
struct RescueEnding {
  std::string_view summary;  // the figures
  std::string_view words;    // how it ended
  // It ended by itself (the phases ran out, or a failure), not because the
  // person or a signal stopped it: the screen stays for a look.
  bool by_itself = false;
};

class RescueView {
 public:
  virtual ~RescueView() = default;
  // A few times a second while the rescue reads.
  virtual void show(const RescueProgress& p) = 0;
  // Asked after each show: whether the person asked to stop.
  virtual bool stop_asked() = 0;
  // Once, at the end.
  virtual void end(const RescueProgress& p, const RescueEnding& ending) = 0;
};

class ScreenView : public RescueView {
 public:
  // Draws the frame at once. poll_key may raise Interrupted when the
  // terminal goes away; `signalled` tells whether a signal asked the
  // program to end, which ends the wait at the end too.
  ScreenView(Console& console, const RescueNames& names, std::function<bool()> signalled = {});
  void show(const RescueProgress& p) override;
  bool stop_asked() override;
  // After a rescue that ended by itself, the picture stays with the
  // summary under it until Esc, Q or Enter.
  void end(const RescueProgress& p, const RescueEnding& ending) override;

 private:
  Console& console_;
  std::function<bool()> signalled_;
};

class LineView : public RescueView {
 public:
  // `out` is null where nothing is to be shown; `columns` tells the
  // terminal's width at each redraw (none: no limit).
  explicit LineView(std::ostream* out, std::function<std::size_t()> columns = {})
      : out_(out), columns_(std::move(columns)) {}
  void show(const RescueProgress& p) override;
  bool stop_asked() override { return false; }
  void end(const RescueProgress& p, const RescueEnding& ending) override;

 private:
  std::ostream* out_;
  std::function<std::size_t()> columns_;
  std::size_t width_ = 0;  // of the line on the terminal now
};

}  // namespace torvek
