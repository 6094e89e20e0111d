// How a running rescue shows itself: the full screen on a terminal,
// otherwise one progress line on standard error while that is a terminal.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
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

// Makes the full-screen console, or returns null where the rescue is to
// show one line instead; may throw where curses cannot start.
using ConsoleMaker = std::function<std::unique_ptr<Console>()>;

// The terminal's width where the progress line is drawn, at each redraw;
// 0 where it cannot be told.
using ColumnsOf = std::function<std::size_t()>;

// The screen while the console works, else the line. A console that cannot
// start (TERM unset, dumb or unknown to curses) or fails while it draws
// gives way to the progress line, with a note on `notes`; one that reports
// Ctrl-C or the end of the terminal is not used again, and the view stops
// the rescue and tells which it was (that console is kept until close(),
// so that the terminal is given back after the rescue's signal handlers
// are gone).
class ScreenOrLine : public RescueView {
 public:
  enum class Stop { none, asked, terminal_gone };

  ScreenOrLine(const ConsoleMaker& make, const RescueNames& names, std::ostream* line, ColumnsOf columns,
               std::ostream& notes);
  void show(const RescueProgress& p) override;
  bool stop_asked() override;
  void end(const RescueProgress& p, const RescueEnding& ending) override;

  // Whether a signal asked the program to end, which also ends the wait
  // of the screen at the end.
  void when_signalled(std::function<bool()> signalled) { signalled_ = std::move(signalled); }
  // Told when a console that failed was given up mid-way: its end put back
  // the signal handlers it found, which the caller may want back.
  void when_given_up(std::function<void()> told) { given_up_ = std::move(told); }
  Stop stop() const { return stop_; }
  // Gives the terminal back now.
  void close();

 private:
  // Runs `step` on the screen; what it throws ends the screen's part.
  template <typename Step>
  void on_screen(Step step);

  std::unique_ptr<Console> console_;
  std::optional<ScreenView> screen_;
  LineView line_;
  std::ostream& notes_;
  Stop stop_ = Stop::none;
  std::function<bool()> signalled_;
  std::function<void()> given_up_;
};

}  // namespace torvek
