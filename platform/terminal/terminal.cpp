#include "platform/terminal/terminal.h"

#include <langinfo.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <curses.h>
#include <term.h>

#include "platform/terminal/key_parser.h"
#include "platform/terminal/key_table.h"
#include "platform/terminal/term_colours.h"
#include "platform/terminal/term_draw.h"
#include "platform/terminal/term_input.h"
#include "platform/terminal/terminal_signals.h"
#include "platform/terminal/tty.h"

namespace torvek {

namespace {

using Clock = std::chrono::steady_clock;

// How long the rest of an escape sequence may take to arrive after its
// first bytes; a lone Esc is Esc once it is over.
constexpr int escape_delay_ms = 25;
constexpr int idle_wait_ms = 15;
// Read on the coarse clock (a tick of 1 to 10 ms), as the dump asks
// whether it is due once per sector.
constexpr std::int64_t min_flush_gap_ns = 33'000'000;
// How often the polls of a busy program look at the terminal's input; the
// polls in between answer "no key" at the cost of a coarse clock read (a
// few nanoseconds; it moves on with the kernel's tick, 1 to 10 ms). A
// person cannot tell a few milliseconds, and a dump polls once per sector.
constexpr std::int64_t busy_look_gap_ns = 1'000'000;
// Empty polls in a row, with nothing drawn in between, after which the
// caller is taken to be waiting for a key and each poll may sleep.
constexpr int idle_polls_before_sleeping = 2;

std::string capability(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return "";
  return s;
}

// What undoes the screen's settings, for a crash to write without curses.
std::string exit_bytes(const std::string& normal_shape) {
  std::string bytes;
  for (const char* name : {"sgr0", "rmkx", "cnorm"}) bytes += capability(name);
  bytes += normal_shape;
  bytes += capability("rmcup");
  return bytes;
}

void set_utf8_locale() {
  std::setlocale(LC_ALL, "");
  const std::string_view codeset = nl_langinfo(CODESET);
  if (codeset != "UTF-8" && codeset != "utf8") std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace

struct TerminalConsole::State {
  SCREEN* term = nullptr;
  ShownScreen shown;
  bool too_small = false;
  bool gone = false;  // the terminal hung up or its input ended
  KeyTable keys;
  KeyInput input;  // bytes read from the terminal, not yet taken as keys

  unsigned long long flushed_revision = 0;
  std::int64_t last_flush_ns = 0;  // on CLOCK_MONOTONIC_COARSE
  // What the last frame_wanted() since the last poll answered, if one was
  // asked: the poll after it flushes then and only then.
  std::optional<bool> frame_answer;
  std::int64_t frame_asked_ns = 0;  // when it was asked, on the coarse clock

  unsigned long long polled_revision = 0;
  int idle_polls = 0;
  std::int64_t last_look_ns = 0;

  // The local time of day at the start of the last whole second read, so
  // the clock costs a clock read and not a time-zone lookup.
  time_t day_second = -1;
  int seconds_into_day = 0;
};

namespace {

using State = TerminalConsole::State;

void setup_colours(State& st, Screen& screen) {
  if (!has_colors() || colours_refused(std::getenv("NO_COLOR"))) {
    screen.display = DisplayType::monochrome;
    return;
  }
  if (start_color() != OK) return;
  st.shown.depth = choose_colour_depth(true, COLORS, COLOR_PAIRS);
  for (int p = 1; p < pair_limit(st.shown.depth); ++p) {
    const PairColours c = pair_colours(p, st.shown.depth);
    init_pair(static_cast<short>(p), static_cast<short>(c.fg), static_cast<short>(c.bg));
  }
}

// keypad() sends the entry's smkx, which puts the cursor keys in the
// application mode whose sequences terminfo lists; on most entries it also
// switches the numeric keypad to application mode (ESC =), whose keys would
// then send escape sequences instead of the digits, point and signs they are
// marked with. Only the keypad goes back to numeric mode (ESC >).
void enter_keypad_mode() {
  keypad(stdscr, TRUE);
  if (capability("smkx").find("\033=") != std::string::npos) emit("\033>");
}

void on_resize(State& st) {
  st.too_small = LINES < screen_rows || COLS < screen_cols;
  forget_shown(st.shown);
  erase();
  clearok(curscr, TRUE);
}

// SIGWINCH is ours, so curses learns the new size from us.
void take_new_size(State& st) {
  if (const auto size = terminal_size(STDOUT_FILENO)) resizeterm(size->rows, size->cols);
  on_resize(st);
}

// Stops the program the way the shell expects, with the terminal as it was
// before the start, and takes the screen back on resume.
void suspend(State& st) {
  terminal_signals::disarm();
  endwin();
  emit(st.shown.shapes.normal);
  terminal_signals::stop_process();
  terminal_signals::arm(exit_bytes(st.shown.shapes.normal));
  refresh();  // back to the program's modes
  enter_keypad_mode();
  on_resize(st);
}

// Whether terminfo has an entry for TERM; what the look allocated is freed.
bool terminal_type_known() {
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return false;
  del_curterm(cur_term);
  return true;
}

[[noreturn]] void interrupt(State& st, bool gone = false) {
  terminal_signals::request_interrupt();
  st.gone = st.gone || gone;
  Interrupted stop;
  stop.terminal_gone = st.gone;
  throw stop;
}

// Ends or stops the program when a signal asked for it, and takes the
// terminal's new size after a resize.
void answer_signals(TerminalConsole& console, State& st) {
  if (terminal_signals::interrupt_requested()) interrupt(st);
  if (terminal_signals::take_stop_request()) {
    suspend(st);
    console.flush();
  }
  if (terminal_signals::take_resize_request()) {
    take_new_size(st);
    console.flush();
  }
}

// Reads what the terminal sends within `timeout_ms`; true when it sent
// something. A terminal that is gone ends the program as SIGHUP does,
// instead of waking every poll at once for ever.
bool read_input(State& st, int timeout_ms) {
  const TerminalInput in = read_terminal(STDIN_FILENO, timeout_ms);
  if (in.gone) interrupt(st, true);
  feed(st.input, in.bytes);
  return !in.bytes.empty();
}

// The next key the terminal sent, or "". Ctrl-C ends the program and Ctrl-Z
// stops it; the rest of a sequence gets the escape delay to arrive.
std::string next_key(TerminalConsole& console, State& st) {
  read_input(st, 0);
  bool complete = false;
  for (;;) {
    const ParsedInput in = take_input(st.input, st.keys, complete);
    switch (in.kind) {
      case InputKind::nothing:
        return "";
      case InputKind::partial:
        complete = !read_input(st, escape_delay_ms);
        break;
      case InputKind::key:
        if (!in.key.empty()) return in.key;
        break;
      case InputKind::interrupt:
        interrupt(st);
      case InputKind::suspend:
        suspend(st);
        console.flush();
        break;
    }
  }
}

std::int64_t coarse_clock_ns(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// A caller that drew since its last poll works; it is never taken to be
// waiting.
bool drew_since_last_poll(State& st, const Screen& screen) {
  const bool drew = screen.revision != st.polled_revision;
  st.polled_revision = screen.revision;
  return drew;
}

// A working caller's poll between two looks at the terminal: the answer of
// the last look ("no key") is all it needs.
bool between_looks(State& st, std::int64_t now) {
  if (!st.input.waiting.empty()) return false;
  if (now - st.last_look_ns < busy_look_gap_ns) return true;
  st.last_look_ns = now;
  return false;
}

bool needs_flush(const State& st, const Screen& screen) {
  return !st.shown.valid || st.flushed_revision != screen.revision || st.shown.rung_beeps != screen.beeps;
}

bool flush_due(const State& st, std::int64_t now) {
  return !st.shown.valid || now - st.last_flush_ns >= min_flush_gap_ns;
}

// A caller at work draws far more often than a person can see. One that
// asked whether a frame was wanted drew for the answer it got.
void flush_when_due(TerminalConsole& console, const State& st, std::optional<bool> frame_answer) {
  if (!needs_flush(st, console.screen())) return;
  if (frame_answer.value_or(flush_due(st, coarse_clock_ns(CLOCK_MONOTONIC_COARSE)))) console.flush();
}

// Empty polls in a row with nothing drawn: the caller waits for a key.
bool caller_waits(State& st) { return ++st.idle_polls >= idle_polls_before_sleeping; }

}  // namespace

TerminalConsole::TerminalConsole() : state_(std::make_unique<State>()) {
  State& st = *state_;
  set_utf8_locale();
  const char* term = std::getenv("TERM");
  const std::string term_name = term ? term : "";
  // A terminal type the terminfo database does not know is told before
  // newterm, which keeps what it allocated when it fails.
  if (!terminal_type_known()) throw std::runtime_error("cannot start the terminal (TERM=" + term_name + ")");
  terminal_signals::save_modes();
  terminal_signals::clear_requests();
  // Ours before curses starts, so it leaves them alone.
  terminal_signals::install();
  st.term = newterm(nullptr, stdout, stdin);
  if (st.term == nullptr) {
    terminal_signals::uninstall();
    throw std::runtime_error("cannot start the terminal (TERM=" + term_name + ")");
  }
  // curses starts on a terminal that cannot place the cursor (dumb, or a
  // printing one) and would scroll the screen past line by line.
  if (capability("cup").empty()) {
    endwin();
    delscreen(st.term);
    terminal_signals::restore_modes();
    terminal_signals::uninstall();
    throw std::runtime_error("the terminal cannot place the cursor (TERM=" + term_name + ")");
  }
  raw();
  noecho();
  nonl();
  // The console reads the terminal itself; curses must not look at its
  // input while it draws.
  typeahead(-1);
  enter_keypad_mode();
  setup_colours(st, screen_);
  st.keys = build_key_table(capability);
  st.shown.shapes = shape_sequences_for(term_name);
  terminal_signals::arm(exit_bytes(st.shown.shapes.normal));
  on_resize(st);
  flush();
}

TerminalConsole::~TerminalConsole() {
  State& st = *state_;
  terminal_signals::disarm();
  endwin();
  emit(st.shown.shapes.normal);
  delscreen(st.term);
  terminal_signals::restore_modes();
  terminal_signals::uninstall();
}

void TerminalConsole::flush() {
  State& st = *state_;
  st.flushed_revision = screen_.revision;
  st.last_flush_ns = coarse_clock_ns(CLOCK_MONOTONIC_COARSE);
  if (st.too_small) {
    draw_too_small_notice(st.shown, screen_);
  } else {
    draw_screen(st.shown, screen_);
  }
}

std::string TerminalConsole::poll_key() {
  State& st = *state_;
  answer_signals(*this, st);
  const bool working = drew_since_last_poll(st, screen_);
  const std::optional<bool> frame_answer = std::exchange(st.frame_answer, std::nullopt);
  // A frame asked for a moment ago read the clock already.
  if (working && between_looks(st, frame_answer ? st.frame_asked_ns : coarse_clock_ns(CLOCK_MONOTONIC_COARSE))) {
    st.idle_polls = 0;
    if (frame_answer == true) flush_when_due(*this, st, frame_answer);
    return "";
  }
  for (int attempt = 0;; ++attempt) {
    const std::string k = next_key(*this, st);
    if (!k.empty() || working) {
      st.idle_polls = 0;
      flush_when_due(*this, st, frame_answer);
      return k;
    }
    if (needs_flush(st, screen_)) flush();
    if (attempt > 0 || !caller_waits(st)) return "";
    // Everything read was parsed above, so poll(2) sees every byte still to come.
    read_input(st, idle_wait_ms);
    answer_signals(*this, st);
  }
}

double TerminalConsole::time_of_day() {
  State& st = *state_;
  // Hundredths are all it gives, and the dump asks once per sector: the
  // coarse clock (a tick of 1 to 10 ms) is exact enough and far cheaper.
  timespec ts{};
  clock_gettime(CLOCK_REALTIME_COARSE, &ts);
  if (ts.tv_sec != st.day_second) {
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    const int seconds = std::min(local.tm_sec, 59);  // a leap second stays inside the day
    st.day_second = ts.tv_sec;
    st.seconds_into_day = (local.tm_hour * 60 + local.tm_min) * 60 + seconds;
  }
  const long hundredths = ts.tv_nsec / 10'000'000;
  return st.seconds_into_day + hundredths / 100.0;
}

bool TerminalConsole::frame_wanted() {
  State& st = *state_;
  st.frame_asked_ns = coarse_clock_ns(CLOCK_MONOTONIC_COARSE);
  st.frame_answer = flush_due(st, st.frame_asked_ns);
  return *st.frame_answer;
}

void TerminalConsole::show_frame() {
  State& st = *state_;
  if (st.frame_answer != true) return;
  if (needs_flush(st, screen_)) flush();
}

void TerminalConsole::sleep(double seconds) {
  flush();
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(std::max(0.0, seconds)));
  for (;;) {
    answer_signals(*this, *state_);
    const auto left = end - Clock::now();
    if (left <= Clock::duration::zero()) return;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    timespec ts{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    nanosleep(&ts, nullptr);  // a signal cuts it short and the loop looks at it
  }
}

}  // namespace torvek
