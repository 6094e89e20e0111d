// The progress line of a read without a screen, worked out by hand.
#include <gtest/gtest.h>

#include "app/progress_line.h"
#include "dump/progress_texts.h"

namespace torvek {
namespace {

TEST(ProgressText, PercentRateTimeLeftAndTheOpenFile) {
  const struct {
    const char* name;
    std::uint64_t done, total;
    double seconds;
    int file;
    const char* text;
  } cases[] = {
      // 512 sectors of 512 bytes in 2 s: 131,072 bytes a second.
      {"Halfway", 512, 1024, 2, 3, " 50%  0.13 MB/s  0:02 left  TORVEK3.DAT"},
      {"NothingYet", 0, 100, 0, 0, "  0%"},
      {"TooSoonToTellARate", 10, 100, 0.4, 1, " 10%  TORVEK1.DAT"},
      {"MinutesLeft", 2048000, 4096000, 1000, 12, " 50%  1.0 MB/s  16:40 left  TORVEK12.DAT"},
      {"HoursLeft", 1, 10000, 1, 1, "  0%  0.00 MB/s  2:46:39 left  TORVEK1.DAT"},
      {"Fast", 8'000'000, 80'000'000, 1.7, 4, " 10%  2409 MB/s  0:15 left  TORVEK4.DAT"},
      {"Done", 10, 10, 1, 1, "100%  0.01 MB/s  0:00 left  TORVEK1.DAT"},
  };
  for (const auto& k : cases) EXPECT_EQ(progress_text(k.done, k.total, k.seconds, k.file), k.text) << k.name;
}

// The progress screen and the progress line of the same read at the same
// moment show the same percent, rate and time left, to the character.
TEST(ProgressText, IsTheProgressScreensFiguresAfterItsBar) {
  const struct {
    DumpState state;
    double seconds;
  } moments[] = {
      {{.first = 0, .last = 2879, .next = 1000, .counts = {}}, 0.2},
      {{.first = 0, .last = 2879, .next = 1000, .counts = {}}, 0.7},
      {{.first = 100, .last = 268'435'555, .next = 80'000'100, .counts = {}}, 17},
      {{.first = 0, .last = 99, .next = 100, .counts = {}}, 3},
  };
  for (const auto& m : moments) {
    const std::string bar = progress_line(m.state, m.seconds, 1000);
    const std::string line = progress_text(m.state.next - m.state.first, m.state.last - m.state.first + 1,
                                           m.seconds, 0);
    ASSERT_GT(bar.size(), 42u);
    EXPECT_EQ(bar.substr(42), line) << bar;
  }
}

}  // namespace
}  // namespace torvek
