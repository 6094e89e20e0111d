#include "platform/terminal/terminal.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include <curses.h>

#include "platform/console/cp437.h"
#include "platform/console/keys.h"
#include "platform/terminal/term_colours.h"
#include "platform/terminal/term_keys.h"
#include "platform/terminal/terminal_signals.h"

namespace torvek {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int escape_delay_ms = 25;
constexpr int idle_wait_ms = 15;
constexpr auto min_flush_gap = std::chrono::milliseconds(33);
// How often a busy program looks whether the terminal is still there.
constexpr auto hang_up_check_gap = std::chrono::milliseconds(50);
// How often the polls of a busy program look at the terminal's input; the
// polls in between answer "no key" at the cost of a coarse clock read (a
// few nanoseconds; it moves on with the kernel's tick, 1 to 10 ms). A
// person cannot tell a few milliseconds, and a dump polls once per sector.
constexpr std::int64_t busy_look_gap_ns = 1'000'000;
// Empty polls in a row, with nothing drawn in between, after which the
// caller is taken to be waiting for a key and each poll may sleep.
constexpr int idle_polls_before_sleeping = 2;

struct ShapeSequences {
  std::string block;
  std::string underline;
  std::string normal;
};

ShapeSequences shape_sequences_for(std::string_view term) {
  if (term.starts_with("linux")) return {"\033[?8c", "\033[?2c", "\033[?0c"};
  return {"\033[2 q", "\033[4 q", "\033[0 q"};
}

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

struct RawKey {
  bool is_code = false;  // a curses key code rather than a character
  int value = 0;
};

}  // namespace

struct TerminalConsole::State {
  SCREEN* term = nullptr;
  ColourDepth depth = ColourDepth::none;
  ShapeSequences shapes;
  std::unordered_map<int, std::string> codes;
  std::deque<RawKey> pending;

  // What the terminal shows, so a flush sends only what changed.
  CellGrid shown{};
  bool shown_valid = false;
  bool too_small = false;
  int shown_visible = -1;
  int shown_block = -1;
  unsigned rung_beeps = 0;
  unsigned long long flushed_revision = 0;
  Clock::time_point last_flush{};

  unsigned long long polled_revision = 0;
  int idle_polls = 0;
  Clock::time_point last_hang_up_check{};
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
  st.depth = choose_colour_depth(true, COLORS, COLOR_PAIRS);
  for (int p = 1; p < pair_limit(st.depth); ++p) {
    const PairColours c = pair_colours(p, st.depth);
    init_pair(static_cast<short>(p), static_cast<short>(c.fg), static_cast<short>(c.bg));
  }
}

// A code of our own for a sequence terminfo does not know, clear of the
// codes curses gives the terminal's extended keys.
int free_key_code(int& next) {
  while (has_key(next)) ++next;
  return next++;
}

void map_sequence(State& st, const char* bytes, const std::string& key, int& next_code) {
  const int code = key_defined(bytes);
  if (code > 0) {
    st.codes.emplace(code, key);  // terminfo's own meaning wins
  } else if (code == 0) {
    const int own = free_key_code(next_code);
    if (define_key(bytes, own) == OK) st.codes[own] = key;
  }
}

void setup_keys(State& st) {
  auto& c = st.codes;
  c[KEY_BACKSPACE] = std::string(1, key::backspace);
  c[KEY_ENTER] = std::string(1, key::enter);
  c[KEY_BTAB] = key::extended(key::shift_tab);
  for (int n = 1; n <= 9; ++n) c[KEY_F(n)] = key::extended(static_cast<key::Scan>(key::f1 + n - 1));
  c[KEY_HOME] = c[KEY_A1] = key::extended(key::home);
  c[KEY_END] = c[KEY_C1] = key::extended(key::end);
  c[KEY_PPAGE] = c[KEY_A3] = key::extended(key::page_up);
  c[KEY_NPAGE] = c[KEY_C3] = key::extended(key::page_down);
  c[KEY_IC] = key::extended(key::insert);
  c[KEY_DC] = key::extended(key::del);
  c[KEY_UP] = key::extended(key::up);
  c[KEY_DOWN] = key::extended(key::down);
  c[KEY_LEFT] = key::extended(key::left);
  c[KEY_RIGHT] = key::extended(key::right);

  int next_code = KEY_MAX + 1;
  const std::array<std::pair<const char*, key::Scan>, 3> ctrl_keys = {
      {{"kLFT5", key::ctrl_left}, {"kRIT5", key::ctrl_right}, {"kEND5", key::ctrl_end}}};
  for (const auto& [name, scan] : ctrl_keys) {
    const std::string seq = capability(name);
    if (!seq.empty()) map_sequence(st, seq.c_str(), key::extended(scan), next_code);
  }
  for (const KeySequence& s : fixed_key_sequences())
    map_sequence(st, std::string(s.bytes).c_str(), key::extended(s.scan), next_code);
  map_sequence(st, "\033OM", std::string(1, key::enter), next_code);  // keypad Enter
}

void emit(const std::string& bytes) {
  terminal_signals::write_all(STDOUT_FILENO, bytes.data(), bytes.size());
}

// keypad() sends the entry's smkx, which on most entries also switches the
// numeric keypad to application mode (ESC =): its keys would then send
// escape sequences instead of the digits, point and signs they are marked
// with. The cursor keys stay in application mode; only the keypad goes
// back to numeric mode (ESC >). Called after every smkx curses sends.
void keep_keypad_numeric() {
  if (capability("smkx").find("\033=") != std::string::npos) emit("\033>");
}

void ring_bells(State& st, const Screen& screen) {
  for (; st.rung_beeps != screen.beeps; ++st.rung_beeps) ::beep();
}

void draw_cell(const State& st, int row, int col, Cell cell) {
  const CellLook look = cell_look(cell.attr, st.depth);
  attr_t attrs = A_NORMAL;
  if (look.bold) attrs |= A_BOLD;
  if (look.blink) attrs |= A_BLINK;
  if (look.reverse) attrs |= A_REVERSE;
  const wchar_t text[2] = {static_cast<wchar_t>(cp437_to_unicode(cell.ch)), L'\0'};
  cchar_t cc;
  setcchar(&cc, text, attrs, static_cast<short>(look.pair), nullptr);
  // The bottom-right cell reports ERR after drawing; nothing to do about it.
  mvadd_wch(row, col, &cc);
}

void draw_cells(State& st, const Screen& screen) {
  for (int r = 0; r < screen_rows; ++r) {
    for (int c = 0; c < screen_cols; ++c) {
      const std::size_t i = static_cast<std::size_t>(r * screen_cols + c);
      if (st.shown_valid && st.shown[i] == screen.cells[i]) continue;
      draw_cell(st, r, c, screen.cells[i]);
      st.shown[i] = screen.cells[i];
    }
  }
  st.shown_valid = true;
}

void show_cursor(State& st, const Cursor& cursor) {
  const int visible = cursor.visible ? 1 : 0;
  if (visible != st.shown_visible) curs_set(visible);
  move(cursor.row - 1, cursor.col - 1);
  refresh();
  if (!cursor.visible) {
    st.shown_visible = 0;
    return;
  }
  // curs_set(1) may reset the shape (the linux console's cnorm does), so
  // the shape goes out after it.
  const int block = cursor.first_line == 0 ? 1 : 0;
  if (block != st.shown_block || st.shown_visible != 1)
    emit(block ? st.shapes.block : st.shapes.underline);
  st.shown_visible = 1;
  st.shown_block = block;
}

void draw_notice() {
  erase();
  const std::string line1 = "Terminal too small for torvek.";
  const std::string line2 =
      "Need 80x25, have " + std::to_string(COLS) + "x" + std::to_string(LINES) + ".";
  mvaddnstr(0, 0, line1.c_str(), COLS);
  if (LINES > 1) mvaddnstr(1, 0, line2.c_str(), COLS);
  curs_set(0);
  refresh();
}

void forget_shown(State& st) {
  st.shown_valid = false;
  st.shown_visible = -1;
  st.shown_block = -1;
}

void on_resize(State& st) {
  st.too_small = LINES < screen_rows || COLS < screen_cols;
  forget_shown(st);
  erase();
  clearok(curscr, TRUE);
}

std::optional<RawKey> read_raw(State& st) {
  if (!st.pending.empty()) {
    const RawKey k = st.pending.front();
    st.pending.pop_front();
    return k;
  }
  wint_t ch = 0;
  const int rc = wget_wch(stdscr, &ch);
  if (rc == ERR) return std::nullopt;
  return RawKey{rc == KEY_CODE_YES, static_cast<int>(ch)};
}

// Takes the rest of a sequence that Esc and `introducer` opened, up to and
// with its final byte; a byte that cannot belong to it is left for the
// next poll.
void drop_unknown_sequence(State& st, char32_t introducer) {
  for (std::size_t index = 0;; ++index) {
    const auto raw = read_raw(st);
    if (!raw) return;
    const auto ch = static_cast<char32_t>(raw->value);
    const SequencePlace place =
        raw->is_code ? SequencePlace::outside : place_in_sequence(introducer, index, ch);
    if (place == SequencePlace::outside) {
      st.pending.push_front(*raw);
      return;
    }
    if (place == SequencePlace::last) return;
  }
}

[[noreturn]] void interrupt() {
  terminal_signals::request_interrupt();
  throw Interrupted();
}

// The terminal is gone (hung up, or its other side closed) when poll(2)
// says so, or says there is input while none waits to be read: an end of
// file. Curses has no keys of its own left when this is asked.
bool hung_up(short revents) {
  if ((revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return true;
  if ((revents & POLLIN) == 0) return false;
  int waiting = 0;
  return ::ioctl(STDIN_FILENO, FIONREAD, &waiting) != 0 || waiting == 0;
}

// Waits up to `timeout_ms` for input; a terminal that is gone ends the
// program as SIGHUP does, instead of waking every poll at once for ever.
void wait_for_input(int timeout_ms) {
  pollfd pfd{STDIN_FILENO, POLLIN, 0};
  if (::poll(&pfd, 1, timeout_ms) > 0 && hung_up(pfd.revents)) interrupt();
}

std::int64_t coarse_clock_ns(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// The same look without waiting, now and then while the program works and
// polls without ever sleeping.
void check_hang_up(State& st) {
  const Clock::time_point now = Clock::now();
  if (now - st.last_hang_up_check < hang_up_check_gap) return;
  st.last_hang_up_check = now;
  wait_for_input(0);
}

}  // namespace

TerminalConsole::TerminalConsole() : state_(std::make_unique<State>()) {
  State& st = *state_;
  set_utf8_locale();
  terminal_signals::save_modes();
  terminal_signals::clear_requests();
  // Ours before curses starts, so it leaves them alone.
  terminal_signals::install();
  st.term = newterm(nullptr, stdout, stdin);
  const char* term = std::getenv("TERM");
  const std::string term_name = term ? term : "";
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
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  keep_keypad_numeric();
  nodelay(stdscr, TRUE);
  set_escdelay(escape_delay_ms);
  setup_colours(st, screen_);
  setup_keys(st);
  st.shapes = shape_sequences_for(term_name);
  terminal_signals::arm(exit_bytes(st.shapes.normal));
  on_resize(st);
  flush();
}

TerminalConsole::~TerminalConsole() {
  State& st = *state_;
  terminal_signals::disarm();
  endwin();
  emit(st.shapes.normal);
  delscreen(st.term);
  terminal_signals::restore_modes();
  terminal_signals::uninstall();
}

void TerminalConsole::flush() {
  State& st = *state_;
  ring_bells(st, screen_);
  st.flushed_revision = screen_.revision;
  st.last_flush = Clock::now();
  if (st.too_small) {
    draw_notice();
    return;
  }
  draw_cells(st, screen_);
  show_cursor(st, screen_.cursor);
}

namespace {

bool needs_flush(const State& st, const Screen& screen) {
  return !st.shown_valid || st.flushed_revision != screen.revision || st.rung_beeps != screen.beeps;
}

// Stops the program the way the shell expects, with the terminal as it was
// before the start, and takes the screen back on resume.
void suspend(State& st) {
  terminal_signals::disarm();
  endwin();
  emit(st.shapes.normal);
  terminal_signals::stop_process();
  terminal_signals::arm(exit_bytes(st.shapes.normal));
  refresh();  // back to the program's modes
  // Curses would send smkx again at the next getch; sending it now lets the
  // keypad be put back to numeric mode after it.
  keypad(stdscr, TRUE);
  keep_keypad_numeric();
  on_resize(st);
}

// Ends or stops the program when a signal asked for it.
void answer_signals(TerminalConsole& console, State& st) {
  if (terminal_signals::interrupt_requested()) interrupt();
  if (terminal_signals::take_stop_request()) {
    suspend(st);
    console.flush();
  }
}

}  // namespace

std::string TerminalConsole::poll_key() {
  State& st = *state_;
  answer_signals(*this, st);
  const bool changed = screen_.revision != st.polled_revision;
  st.polled_revision = screen_.revision;
  // A caller that drew since its last poll works; it is never taken to be
  // waiting, so an answer from the last look is all it needs.
  if (changed && st.pending.empty()) {
    const std::int64_t now = coarse_clock_ns(CLOCK_MONOTONIC_COARSE);
    if (now - st.last_look_ns < busy_look_gap_ns) {
      st.idle_polls = 0;
      return "";
    }
    st.last_look_ns = now;
  }
  check_hang_up(st);

  for (int attempt = 0;; ++attempt) {
    std::string k;
    while (const auto raw = read_raw(st)) {
      if (raw->is_code) {
        if (raw->value == KEY_RESIZE) {
          on_resize(st);
          continue;
        }
        if (raw->value == KEY_SUSPEND) {  // the linux entry names Ctrl-Z so
          suspend(st);
          continue;
        }
        if (const auto it = st.codes.find(raw->value); it != st.codes.end()) k = it->second;
      } else if (raw->value == ctrl_c) {
        interrupt();
      } else if (raw->value == ctrl_z) {
        suspend(st);
      } else if (raw->value == key::esc) {
        const auto next = read_raw(st);
        if (!next) {
          k = std::string(1, key::esc);
        } else if (next->is_code || next->value < ' ') {
          st.pending.push_front(*next);  // a key of its own after a lone Esc
          k = std::string(1, key::esc);
        } else if (opens_sequence(static_cast<char32_t>(next->value))) {
          drop_unknown_sequence(st, static_cast<char32_t>(next->value));
        } else {
          k = key_after_escape(static_cast<char32_t>(next->value));
        }
      } else {
        k = key_for_char(static_cast<char32_t>(raw->value));
      }
      if (!k.empty()) break;
    }
    if (!k.empty()) {
      st.idle_polls = 0;
      if (needs_flush(st, screen_) && Clock::now() - st.last_flush >= min_flush_gap) flush();
      return k;
    }
    if (changed) {
      st.idle_polls = 0;
      if (needs_flush(st, screen_) && Clock::now() - st.last_flush >= min_flush_gap) flush();
      return "";
    }
    // Nothing drawn since the last poll: the caller waits for a key.
    if (needs_flush(st, screen_)) flush();
    if (attempt > 0 || ++st.idle_polls < idle_polls_before_sleeping) return "";
    // Curses was drained above, so poll(2) sees every byte still to come.
    wait_for_input(idle_wait_ms);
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
