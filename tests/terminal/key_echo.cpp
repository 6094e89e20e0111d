// A small program for the terminal tests: draws frames, every CP437 glyph
// and every colour pair through the screen model, then shows the bytes of
// each key string it gets until the end key arrives.
//
//   key_echo [--end=BYTES] [--abort-key=BYTES] [--sleep-key=BYTES]
//            [--sleep-seconds=N] [--busy-key=BYTES] [--busy-seconds=N]
//            [--framed-key=BYTES]
//
// BYTES are decimal byte values separated by blanks, as the log shows
// them ("0 64" is F6, the default end key). Ins switches the cursor between
// the underline and the block shape, "!" rings the bell, the sleep key
// shows "SLEEPING" and sleeps N seconds (default 1), the busy key redraws
// a counter and polls the keyboard as fast as it can for N seconds
// (default 2), then shows "BUSY DONE" and the number of rounds; the framed
// key does the same drawing only the frames the console wants, and ends
// with "FRAMED DONE", the rounds and the frames. Row 25 shows the display type and
// the time of day at the last key. Exit status: 0 on the end key, 3 when
// interrupted, 4 when the terminal cannot be taken over.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>

#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "platform/terminal/terminal.h"
#include "tests/terminal/key_echo_layout.h"

namespace {

using namespace torvek;
using namespace torvek::testing::key_echo;

void draw(Screen& s) {
  set_colours(s, 7, 0);
  clear_screen(s);
  frame(s, frame_top, 1, frame_bottom, 40, 1, single_frame_attr);
  frame(s, frame_top, 41, frame_bottom, 80, 2, double_frame_attr);
  write_at(s, frame_top + 2, 3, "KEY ECHO");
  for (int ch = 0; ch < 256; ++ch) {
    const GlyphPlace p = glyph_place(ch);
    s.at(p.row, p.col) = Cell{static_cast<unsigned char>(ch), 7};
  }
  for (int attr = 0; attr < 128; ++attr) {
    const GlyphPlace p = colour_place(attr);
    s.at(p.row, p.col) = Cell{colour_sample_char, static_cast<unsigned char>(attr)};
  }
  s.at(blink_row, blink_col) = Cell{'B', blink_attr};
  set_cursor(s, {status_row, status_cursor_col, 1, 6, 7});
}

void show_status(Screen& s, double time_of_day) {
  set_colours(s, 0, 7);
  char time[32];
  std::snprintf(time, sizeof time, "TIME %.2f   ", time_of_day);
  write_at(s, status_row, time_col, time);
  write_at(s, status_row, display_col, s.display == DisplayType::monochrome ? "MONO" : "COLOUR");
  set_cursor(s, {status_row, status_cursor_col});
}

void show_log(Screen& s, const std::deque<std::string>& log, long count) {
  set_colours(s, 7, 0);
  window_clear(s, log_top, 1, log_bottom, 80, 0, 7);
  int row = log_top;
  for (const std::string& line : log) write_at(s, row++, 1, line);
  set_colours(s, 0, 7);
  write_at(s, status_row, 1, "COUNT " + std::to_string(count) + "   ");
  set_cursor(s, {status_row, status_cursor_col});
}

// Works the way a sector dump does: something new on the screen and a key
// poll every round, never waiting.
// Framed: the counter is drawn only for the frames the console wants, the
// screen only marked busy in between.
void busy(Console& console, double seconds, bool framed) {
  Screen& s = console.screen();
  const double start = console.time_of_day();
  long rounds = 0, frames = 0;
  while (console.time_of_day() - start < seconds && console.time_of_day() >= start) {
    ++rounds;
    if (!framed || console.frame_wanted()) {
      write_at(s, status_row, sleep_col, "BUSY " + std::to_string(rounds));
      ++frames;
    } else {
      mark_busy(s);
    }
    console.poll_key();
  }
  const std::string done = framed ? "FRAMED DONE " + std::to_string(rounds) + " " + std::to_string(frames)
                                  : "BUSY DONE " + std::to_string(rounds);
  write_at(s, status_row, sleep_col, done + " ");
}

std::string option(int argc, char** argv, const char* name, const char* fallback) {
  const std::size_t n = std::strlen(name);
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], name, n) == 0) return argv[i] + n;
  return fallback;
}

int run(int argc, char** argv) {
  const std::string end_key = option(argc, argv, "--end=", "0 64");
  const std::string abort_key = option(argc, argv, "--abort-key=", "");
  const std::string sleep_key = option(argc, argv, "--sleep-key=", "");
  const std::string busy_key = option(argc, argv, "--busy-key=", "");
  const std::string framed_key = option(argc, argv, "--framed-key=", "");
  const double sleep_seconds = std::atof(option(argc, argv, "--sleep-seconds=", "1").c_str());
  const double busy_seconds = std::atof(option(argc, argv, "--busy-seconds=", "2").c_str());
  TerminalConsole console;
  Screen& s = console.screen();
  draw(s);
  std::deque<std::string> log;
  long count = 0;
  show_log(s, log, count);
  show_status(s, console.time_of_day());
  for (;;) {
    const std::string k = console.poll_key();
    if (k.empty()) continue;
    const std::string bytes = key_bytes(k);
    log.push_back(log_line(++count, bytes));
    if (log.size() > static_cast<std::size_t>(log_bottom - log_top + 1)) log.pop_front();
    if (key::is_char(k, '!')) print_text(s, "\a");
    if (key::is_extended(k, key::insert)) {
      const bool block = s.cursor.first_line == 0;
      set_cursor(s, {std::nullopt, std::nullopt, std::nullopt, block ? 6 : 0, 7});
    }
    show_log(s, log, count);
    show_status(s, console.time_of_day());
    if (!sleep_key.empty() && bytes == sleep_key) {
      write_at(s, status_row, sleep_col, "SLEEPING");
      console.sleep(sleep_seconds);
      write_at(s, status_row, sleep_col, "AWAKE   ");
    }
    if (!busy_key.empty() && bytes == busy_key) busy(console, busy_seconds, false);
    if (!framed_key.empty() && bytes == framed_key) busy(console, busy_seconds, true);
    if (!abort_key.empty() && bytes == abort_key) std::abort();
    if (bytes == end_key) return 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const torvek::Interrupted&) {
    return 3;
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "key_echo: %s\n", e.what());
    return 4;
  }
}
