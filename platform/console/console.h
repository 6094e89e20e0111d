// What the program logic sees of the machine besides the disks: the screen
// model, a key poll that never waits, the clock and a sleep.
#pragma once

#include <exception>
#include <string>

#include "platform/console/screen.h"

namespace torvek {

inline constexpr double seconds_per_day = 24.0 * 60 * 60;

class Console {
 public:
  virtual ~Console() = default;

  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }

  // Returns "" when no key is waiting, else the oldest key string. Never
  // blocks; a caller that polls again and again with nothing done between
  // is taken to be waiting, and the console may then sleep briefly.
  virtual std::string poll_key() = 0;

  // Seconds since midnight, 0 up to but not including 86400.
  virtual double time_of_day() = 0;

  // Whether the next poll will put the screen on the terminal. A caller
  // that changes the screen far more often than anyone can see (a number
  // per sector) asks before each change and draws only when the answer is
  // yes, then polls; otherwise it only marks the screen busy. The answer
  // holds for the next poll, which shows what was drawn for it. A console
  // that shows every change always answers yes.
  virtual bool frame_wanted() { return true; }
  // Shows the frame drawn for a yes now instead of at the next poll: for a
  // caller about to wait on a disk, so that the terminal shows what it
  // waits for while it waits.
  virtual void show_frame() {}

  // Sleeps without reading keys; keys typed meanwhile stay queued.
  virtual void sleep(double seconds) = 0;

 protected:
  Screen screen_;
};

// Thrown out of poll_key or sleep when the user asked the program to end
// from outside its screens (Ctrl-C, SIGTERM, SIGHUP). The logic does not
// catch it; it unwinds to the program entry, which closes what is open.
struct Interrupted : std::exception {
  const char* what() const noexcept override { return "interrupted"; }
  // The terminal hung up or its input ended, rather than a person asking.
  bool terminal_gone = false;
};

// Polls until a key arrives and returns it (the key is consumed): the wait
// of every message box.
std::string wait_for_key(Console& console);

// The pause of a screen: sleeps `seconds` by the time of day, across
// midnight too.
void pause_seconds(Console& console, double seconds);

}  // namespace torvek
