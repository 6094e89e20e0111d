// The console over the in-memory screen model, for tests: a scripted
// keyboard, a settable clock and the screen read back as text.
#pragma once

#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console.h"

namespace torvek::testing {

// One scripted key; it is held back until `after_polls` polls have passed
// since the key before it was taken.
struct ScriptedKey {
  std::string key;
  int after_polls = 0;
};

// Thrown when the program waits for a key after the script ran out. The
// message holds the screen as text, so a failing test shows where it stood.
struct ScriptExhausted : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class TestConsole : public Console {
 public:
  TestConsole() = default;
  explicit TestConsole(std::vector<ScriptedKey> script);

  // Script building.
  TestConsole& key(std::string k, int after_polls = 0);
  TestConsole& ext(int scan, int after_polls = 0);  // character 0 + scan code
  TestConsole& type(std::string_view text);         // one key per character
  TestConsole& esc() { return key("\x1b"); }
  TestConsole& enter() { return key("\r"); }

  std::string poll_key() override;
  double time_of_day() override { return clock_; }
  void sleep(double seconds) override;
  bool frame_wanted() override { return frames_wanted_; }

  void set_time(double seconds_since_midnight) { clock_ = seconds_since_midnight; }
  // Every poll from now on moves the clock on by `seconds`: time passing
  // while a dump or a search works.
  void advance_per_poll(double seconds) { per_poll_ = seconds; }
  // Every frame_wanted() from now on answers `wanted`; a terminal between
  // two of its frames answers no.
  void want_frames(bool wanted) { frames_wanted_ = wanted; }
  std::size_t keys_left() const { return script_.size(); }
  unsigned beeps() const { return screen_.beeps; }
  long polls() const { return polls_; }

  // The screen as 25 lines of UTF-8 (CP437 glyphs), trailing blanks kept.
  std::vector<std::string> lines() const;
  std::string row_text(int row) const;
  // `length` cells from (row, col) as UTF-8.
  std::string text_at(int row, int col, int length) const;
  int attr_at(int row, int col) const;
  int char_at(int row, int col) const;
  std::string screen_text() const;  // lines() joined with '\n'

 private:
  std::deque<ScriptedKey> script_;
  double clock_ = 12 * 3600.0;
  double per_poll_ = 0;
  bool frames_wanted_ = true;
  long polls_ = 0;
  long polls_since_key_ = 0;
  int idle_polls_ = 0;
  unsigned long long last_revision_ = 0;
};

}  // namespace torvek::testing
