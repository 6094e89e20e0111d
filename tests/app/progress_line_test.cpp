// The progress line of a read without a screen, worked out by hand.
#include <gtest/gtest.h>

#include "app/progress_line.h"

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
      {"Halfway", 512, 1024, 2, 3, "  50%  0.1 MB/s  0:02 left  TORVEK3.DAT"},
      {"NothingYet", 0, 100, 0, 0, "   0%"},
      {"MinutesLeft", 2048000, 4096000, 1000, 12, "  50%  1.0 MB/s  16:40 left  TORVEK12.DAT"},
      {"HoursLeft", 1, 10000, 1, 1, "   0%  0.0 MB/s  2:46:39 left  TORVEK1.DAT"},
      {"Done", 10, 10, 1, 1, " 100%  0.0 MB/s  0:00 left  TORVEK1.DAT"},
  };
  for (const auto& k : cases) EXPECT_EQ(progress_text(k.done, k.total, k.seconds, k.file), k.text) << k.name;
}

}  // namespace
}  // namespace torvek
