// The pace of the rescue's watch: however fast the reads come, the view is
// shown a few times a second, not once a read, so a slow terminal is not
// flooded; and the person is asked about a stop only as often.
#include "rescue/paced_watch.h"

#include <gtest/gtest.h>

namespace torvek {
namespace {

struct CountingView : RescueView {
  void show(const RescueProgress&) override { ++shows; }
  bool stop_asked() override {
    ++asked;
    return false;
  }
  void end(const RescueProgress&, const RescueEnding&) override {}
  int shows = 0;
  int asked = 0;
};

TEST(PacedWatch, ShowsAFewTimesASecondHoweverFastTheReadsCome) {
  CountingView view;
  const StopSignals signals;
  RescueMap map = fresh_map(1024 * 1024);
  // Before the watch's first show, which the tenths count from.
  const double start = steady_seconds();
  PacedWatch watch(view, signals, [] {}, map, {0, 1024 * 1024});
  EXPECT_EQ(view.shows, 1);  // at once
  long reads = 0;
  // Reads as fast as memory gives them, until the view was shown four
  // times (the deadline only bounds a failure).
  while (view.shows < 4 && steady_seconds() - start < 60) {
    ASSERT_TRUE(watch.go_on());
    watch.read_done(map, ReadResult{{0, 512}, 512});
    ++reads;
  }
  const double elapsed = steady_seconds() - start;
  ASSERT_EQ(view.shows, 4);
  // Each show after the first came at least a tenth of a second after the
  // one before.
  EXPECT_GE(elapsed, 0.3 - 1e-6) << "after " << reads << " reads";
  EXPECT_GT(reads, 3);
  EXPECT_EQ(view.asked, 3);
}

}  // namespace
}  // namespace torvek
