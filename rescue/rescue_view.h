// How a running rescue shows itself: the full screen on a terminal,
// otherwise one progress line on standard error while that is a terminal.
#pragma once

#include <chrono>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/console/console.h"
#include "rescue/rescue_progress.h"
#include "rescue/rescue_screen.h"

namespace torvek {

class RescueView {
 public:
  virtual ~RescueView() = default;
  // A few times a second while the rescue reads.
  virtual void show(const RescueProgress& p) = 0;
  // Asked after each show: whether the person asked to stop.
  virtual bool stop_asked() = 0;
  // Once, at the end, with the summary and how the rescue ended.
  virtual void end(const RescueProgress& p, std::string_view summary, std::string_view ending) = 0;
};

class ScreenView : public RescueView {
 public:
  // Draws the frame at once. poll_key may raise Interrupted when the
  // terminal goes away.
  ScreenView(Console& console, const RescueNames& names);
  void show(const RescueProgress& p) override;
  bool stop_asked() override;
  void end(const RescueProgress& p, std::string_view summary, std::string_view ending) override;

 private:
  Console& console_;
};

class LineView : public RescueView {
 public:
  // `out` is null where nothing is to be shown.
  explicit LineView(std::ostream* out) : out_(out) {}
  void show(const RescueProgress& p) override;
  bool stop_asked() override { return false; }
  void end(const RescueProgress& p, std::string_view summary, std::string_view ending) override;

 private:
  std::ostream* out_;
  std::size_t width_ = 0;
};

}  // namespace torvek
