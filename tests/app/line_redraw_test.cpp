// The line redrawn in place, on a clock the test moves: when it draws, and
// what a terminal shows after each redraw.
#include "app/line_redraw.h"

#include "app/progress_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace torvek {
namespace {

using namespace std::chrono_literals;
using Clock = LineRedraw::Clock;

struct TestClock {
  Clock::time_point at{};
  LineRedraw::Now now() {
    return [this] { return at; };
  }
};

// The one line a terminal shows after `bytes`: a carriage return goes back
// to the line's start, every other byte overwrites the cell under the
// cursor. Trailing blanks are trimmed, as a screen capture does.
std::string shown(const std::string& bytes) {
  std::string line;
  std::size_t col = 0;
  for (char c : bytes) {
    if (c == '\r') {
      col = 0;
      continue;
    }
    if (col == line.size()) line += c;
    else line[col] = c;
    ++col;
  }
  return line.substr(0, line.find_last_not_of(' ') + 1);
}

int redraws_in(const std::string& bytes) {
  int n = 0;
  for (char c : bytes) n += c == '\r';
  return n;
}

TEST(LineRedraw, DrawsAtOnceThenOnlyOnceEachIntervalHasPassed) {
  TestClock clock;
  std::ostringstream out;
  LineRedraw line(&out, clock.now(), 200ms);
  ASSERT_TRUE(line.due());
  line.draw("   1%");
  EXPECT_FALSE(line.due());
  clock.at += 199ms;
  EXPECT_FALSE(line.due());
  clock.at += 1ms;
  ASSERT_TRUE(line.due());
  line.draw("   2%");
  EXPECT_FALSE(line.due());
  EXPECT_EQ(redraws_in(out.str()), 2);
  EXPECT_EQ(shown(out.str()), "   2%");
  EXPECT_DOUBLE_EQ(line.seconds(), 0.2);
}

// Each case draws its lines one after another; the terminal must show the
// last one alone, whatever the ones before it left.
TEST(LineRedraw, EveryRedrawCoversWhatALongerLineLeft) {
  const struct {
    const char* name;
    std::vector<std::string> texts;
  } cases[] = {
      {"Shorter", {"  42%  12.3 MB/s  1:05 left  TORVEK3.DAT", "  43%  9.9 MB/s  2:00 left  TORVEK3.DAT"}},
      {"MuchShorter", {"  99%  120.5 MB/s  0:01 left  TORVEK100.DAT", " 100%"}},
      {"LongerThenShorterAgain", {"   0%", "  10%  1.0 MB/s  9:00 left  TORVEK1.DAT", "  11%"}},
      {"TheSame", {"  50%", "  50%"}},
  };
  for (const auto& k : cases) {
    TestClock clock;
    std::ostringstream out;
    LineRedraw line(&out, clock.now(), 200ms);
    for (const std::string& text : k.texts) {
      ASSERT_TRUE(line.due()) << k.name;
      line.draw(text);
      clock.at += 250ms;
    }
    EXPECT_EQ(shown(out.str()), k.texts.back()) << k.name;
    EXPECT_EQ(redraws_in(out.str()), static_cast<int>(k.texts.size())) << k.name;
  }
}

TEST(LineRedraw, AWipeLeavesTheLineBlankAndAShortLineAfterItNeedsNoPadding) {
  TestClock clock;
  std::ostringstream out;
  LineRedraw line(&out, clock.now(), 200ms);
  line.draw("  42%  12.3 MB/s  1:05 left  TORVEK3.DAT");
  line.wipe();
  EXPECT_EQ(shown(out.str()), "");
  EXPECT_TRUE(out.str().ends_with("\r")) << "the cursor is not back at the line's start";
  clock.at += 250ms;
  out.str("");
  line.draw(" 100%");
  EXPECT_EQ(out.str(), "\r 100%");
}

TEST(LineRedraw, WithoutATerminalNothingIsDueOrDrawn) {
  TestClock clock;
  LineRedraw line(nullptr, clock.now(), 200ms);
  EXPECT_FALSE(line.due());
  line.draw("   1%");
  line.wipe();
}

// ---- the progress line of torvek dump, on the same clock

// A read of a million sectors: the line is drawn at once, not again until
// its interval has passed, and then anew, the shorter figures near the end
// covering the longer ones of the start; the terminal shows the latest
// figures alone, and nothing once the line is finished.
TEST(ProgressLine, RedrawsOnItsClockAndTheTerminalShowsTheLatestFiguresAlone) {
  TestClock clock;
  std::ostringstream out;
  ProgressLine line(&out, SectorRange{0, 999999}, clock.now());
  line.file_opened(1, "TORVEK1.DAT");
  clock.at += 1s;
  line.reading(1);
  const std::string start = progress_text(1, 1000000, 1.0, 1);
  EXPECT_EQ(shown(out.str()), start);
  clock.at += 100ms;
  line.reading(2);
  EXPECT_EQ(redraws_in(out.str()), 1) << "redrawn before its interval";
  clock.at += 900ms;
  line.file_opened(2, "TORVEK2.DAT");
  line.reading(999999);
  const std::string end = progress_text(999999, 1000000, 2.0, 2);
  ASSERT_LT(end.size(), start.size()) << "the case needs a line that gets shorter";
  EXPECT_EQ(redraws_in(out.str()), 2);
  EXPECT_EQ(shown(out.str()), end);
  line.finish();
  EXPECT_EQ(shown(out.str()), "");
}

}  // namespace
}  // namespace torvek
