// The terminal console for real: the key echo program in an 80x25 tmux pane
// under several terminal types. Glyphs and colours are read back from the
// pane, keys are typed with send-keys, and the terminal's modes are
// compared before and after the program ran.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/console/cp437.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"
#include "tests/terminal/key_echo_layout.h"

namespace {

using namespace std::chrono_literals;
using torvek::testing::TmuxSession;
namespace layout = torvek::testing::key_echo;

const std::string key_echo = KEY_ECHO_PATH;
const std::string job_runner = JOB_RUNNER_PATH;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// ---- reading capture-pane -e back into cells ----

struct Look {
  int fg = -1;  // -1: the terminal's default
  int bg = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};

struct PaneCell {
  std::string text;
  Look look;
};

void apply_sgr(Look& look, const std::string& params) {
  std::vector<int> p;
  std::stringstream ss(params);
  for (std::string item; std::getline(ss, item, ';');) p.push_back(item.empty() ? 0 : std::stoi(item));
  if (p.empty()) p.push_back(0);
  for (std::size_t i = 0; i < p.size(); ++i) {
    const int v = p[i];
    if (v == 0) look = Look{};
    else if (v == 1) look.bold = true;
    else if (v == 22) look.bold = false;
    else if (v == 5) look.blink = true;
    else if (v == 25) look.blink = false;
    else if (v == 7) look.reverse = true;
    else if (v == 27) look.reverse = false;
    else if (v >= 30 && v <= 37) look.fg = v - 30;
    else if (v >= 90 && v <= 97) look.fg = v - 90 + 8;
    else if (v == 39) look.fg = -1;
    else if (v >= 40 && v <= 47) look.bg = v - 40;
    else if (v >= 100 && v <= 107) look.bg = v - 100 + 8;
    else if (v == 49) look.bg = -1;
    else if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5) {
      (v == 38 ? look.fg : look.bg) = p[i + 2];
      i += 2;
    }
  }
}

// Rows of cells; every glyph the program draws is one column wide.
std::vector<std::vector<PaneCell>> parse_capture(const std::string& captured) {
  std::vector<std::vector<PaneCell>> rows(1);
  Look look;
  for (std::size_t i = 0; i < captured.size();) {
    const unsigned char c = static_cast<unsigned char>(captured[i]);
    if (c == '\033' && i + 1 < captured.size() && captured[i + 1] == '[') {
      const std::size_t end = captured.find_first_of("ABCDEFGHJKSTfmnsu", i + 2);
      if (end == std::string::npos) break;
      if (captured[end] == 'm') apply_sgr(look, captured.substr(i + 2, end - i - 2));
      i = end + 1;
    } else if (c == '\n') {
      rows.emplace_back();
      ++i;
    } else {
      std::size_t len = 1;
      if (c >= 0xF0) len = 4;
      else if (c >= 0xE0) len = 3;
      else if (c >= 0xC0) len = 2;
      rows.back().push_back({captured.substr(i, len), look});
      i += len;
    }
  }
  return rows;
}

// What a cell of PC attribute `attr` must look like, normalised so that a
// bright foreground by colours 8-15 and one by bold compare equal, and the
// terminal's default colours count as light grey on black.
struct PcLook {
  int fg = 7;
  int bg = 0;
  bool blink = false;
  bool operator==(const PcLook&) const = default;
};

std::ostream& operator<<(std::ostream& os, const PcLook& l) {
  return os << "fg " << l.fg << " bg " << l.bg << (l.blink ? " blink" : "");
}

// ANSI colour index (red-green-blue bit order) to PC colour number.
constexpr std::array<int, 8> pc_of_ansi = {0, 4, 2, 6, 1, 5, 3, 7};

PcLook as_pc(const Look& l) {
  PcLook out;
  const int fg = l.fg < 0 ? 7 : l.fg;
  out.fg = pc_of_ansi[fg & 7] | ((fg >= 8 || l.bold) ? 8 : 0);
  out.bg = l.bg < 0 ? 0 : pc_of_ansi[l.bg & 7];
  out.blink = l.blink;
  return out;
}

PcLook expected_look(int attr) { return {attr & 15, (attr >> 4) & 7, (attr & 0x80) != 0}; }

// ---- the program in a pane ----

struct Shapes {
  std::string block, underline, normal;
};

Shapes shapes_for(const std::string& term) {
  if (term.rfind("linux", 0) == 0) return {"\033[?8c", "\033[?2c", "\033[?0c"};
  return {"\033[2 q", "\033[4 q", "\033[0 q"};
}

class KeyEcho : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!torvek::testing::tmux_available()) return torvek::testing::skip_or_fail("tmux is not installed");
  }

  // Starts key echo under a shell that records the terminal modes before
  // and after it and prints its exit status, so a test can tell that the
  // program gave the terminal back. The shell waits for a line first, so
  // pipe-pane records the program's output from its first byte, and stays
  // afterwards, so the pane can still be read.
  void start(const std::string& args = "", const std::string& env = "") {
    before_ = dir_.file("before");
    after_ = dir_.file("after");
    recording_ = dir_.file("output");
    // No core files from the signals that dump one.
    const std::string script = "ulimit -c 0; read go; stty -a >" + before_ + "; " + env + " " + key_echo + " " + args +
                               "; echo \"EXIT $?\"; stty -a >" + after_ + "; echo DONE; exec sleep 600";
    session_.emplace("sh -c '" + script + "'", GetParam());
    session_->tmux("pipe-pane -O -t t 'cat >" + recording_ + "'");
    session_->send_key("Enter");
    ASSERT_TRUE(session_->wait_for_text("COUNT 0")) << session_->capture_text();
  }

  std::string recorded() const { return read_file(recording_); }

  void press(const std::string& name) {
    if (name == "Escape") session_->send_escape();
    else session_->send_key(name);
  }

  // Waits for the log line of the next key and returns its bytes.
  std::optional<std::string> next_logged() {
    const std::string prefix = torvek::testing::key_echo::log_line(++count_, "");
    std::optional<std::string> bytes;
    session_->wait_for([&](const std::string& screen) {
      const std::size_t at = screen.find(prefix);
      if (at == std::string::npos) return false;
      const std::size_t eol = screen.find('\n', at);
      bytes = screen.substr(at + prefix.size(), eol - at - prefix.size());
      return true;
    }, 10s);
    return bytes;
  }

  bool ended_with(const std::string& status) const {
    return session_->wait_for([&](const std::string& screen) {
      return screen.find("EXIT " + status + "\n") != std::string::npos &&
             screen.find("DONE") != std::string::npos;
    });
  }

  void expect_modes_restored() const {
    const std::string before = read_file(before_);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(read_file(after_), before);
    EXPECT_EQ(session_->tmux("display -p -t t '#{alternate_on}'"), "0\n");
    EXPECT_TRUE(session_->cursor().visible);
    const Shapes shapes = shapes_for(GetParam());
    const std::string out = recorded();
    const std::size_t last_block = out.rfind(shapes.block);
    ASSERT_NE(last_block, std::string::npos) << "the block shape was never set";
    const std::size_t last_normal = out.rfind(shapes.normal);
    EXPECT_TRUE(last_normal != std::string::npos && last_normal > last_block)
        << "the normal cursor shape was not put back";
  }

  int pid() const { return std::stoi(session_->tmux("display -p -t t '#{pane_pid}'")); }

  // Under start(), the program is the one child of the pane's shell.
  int program_pid() const {
    const int sh = pid();
    const std::string children =
        read_file("/proc/" + std::to_string(sh) + "/task/" + std::to_string(sh) + "/children");
    return children.empty() ? -1 : std::stoi(children);
  }

  torvek::testing::TempDir dir_;
  std::optional<TmuxSession> session_;
  std::string before_, after_, recording_;
  long count_ = 0;
};

TEST_P(KeyEcho, DrawsEveryCp437GlyphAndTheFrames) {
  start();
  const std::vector<std::string> lines = session_->capture();
  ASSERT_GE(lines.size(), 13u);
  for (int row = 0; row < 4; ++row) {
    std::string bytes;
    for (int i = 0; i < layout::glyphs_per_row; ++i)
      bytes += static_cast<char>(row * layout::glyphs_per_row + i);
    std::string expected = torvek::cp437_to_utf8(bytes);
    expected.erase(expected.find_last_not_of(' ') + 1);
    EXPECT_EQ(lines[static_cast<std::size_t>(layout::glyph_top - 1 + row)], expected) << "glyph row " << row;
  }
  // A few glyphs spelt out, so a wrong table cannot agree with itself.
  const std::string& top = lines[0];
  EXPECT_EQ(top.rfind("┌──", 0), 0u) << top;
  EXPECT_NE(top.find("┐╔══"), std::string::npos) << top;
  EXPECT_NE(top.find("═╗"), std::string::npos) << top;
  EXPECT_EQ(lines[1].rfind("│", 0), 0u);
  EXPECT_NE(lines[1].find("│║"), std::string::npos);
  EXPECT_EQ(lines[5].rfind("└──", 0), 0u);
  EXPECT_NE(lines[5].find("┘╚══"), std::string::npos);
  EXPECT_EQ(lines[6].rfind(" ☺☻♥", 0), 0u) << lines[6];
  EXPECT_NE(lines[8].find("░▒▓│┤"), std::string::npos) << lines[8];
  EXPECT_NE(lines[7].find("~⌂"), std::string::npos) << lines[7];
  // No control byte reached the terminal as a glyph: the pane would show
  // "^A" and every later column of the row would be shifted.
  EXPECT_EQ(recorded().find('\x01'), std::string::npos);
}

TEST_P(KeyEcho, ShowsEveryColourPairAndBlink) {
  start();
  const auto rows = parse_capture(session_->capture_with_attributes());
  auto cell = [&](int row, int col) -> const PaneCell& {
    return rows.at(static_cast<std::size_t>(row - 1)).at(static_cast<std::size_t>(col - 1));
  };
  for (int attr = 0; attr < 128; ++attr) {
    const layout::GlyphPlace p = layout::colour_place(attr);
    const PaneCell& c = cell(p.row, p.col);
    EXPECT_EQ(c.text, "#");
    EXPECT_EQ(as_pc(c.look), expected_look(attr)) << "attribute " << attr;
  }
  EXPECT_EQ(as_pc(cell(layout::blink_row, layout::blink_col).look), expected_look(layout::blink_attr));
  EXPECT_EQ(as_pc(cell(1, 1).look), expected_look(layout::single_frame_attr));
  EXPECT_EQ(as_pc(cell(6, 80).look), expected_look(layout::double_frame_attr));
  EXPECT_EQ(as_pc(cell(layout::status_row, 1).look), expected_look(0x70));
  EXPECT_EQ(as_pc(cell(layout::glyph_top, 2).look), expected_look(0x07));
  EXPECT_NE(session_->capture_text().find("COLOUR"), std::string::npos);
}

TEST(KeyEchoMonochrome, ATerminalWithoutColoursGetsReverseVideoAndTheMonochromeType) {
  if (!torvek::testing::tmux_available()) return torvek::testing::skip_or_fail("tmux is not installed");
  TmuxSession session(key_echo + " --end=none", "vt100");
  ASSERT_TRUE(session.wait_for_text("COUNT 0")) << session.capture_text();
  EXPECT_NE(session.capture_text().find("MONO"), std::string::npos);
  const auto rows = parse_capture(session.capture_with_attributes());
  ASSERT_GE(rows.size(), 25u);
  const PaneCell& status = rows[layout::status_row - 1].at(0);
  EXPECT_EQ(status.text, "C");
  EXPECT_TRUE(status.look.reverse);
  EXPECT_FALSE(rows[layout::glyph_top - 1].at(1).look.reverse);
}

// NO_COLOR with any value but an empty one turns a colour terminal into a
// monochrome one: no colour reaches the pane, light backgrounds are reverse
// video, and the screens are told the display type.
TEST(KeyEchoNoColor, AnyValueButAnEmptyOneGivesTheMonochromeDisplayType) {
  if (!torvek::testing::tmux_available()) return torvek::testing::skip_or_fail("tmux is not installed");
  struct Case {
    const char* setting;
    bool monochrome;
  };
  const Case cases[] = {{"NO_COLOR=1", true}, {"NO_COLOR=no", true}, {"NO_COLOR=", false}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    TmuxSession session(std::string(c.setting) + " " + key_echo + " --end=none", "tmux-256color");
    ASSERT_TRUE(session.wait_for_text("COUNT 0")) << session.capture_text();
    const std::string text = session.capture_text();
    EXPECT_NE(text.find(c.monochrome ? "MONO" : "COLOUR"), std::string::npos) << text;
    const auto rows = parse_capture(session.capture_with_attributes());
    ASSERT_GE(rows.size(), 25u);
    int coloured = 0;
    for (const auto& row : rows)
      for (const PaneCell& cell : row) coloured += cell.look.fg >= 0 || cell.look.bg >= 0;
    const PaneCell& status = rows[layout::status_row - 1].at(0);
    const PaneCell& red_frame = rows[layout::frame_top - 1].at(40);
    if (c.monochrome) {
      EXPECT_EQ(coloured, 0) << "cells with a colour of their own";
      EXPECT_TRUE(status.look.reverse);
      EXPECT_TRUE(red_frame.look.reverse);
      EXPECT_TRUE(red_frame.look.bold);  // yellow is a bright colour
      EXPECT_FALSE(rows[layout::glyph_top - 1].at(1).look.reverse);
    } else {
      EXPECT_GT(coloured, 0);
      EXPECT_EQ(as_pc(red_frame.look), expected_look(layout::double_frame_attr));
    }
  }
}

// A terminal that cannot place the cursor gets no screen drawn over it line
// by line: the console refuses it with a reason, before drawing anything.
TEST(KeyEchoDumbTerminal, IsRefusedWithTheReasonAndNothingDrawn) {
  if (!torvek::testing::tmux_available()) return torvek::testing::skip_or_fail("tmux is not installed");
  TmuxSession session("sh -c '" + key_echo + "; echo \"EXIT $?\"; exec sleep 600'", "dumb");
  ASSERT_TRUE(session.wait_for_text("EXIT ")) << session.capture_text();
  const std::string screen = session.capture_text();
  EXPECT_NE(screen.find("EXIT 4"), std::string::npos) << screen;
  EXPECT_NE(screen.find("TERM=dumb"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("KEY ECHO"), std::string::npos) << screen;
  for (const char* frame_glyph : {"\u2500", "\u2550"})
    EXPECT_EQ(screen.find(frame_glyph), std::string::npos) << screen;
}

struct KeyCase {
  std::string send;     // a send-keys name, or literal text after "lit:"
  std::string logged;   // the key string's bytes; "" when the key gives none
};

const std::vector<KeyCase> key_cases = {
    {"F1", "0 59"},      {"F2", "0 60"},       {"F3", "0 61"},        {"F4", "0 62"},
    {"F5", "0 63"},      {"F6", "0 64"},       {"F7", "0 65"},        {"F8", "0 66"},
    {"F9", "0 67"},      {"Home", "0 71"},     {"End", "0 79"},       {"PPage", "0 73"},
    {"NPage", "0 81"},   {"IC", "0 82"},       {"DC", "0 83"},        {"Up", "0 72"},
    {"Down", "0 80"},    {"Left", "0 75"},     {"Right", "0 77"},     {"BTab", "0 15"},
    {"Tab", "9"},        {"Enter", "13"},      {"KPEnter", "13"},     {"Escape", "27"},
    {"BSpace", "8"},
    {"C-h", "8"},        {"Space", "32"},      {"C-Left", "0 115"},   {"C-Right", "0 116"},
    {"C-End", "0 117"},  {"M-c", "0 46"},      {"M-C", "0 46"},       {"M-r", "0 19"},
    {"M-R", "0 19"},     {"lit:x", "120"},     {"lit:X", "88"},       {"lit:a", "97"},
    {"lit:G", "71"},     {"lit:e", "101"},     {"lit:K", "75"},       {"lit:m", "109"},
    {"lit:0", "48"},     {"lit:9", "57"},      {"lit:-", "45"},       {"lit:.", "46"},
    {"lit:~", "126"},    {"lit:é", "130"},     {"lit:░", "176"},      {"lit:═", "205"},
    {"lit:\u00a0", "255"},
    // The numeric keypad types its characters.
    {"KP7", "55"},       {"KP5", "53"},        {"KP1", "49"},         {"KP0", "48"},
    {"KP-", "45"},       {"KP.", "46"},
    // Nothing in CP437, or only a control code there: no key at all.
    {"lit:€", ""},       {"lit:☺", ""},        {"lit:⌂", ""},         {"C-a", ""},
    {"M-x", ""},
    // Keys the program has no use for, whose sequences some entries lack:
    // the whole sequence goes, none of its bytes arrive as typed text.
    {"C-Up", ""},        {"C-Down", ""},       {"S-Left", ""},        {"M-Left", ""},
    {"C-Home", ""},      {"S-F5", ""},         {"F12", ""},           {"C-PPage", ""},
};

TEST_P(KeyEcho, GivesTheKeyStringOfEveryKey) {
  start("--end=none");
  for (const KeyCase& k : key_cases) {
    if (k.send.rfind("lit:", 0) == 0) session_->send_text(k.send.substr(4));
    else press(k.send);
    if (k.logged.empty()) {
      // The key must leave no trace: the next key logged is the marker.
      session_->send_text("z");
      EXPECT_EQ(next_logged(), std::optional<std::string>("122")) << k.send << " gave a key";
    } else {
      EXPECT_EQ(next_logged(), std::optional<std::string>(k.logged)) << k.send;
    }
    if (::testing::Test::HasFailure()) break;  // later counts would all be off
  }
}

TEST_P(KeyEcho, WaitingForAKeyUsesAlmostNoCpu) {
  start();
  auto cpu_seconds = [](int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::vector<std::string> f;
    for (std::string x; rest >> x;) f.push_back(x);
    // Fields 14 and 15 of the file; the list starts at field 3.
    return (std::stod(f.at(11)) + std::stod(f.at(12))) / static_cast<double>(sysconf(_SC_CLK_TCK));
  };
  const int p = program_pid();
  ASSERT_GT(p, 0);
  const double before = cpu_seconds(p);
  std::this_thread::sleep_for(3s);
  const double used = cpu_seconds(p) - before;
  EXPECT_LT(used, 0.3) << "CPU seconds used while waiting 3 s";
  // It still answers at once after the wait.
  session_->send_key("F1");
  EXPECT_EQ(next_logged(), std::optional<std::string>("0 59"));
}

struct EndCase {
  const char* name;
  int signal;        // sent with kill, or 0
  const char* keys;  // typed, or nullptr
  const char* args;
  const char* status;
};

const std::vector<EndCase> end_cases = {
    {"end key", 0, "F6", "", "0"},
    {"SIGTERM", SIGTERM, nullptr, "", "3"},
    {"SIGHUP", SIGHUP, nullptr, "", "3"},
    {"SIGINT", SIGINT, nullptr, "", "3"},
    {"Ctrl-C", 0, "C-c", "", "3"},
    {"crash", 0, "~", "--abort-key=126", "134"},
};

TEST_P(KeyEcho, EveryWayOutRestoresTheTerminal) {
  for (const EndCase& e : end_cases) {
    SCOPED_TRACE(e.name);
    count_ = 0;
    start(e.args);
    press("IC");  // block cursor, so the shape has something to undo
    ASSERT_EQ(next_logged(), std::optional<std::string>("0 82"));
    if (e.signal != 0) {
      ASSERT_EQ(::kill(program_pid(), e.signal), 0);
    }
    if (e.keys != nullptr) press(e.keys);
    EXPECT_TRUE(ended_with(e.status)) << session_->capture_text();
    expect_modes_restored();
    session_.reset();
  }
}

TEST_P(KeyEcho, CursorShapeFollowsTheModel) {
  start();
  const Shapes shapes = shapes_for(GetParam());
  const torvek::testing::PaneCursor c = session_->cursor();
  EXPECT_TRUE(c.visible);
  EXPECT_EQ(c.x, layout::status_cursor_col - 1);
  EXPECT_EQ(c.y, layout::status_row - 1);
  auto shown = [&](const std::string& seq) {
    return session_->wait_for([&](const std::string&) { return recorded().find(seq) != std::string::npos; }, 5s);
  };
  ASSERT_TRUE(shown(shapes.underline));
  EXPECT_EQ(recorded().find(shapes.block), std::string::npos);
  press("IC");
  ASSERT_EQ(next_logged(), std::optional<std::string>("0 82"));
  EXPECT_TRUE(shown(shapes.block));
  const std::size_t block_at = recorded().rfind(shapes.block);
  press("IC");
  ASSERT_EQ(next_logged(), std::optional<std::string>("0 82"));
  EXPECT_TRUE(session_->wait_for([&](const std::string&) {
    const std::size_t u = recorded().rfind(shapes.underline);
    return u != std::string::npos && u > block_at;
  }, 5s));
}

TEST_P(KeyEcho, RingsTheBellOncePerBeep) {
  start();
  auto bells = [&] {
    const std::string out = recorded();
    return std::count(out.begin(), out.end(), '\a');
  };
  const auto at_start = bells();
  session_->send_text("!");
  ASSERT_EQ(next_logged(), std::optional<std::string>("33"));
  session_->send_text("x");
  ASSERT_EQ(next_logged(), std::optional<std::string>("120"));
  session_->send_text("!");
  ASSERT_EQ(next_logged(), std::optional<std::string>("33"));
  EXPECT_TRUE(session_->wait_for([&](const std::string&) { return bells() == at_start + 2; }, 5s))
      << "bells: " << bells() - at_start;
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(bells(), at_start + 2);
}

TEST_P(KeyEcho, ShowsANoticeWhileTooSmallAndRedrawsAfter) {
  start();
  session_->tmux("resize-window -t t -x 60 -y 20");
  EXPECT_TRUE(session_->wait_for_text("Need 80x25, have 60x20")) << session_->capture_text();
  EXPECT_EQ(session_->capture_text().find("KEY ECHO"), std::string::npos);
  // Keys still arrive while the notice shows.
  session_->send_key("F2");
  session_->tmux("resize-window -t t -x 80 -y 25");
  EXPECT_TRUE(session_->wait_for_text("KEY 1: 0 60")) << session_->capture_text();
  const std::vector<std::string> lines = session_->capture();
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[0].rfind("┌──", 0), 0u);
  EXPECT_NE(lines[2].find("KEY ECHO"), std::string::npos);
  EXPECT_EQ(session_->capture_text().find("too small"), std::string::npos);
}

TEST_P(KeyEcho, StopsWithTheTerminalRestoredAndRedrawsOnResume) {
  recording_ = dir_.file("output");
  session_.emplace(job_runner + " " + key_echo, GetParam());
  ASSERT_TRUE(session_->wait_for_text("COUNT 0")) << session_->capture_text();
  session_->tmux("pipe-pane -O -t t 'cat >" + recording_ + "'");
  press("IC");
  ASSERT_EQ(next_logged(), std::optional<std::string>("0 82"));
  const Shapes shapes = shapes_for(GetParam());
  const std::vector<std::string> ways = {"Ctrl-Z", "SIGTSTP"};
  for (std::size_t i = 0; i < ways.size(); ++i) {
    SCOPED_TRACE(ways[i]);
    ASSERT_TRUE(session_->wait_for([&](const std::string&) { return recorded().find(shapes.block) != std::string::npos; }, 5s));
    if (ways[i] == "Ctrl-Z") {
      press("C-z");
    } else {
      ASSERT_EQ(::kill(program_pid(), SIGTSTP), 0);
    }
    const std::string stopped = "JOB STOPPED " + std::to_string(i + 1) + " ";
    ASSERT_TRUE(session_->wait_for_text(stopped)) << session_->capture_text();
    const std::string screen = session_->capture_text();
    EXPECT_NE(screen.find(stopped + "MODES RESTORED"), std::string::npos) << screen;
    EXPECT_EQ(session_->tmux("display -p -t t '#{alternate_on}'"), "0\n");
    EXPECT_TRUE(session_->cursor().visible);
    const std::string out = recorded();
    EXPECT_GT(out.rfind(shapes.normal), out.rfind(shapes.block)) << "shape not put back while stopped";

    session_->send_text("fg");
    session_->send_key("Enter");
    ASSERT_TRUE(session_->wait_for([](const std::string& s) {
      return s.find("KEY ECHO") != std::string::npos && s.find("COUNT") != std::string::npos;
    })) << session_->capture_text();
    const std::vector<std::string> lines = session_->capture();
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[0].rfind("┌──", 0), 0u) << lines[0];
    EXPECT_EQ(lines[6].rfind(" ☺☻♥", 0), 0u) << lines[6];
    if (GetParam().rfind("linux", 0) != 0) {  // the linux console has no alternate screen
      EXPECT_EQ(session_->tmux("display -p -t t '#{alternate_on}'"), "1\n");
    }
    press("F1");
    ASSERT_EQ(next_logged(), std::optional<std::string>("0 59"));
    press("KP5");  // the keypad is numeric again after the resume
    ASSERT_EQ(next_logged(), std::optional<std::string>("53"));
  }
  press("F6");
  EXPECT_TRUE(session_->wait_for_text("JOB EXIT 0")) << session_->capture_text();
}

// Signals and hang-ups take the same path under every terminal type; one
// with an alternate screen and one without are enough.
class KeyEchoEnds : public KeyEcho {};

struct FatalCase {
  const char* name;
  int signal;
};

// Every signal whose default action ends the process, bar the three that
// end the program as F6 does and the crash signals the crash case covers
// (a sanitizer build takes those over and ends with a status of its own).
const std::vector<FatalCase> fatal_cases = {
    {"SIGQUIT", SIGQUIT},     {"SIGUSR1", SIGUSR1}, {"SIGUSR2", SIGUSR2}, {"SIGALRM", SIGALRM},
    {"SIGPIPE", SIGPIPE},     {"SIGXCPU", SIGXCPU}, {"SIGVTALRM", SIGVTALRM}, {"SIGPROF", SIGPROF},
    {"SIGIO", SIGIO},         {"SIGPWR", SIGPWR},   {"SIGSYS", SIGSYS},   {"SIGTRAP", SIGTRAP},
    {"SIGRTMIN", SIGRTMIN},   {"SIGRTMAX", SIGRTMAX},
};

TEST_P(KeyEchoEnds, EverySignalThatEndsTheProgramRestoresTheTerminalFirst) {
  for (const FatalCase& f : fatal_cases) {
    SCOPED_TRACE(f.name);
    count_ = 0;
    start();
    press("IC");  // block cursor, so the shape has something to undo
    ASSERT_EQ(next_logged(), std::optional<std::string>("0 82"));
    ASSERT_EQ(::kill(program_pid(), f.signal), 0);
    // The shell's status for a process its signal ended: 128 + the signal.
    // Without an alternate screen (linux) the shell may print it beside
    // what the program left on the line.
    const std::string status = "EXIT " + std::to_string(128 + f.signal);
    EXPECT_TRUE(session_->wait_for([&](const std::string& screen) {
      const std::size_t at = screen.find(status);
      return at != std::string::npos && !std::isdigit(static_cast<unsigned char>(screen[at + status.size()])) &&
             screen.find("DONE") != std::string::npos;
    })) << session_->capture_text();
    expect_modes_restored();
    const std::string after = read_file(after_);
    EXPECT_NE(after.find(" icanon"), std::string::npos) << after;
    EXPECT_NE(after.find(" echo "), std::string::npos) << after;
    session_.reset();
  }
}

// Whoever started the program with a signal ignored (nohup, trap '')
// meant it not to hear that signal: it neither ends nor stops for it.
TEST_P(KeyEchoEnds, ASignalIgnoredAtTheStartStaysIgnored) {
  start("", "trap \"\" USR1 TERM;");
  ASSERT_EQ(::kill(program_pid(), SIGUSR1), 0);
  ASSERT_EQ(::kill(program_pid(), SIGTERM), 0);
  press("F1");
  EXPECT_EQ(next_logged(), std::optional<std::string>("0 59"));
  press("F6");
  EXPECT_TRUE(ended_with("0")) << session_->capture_text();
}

// The terminal goes away (its tmux server is killed) while SIGHUP is
// ignored, so nothing but the dead terminal itself can tell the program
// to end: it must, at once, while waiting for a key and while busy.
TEST_P(KeyEchoEnds, AHungUpTerminalEndsItEvenWithSIGHUPIgnored) {
  for (const bool busy : {false, true}) {
    SCOPED_TRACE(busy ? "busy" : "waiting");
    const std::string status = dir_.file(busy ? "busy-status" : "waiting-status");
    const std::string script = "trap \"\" HUP; " + key_echo + " --busy-key=98 --busy-seconds=60; echo $? >" + status;
    session_.emplace("sh -c '" + script + "'", GetParam());
    ASSERT_TRUE(session_->wait_for_text("COUNT 0")) << session_->capture_text();
    if (busy) {
      session_->send_text("b");
      ASSERT_TRUE(session_->wait_for_text("BUSY ")) << session_->capture_text();
    }
    const int p = program_pid();
    ASSERT_GT(p, 0);
    session_->tmux("kill-server");
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (::kill(p, 0) == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    EXPECT_NE(::kill(p, 0), 0) << "still running 2 s after the terminal went away";
    if (::kill(p, 0) == 0) ::kill(p, SIGKILL);
    // It ended through its own way out (status 3), not by a signal.
    for (int i = 0; i < 100 && read_file(status).empty(); ++i) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(read_file(status), "3\n");
    session_.reset();
  }
}

INSTANTIATE_TEST_SUITE_P(Terms, KeyEchoEnds, ::testing::Values("tmux-256color", "linux"));

// The sleep and the clock do not depend on the terminal type: one is enough.
class KeyEchoClock : public KeyEcho {};

TEST_P(KeyEchoClock, SleepDrawsFirstKeepsKeysAndEndsOnASignal) {
  start("--end=none --sleep-key=115 --sleep-seconds=1");  // "s"
  press("IC");  // block cursor, for the restore check at the end
  ASSERT_EQ(next_logged(), std::optional<std::string>("0 82"));
  session_->send_text("s");
  ASSERT_EQ(next_logged(), std::optional<std::string>("115"));
  ASSERT_TRUE(session_->wait_for_text("SLEEPING", 5s)) << "the screen was not drawn before the sleep";
  session_->send_key("F1");  // typed during the sleep: kept for later
  ASSERT_TRUE(session_->wait_for_text("AWAKE")) << session_->capture_text();
  EXPECT_EQ(next_logged(), std::optional<std::string>("0 59"));

  session_.reset();

  // A sleep far longer than the wait for the end: the signal cuts it short.
  count_ = 0;
  start("--end=none --sleep-key=115 --sleep-seconds=600");
  press("IC");
  ASSERT_EQ(next_logged(), std::optional<std::string>("0 82"));
  session_->send_text("s");
  ASSERT_EQ(next_logged(), std::optional<std::string>("115"));
  ASSERT_TRUE(session_->wait_for_text("SLEEPING", 5s));
  ASSERT_EQ(::kill(program_pid(), SIGTERM), 0);
  EXPECT_TRUE(ended_with("3")) << session_->capture_text();
  expect_modes_restored();
}

// Working without waiting: the poll never sleeps, and the screen goes out
// at a limited rate, not once per round.
TEST_P(KeyEchoClock, ABusyProgramIsNeitherSleptNorFlushedEveryRound) {
  start("--end=none --busy-key=98");  // "b"
  const std::size_t before = recorded().size();
  session_->send_text("b");
  ASSERT_EQ(next_logged(), std::optional<std::string>("98"));
  ASSERT_TRUE(session_->wait_for_text("BUSY DONE", 20s)) << session_->capture_text();
  const std::string screen = session_->capture_text();
  const long rounds = std::stol(screen.substr(screen.find("BUSY DONE") + 10));
  // A poll that slept 10-20 ms would allow at most 200 rounds in 2 s.
  EXPECT_GT(rounds, 1000);
  // Each round changes the counter: drawn every round, the output would
  // grow by some bytes per round.
  const std::size_t written = recorded().size() - before;
  EXPECT_LT(written, static_cast<std::size_t>(rounds)) << rounds << " rounds";
  EXPECT_LT(written, 64u * 1024);
}

// Drawing only the frames the console wants: about 30 a second of the
// many rounds, and the counter the terminal shows moves on between them.
TEST_P(KeyEchoClock, ABusyProgramAskingForFramesDrawsOnlyThoseAndTheyAreShown) {
  start("--end=none --framed-key=102 --busy-seconds=3");  // "f"
  session_->send_text("f");
  ASSERT_EQ(next_logged(), std::optional<std::string>("102"));
  const auto shown_count = [&]() -> long {
    const std::string screen = session_->capture_text();
    const std::size_t at = screen.find("BUSY ");
    return at == std::string::npos ? -1 : std::atol(screen.c_str() + at + 5);
  };
  ASSERT_TRUE(session_->wait_for([&](const std::string&) { return shown_count() > 0; }, 10s))
      << session_->capture_text();
  const long first = shown_count();
  std::this_thread::sleep_for(300ms);
  const long later = shown_count();
  ASSERT_TRUE(session_->wait_for_text("FRAMED DONE", 20s)) << session_->capture_text();
  EXPECT_GT(later, first) << "the frames shown did not move on";
  const std::string screen = session_->capture_text();
  long rounds = 0, frames = 0;
  ASSERT_EQ(std::sscanf(screen.c_str() + screen.find("FRAMED DONE") + 11, "%ld %ld", &rounds, &frames), 2);
  EXPECT_GT(rounds, 1000);
  // 30 a second for 3 s, with room for a slow start.
  EXPECT_GE(frames, 10);
  EXPECT_LE(frames, 200) << rounds << " rounds";
}

// The clock is local time: run with a zone 5:30 east of UTC and compare.
TEST_P(KeyEchoClock, TimeOfDayIsLocalTime) {
  start("--end=none", "TZ=XXX-5:30");
  session_->send_key("F1");
  ASSERT_EQ(next_logged(), std::optional<std::string>("0 59"));
  const std::string screen = session_->capture_text();
  const std::size_t at = screen.find("TIME ");
  ASSERT_NE(at, std::string::npos) << screen;
  const double shown = std::stod(screen.substr(at + 5));
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const double utc = std::fmod(std::chrono::duration<double>(now).count(), 86400.0);
  const double expected = std::fmod(utc + 5.5 * 3600, 86400.0);
  double diff = std::fabs(shown - expected);
  diff = std::min(diff, 86400.0 - diff);  // across midnight
  EXPECT_LT(diff, 5.0) << "shown " << shown << ", local time " << expected;
  EXPECT_GE(shown, 0.0);
  EXPECT_LT(shown, 86400.0);
}

INSTANTIATE_TEST_SUITE_P(Tmux, KeyEchoClock, ::testing::Values("tmux-256color"));

INSTANTIATE_TEST_SUITE_P(Terms, KeyEcho,
                         ::testing::Values("tmux-256color", "screen-256color", "xterm-256color", "linux"),
                         [](const auto& info) {
                           std::string n = info.param;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

}  // namespace
