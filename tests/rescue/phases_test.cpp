#include "rescue/phases.h"

#include <gtest/gtest.h>

#include "rescue/rescue_run.h"
#include "tests/rescue/phase_rig.h"

namespace torvek {
namespace {

using testing::CountingWatch;
using testing::MemoryDevice;
using testing::MemoryImage;
using testing::patterned;
using testing::Rig;
using testing::sectors;
using testing::join;

constexpr std::uint64_t kib = 1024;

// Reads of one size, the largest, from the start: the tests of the skips
// see them as they were before reads near damage grew small.
CopySettings one_read_size() {
  CopySettings s;
  s.damaged_cluster = s.cluster;
  return s;
}

TEST(CopyPhase, AHealthyDiskIsCopiedWholeInClusterReads) {
  Rig rig(1024 * kib, {});
  EXPECT_EQ(copy_phase(rig.reader, rig.whole(), one_read_size()), PhaseEnd::done);
  EXPECT_EQ(rig.map.blocks, (std::vector<MapBlock>{{{0, 1024 * kib}, BlockStatus::finished}}));
  EXPECT_TRUE(rig.image.bytes == rig.device.bytes());
  ASSERT_EQ(rig.device.calls.size(), 4u);
  for (const auto& c : rig.device.calls) EXPECT_EQ(c.count, 512u);
}

TEST(CopyPhase, ReadsStartSmallAndGrowWhileTheDiskReadsWell) {
  // 16 MiB in reads of 64 KiB, then reads of 128 KiB, until 64 MiB.
  Rig rig(24576 * kib, {});
  ASSERT_EQ(copy_phase(rig.reader, rig.whole(), CopySettings{}), PhaseEnd::done);
  EXPECT_TRUE(rig.image.bytes == rig.device.bytes());
  ASSERT_EQ(rig.device.calls.size(), 256u + 64);
  EXPECT_EQ(rig.device.calls[0].count, 128u);
  EXPECT_EQ(rig.device.calls[255].count, 128u);
  EXPECT_EQ(rig.device.calls[256].count, 256u);
}

TEST(CopyPhase, AfterAFailureReadsAreSmallAgainSoTheStretchToTrimIsSmall) {
  // A bad sector after 19.5 MiB of good reads (grown to 128 KiB), another
  // 2 MiB later: the second read to fail is one of 64 KiB.
  Rig rig(24576 * kib, {40000, 44100});
  ASSERT_EQ(copy_phase(rig.reader, rig.whole(), CopySettings{}), PhaseEnd::done);
  std::vector<std::size_t> failed;
  for (const auto& c : rig.device.calls)
    if (c.failed) failed.push_back(c.count);
  EXPECT_EQ(failed, (std::vector<std::size_t>{256, 128}));
  EXPECT_EQ(bytes_of(rig.map, BlockStatus::non_trimmed), (256u + 128) * 512);
}

TEST(CopyPhase, ASingleSectorThatFailsAloneIsBadAtOnce) {
  // The map leaves one sector to read: its failure is its own.
  Rig rig(64 * kib, {7});
  rig.finish_before({0, 7 * 512});
  rig.finish_before({8 * 512, 64 * kib - 8 * 512});
  ASSERT_EQ(copy_phase(rig.reader, rig.whole(), CopySettings{}), PhaseEnd::done);
  EXPECT_EQ(rig.bad_sectors(), (std::set<std::uint64_t>{7}));
  ASSERT_EQ(trim_phase(rig.reader, rig.whole()), PhaseEnd::done);
  EXPECT_EQ(rig.device.failed_reads(), 1u);
}

TEST(CopyPhase, AFailedReadLeavesItsClusterNotTrimmedAndTheRestFinished) {
  // Sectors 600 to 700 are bad: they lie in the cluster of sectors 512 to 1023.
  Rig rig(4096 * kib, sectors(600, 700));
  EXPECT_EQ(copy_phase(rig.reader, rig.whole(), one_read_size()), PhaseEnd::done);
  const std::vector<MapBlock> expected = {{{0, 256 * kib}, BlockStatus::finished},
                                          {{256 * kib, 256 * kib}, BlockStatus::non_trimmed},
                                          {{512 * kib, 3584 * kib}, BlockStatus::finished}};
  EXPECT_EQ(rig.map.blocks, expected);
  EXPECT_EQ(rig.device.failed_reads(), 1u);
  EXPECT_TRUE(rig.finished_bytes_match());
}

TEST(CopyPhase, SkipsAheadAfterAFailureAndComesBackBackwards) {
  Rig rig(4096 * kib, sectors(600, 700));
  ASSERT_EQ(copy_phase(rig.reader, rig.whole(), one_read_size()), PhaseEnd::done);
  // The read after the failed cluster starts one skip (64 KiB) past it;
  // the skipped stretch is read at the end, by the backward pass.
  ASSERT_GE(rig.device.calls.size(), 3u);
  EXPECT_EQ(rig.device.calls[1].first, 512u);
  EXPECT_TRUE(rig.device.calls[1].failed);
  EXPECT_EQ(rig.device.calls[2].first, 1152u);
  EXPECT_EQ(rig.device.calls.back().first, 1024u);
  EXPECT_EQ(rig.device.calls.back().count, 128u);
}

TEST(CopyPhase, TheSkipDoublesWhileReadsKeepFailing) {
  // A long bad stretch: every read in it fails, each jump twice the last.
  Rig rig(16384 * kib, sectors(2048, 20479));
  CopySettings settings = one_read_size();
  settings.largest_skip = 1024 * kib;
  ASSERT_EQ(copy_phase(rig.reader, rig.whole(), settings), PhaseEnd::done);
  std::vector<std::uint64_t> starts;
  for (std::size_t i = 5; i < 9; ++i) starts.push_back(rig.device.calls[i].first);
  // The read at 2048 failed; then 2048+512+128, +512+256, +512+512, +512+1024.
  EXPECT_TRUE(rig.device.calls[4].failed);
  EXPECT_EQ(starts, (std::vector<std::uint64_t>{2688, 3456, 4480, 6016}));
  EXPECT_TRUE(rig.finished_bytes_match());
  EXPECT_EQ(bytes_of(rig.map, BlockStatus::non_tried), 0u);
}

TEST(CopyPhase, AfterAGoodReadTheNextFailureJumpsTheFirstSkipAgain) {
  // Two bad areas with good reads between them: the jump after each is
  // the first skip (64 KiB, 128 sectors), not one grown by the first area.
  Rig rig(8192 * kib, join(sectors(600, 700), sectors(5000, 5010)));
  ASSERT_EQ(copy_phase(rig.reader, rig.whole(), CopySettings{}), PhaseEnd::done);
  int failures = 0;
  for (std::size_t i = 0; i + 1 < rig.device.calls.size(); ++i) {
    const auto& c = rig.device.calls[i];
    const auto& next = rig.device.calls[i + 1];
    if (next.first < c.first) break;  // the first pass is over
    if (!c.failed) continue;
    ++failures;
    EXPECT_EQ(next.first, c.first + c.count + 128) << "after the failed read at sector " << c.first;
  }
  EXPECT_EQ(failures, 2);
}

TEST(CopyPhase, ASlowGoodReadIsKeptAndSkippedPast) {
  Rig rig(4096 * kib, {});
  rig.device.slow_down(sectors(1024, 1024), 5.0);
  ASSERT_EQ(copy_phase(rig.reader, rig.whole(), one_read_size()), PhaseEnd::done);
  EXPECT_EQ(rig.device.calls[2].first, 1024u);  // slow, kept
  EXPECT_EQ(rig.device.calls[3].first, 1664u);  // one skip on
  EXPECT_EQ(rig.map.blocks, (std::vector<MapBlock>{{{0, 4096 * kib}, BlockStatus::finished}}));
  EXPECT_TRUE(rig.image.bytes == rig.device.bytes());
}

TEST(CopyPhase, ReadsWholeUnitsOfADeviceWithLargeSectors) {
  // A unit of 4096 bytes is 8 sectors. The device answers a read that starts off a unit with
  // EINVAL, so the reader has to widen its requests to whole units.
  MemoryDevice device(patterned(64 * kib), {}, 4096);
  MemoryImage image(64 * kib);
  RescueMap map = fresh_map(64 * kib);
  // A hand-made map whose stretches do not fall on the device's units.
  set_status(map, {0, 1000}, BlockStatus::finished);
  set_status(map, {5000, 3000}, BlockStatus::finished);
  CountingWatch watch;
  RescueReader reader(device, image, map, watch, [] { return 0.0; }, 256 * kib);
  ASSERT_EQ(copy_phase(reader, {0, 64 * kib}, CopySettings{}), PhaseEnd::done);
  for (const auto& c : device.calls) {
    EXPECT_EQ(c.first % 8, 0u);
    EXPECT_EQ(c.count % 8, 0u);
  }
  EXPECT_EQ(bytes_of(map, BlockStatus::finished), 64 * kib);
  EXPECT_TRUE(image.bytes.compare(1000, 4000, device.bytes(), 1000, 4000) == 0);
  EXPECT_TRUE(image.bytes.compare(8000, std::string::npos, device.bytes(), 8000) == 0);
  // The untried stretches are 1000 to 4999 and 8000 to the end, but whole units also bring in
  // bytes around them. Those must be dropped, not written: bytes 999 and 5000 are read along with
  // their neighbours and stay unwritten.
  EXPECT_FALSE(image.written[5000]);  // finished before, by the map's word
  EXPECT_FALSE(image.written[999]);
}

TEST(TrimPhase, ReadsBothEdgesToTheFirstBadSectorAndLeavesTheMiddleNotScraped) {
  Rig rig(256 * kib, sectors(100, 120));
  set_status(rig.map, {0, 256 * kib}, BlockStatus::non_trimmed);
  ASSERT_EQ(trim_phase(rig.reader, rig.whole()), PhaseEnd::done);
  // The forward read gets sectors 0 to 99 and fails at 100; the backward one gets 511 down to 121
  // and fails at 120. The 19 sectors between, 101 to 119, are not tried here, hence two failed
  // reads in all.
  const std::vector<MapBlock> expected = {{{0, 100 * 512}, BlockStatus::finished},
                                          {{100 * 512, 512}, BlockStatus::bad_sector},
                                          {{101 * 512, 19 * 512}, BlockStatus::non_scraped},
                                          {{120 * 512, 512}, BlockStatus::bad_sector},
                                          {{121 * 512, 256 * kib - 121 * 512}, BlockStatus::finished}};
  EXPECT_EQ(rig.map.blocks, expected);
  EXPECT_EQ(rig.device.failed_reads(), 2u);
  EXPECT_TRUE(rig.finished_bytes_match());
}

TEST(TrimPhase, AStretchThatReadsWellIsFinishedWithoutABackwardRead) {
  Rig rig(64 * kib, {});
  set_status(rig.map, {4096, 8192}, BlockStatus::non_trimmed);
  rig.finish_before({0, 4096});
  rig.finish_before({12288, 64 * kib - 12288});
  ASSERT_EQ(trim_phase(rig.reader, rig.whole()), PhaseEnd::done);
  // 8192 bytes are 16 sectors, and each is read once. A backward read would add calls; joined with
  // the finished stretches on both sides, the result is a single block.
  EXPECT_EQ(rig.device.calls.size(), 16u);
  EXPECT_EQ(rig.map.blocks.size(), 1u);
}

TEST(ScrapePhase, EverySectorIsReadAloneAndOnlyTheBadOnesStayBad) {
  const std::set<std::uint64_t> bad = {10, 12, 13, 19};
  Rig rig(16 * kib, bad);
  // Everything is marked finished first and sectors 10 to 19 are then taken back, so the phase has
  // just these ten to read. In the other order the stretch would be overwritten and nothing left
  // to scrape.
  rig.finish_before({0, 16 * kib});
  set_status(rig.map, {10 * 512, 10 * 512}, BlockStatus::non_scraped);
  ASSERT_EQ(scrape_phase(rig.reader, rig.whole()), PhaseEnd::done);
  EXPECT_EQ(rig.bad_sectors(), bad);
  EXPECT_EQ(rig.device.calls.size(), 10u);
  EXPECT_EQ(bytes_of(rig.map, BlockStatus::non_scraped), 0u);
  EXPECT_TRUE(rig.finished_bytes_match());
}

TEST(RetryPhase, PassesGoForwardsThenBackwardsAndKeepWhatHeals) {
  Rig rig(16 * kib, {3, 5, 7});
  rig.finish_before({0, 16 * kib});
  for (std::uint64_t s : {3, 5, 7}) set_status(rig.map, {s * 512, 512}, BlockStatus::bad_sector);
  // The failure in the first pass uses up the count of 1 and heals the sector, so the second pass
  // reads it well, while 3 and 7 fail in both.
  rig.device.heal_after(5, 1);  // reads well at its second retry
  ASSERT_EQ(retry_phase(rig.reader, rig.whole(), 2), PhaseEnd::done);
  std::vector<std::uint64_t> order;
  for (const auto& c : rig.device.calls) order.push_back(c.first);
  EXPECT_EQ(order, (std::vector<std::uint64_t>{3, 5, 7, 7, 5, 3}));
  EXPECT_EQ(rig.bad_sectors(), (std::set<std::uint64_t>{3, 7}));
  EXPECT_TRUE(rig.finished_bytes_match());
}

TEST(Rescue, EndsWithExactlyTheBadSectorsBadAndEverythingElseInTheImage) {
  // 101 + 4 + 2 = 107 bad sectors in four separate stretches. 8191 is the last sector of the disk,
  // so the end of the map is covered as well.
  const std::set<std::uint64_t> bad = join(join(sectors(600, 700), sectors(5000, 5003)), {7000, 8191});
  Rig rig(4096 * kib, bad);
  ASSERT_EQ(run_rescue(rig.reader, RescueSettings{rig.whole()}), PhaseEnd::done);
  EXPECT_EQ(rig.bad_sectors(), bad);
  EXPECT_EQ(bytes_of(rig.map, BlockStatus::finished), 4096 * kib - bad.size() * 512);
  EXPECT_TRUE(rig.finished_bytes_match());
  EXPECT_EQ(rig.map.phase, RescuePhase::finished);
  // Every bad sector failed its own read once, apart from the large read
  // that first met it; no good sector was read alone twice.
  EXPECT_LE(rig.device.failed_reads(), bad.size() + 4 * 2);
}

TEST(Rescue, WithoutScrapingHoldsEveryGoodSectorOfAContiguousBadStretch) {
  Rig rig(4096 * kib, sectors(600, 700));
  RescueSettings settings{rig.whole()};
  settings.scrape = false;
  ASSERT_EQ(run_rescue(rig.reader, settings), PhaseEnd::done);
  EXPECT_EQ(bytes_of(rig.map, BlockStatus::finished), 4096 * kib - 101 * 512);
  // The stretch lies across two of the small reads near damage: the first
  // pass meets it in one and the backward pass in the other, and without
  // scraping the two are trimmed apart, so the sector where they meet is
  // read alone (and is bad: the damage goes on), then the far edge.
  EXPECT_EQ(bytes_of(rig.map, BlockStatus::non_scraped), 98u * 512);
  EXPECT_EQ(rig.bad_sectors(), (std::set<std::uint64_t>{600, 639, 700}));
  EXPECT_EQ(rig.device.failed_reads(), 5u);
}

TEST(Rescue, ADomainLeavesTheRestOfTheMapUntouched) {
  Rig rig(1024 * kib, {});
  // A domain is given by its start and end, unlike a block's position and size: 100 * 512 to 300 *
  // 512 is 200 sectors. Neither end falls on a cluster of 512 sectors, and reads must still keep
  // within them.
  ASSERT_EQ(run_rescue(rig.reader, RescueSettings{{100 * 512, 300 * 512}}), PhaseEnd::done);
  const std::vector<MapBlock> expected = {{{0, 100 * 512}, BlockStatus::non_tried},
                                          {{100 * 512, 200 * 512}, BlockStatus::finished},
                                          {{300 * 512, 1024 * kib - 300 * 512}, BlockStatus::non_tried}};
  EXPECT_EQ(rig.map.blocks, expected);
}

// Three parts of a domain mapfile, one of them over a bad stretch and one
// with a bad sector just outside it.
RescueSettings three_parts(Domain whole) {
  RescueSettings settings{whole};
  settings.parts = std::vector<Block>{{10 * 512, 90 * 512}, {600 * 512, 50 * 512}, {1500 * 512, 4 * 512}};
  return settings;
}

TEST(Rescue, PartsOfADomainAreAllThatIsReadAndAStopInAnyResumes) {
  const std::set<std::uint64_t> bad = join(sectors(620, 630), {1499});
  const auto inside = [](const RescueSettings& s, const testing::DeviceCall& c) {
    for (const Block& p : *s.parts)
      if (c.first * 512 >= p.pos && (c.first + c.count) * 512 <= p.end()) return true;
    return false;
  };
  Rig whole(2048 * kib, bad);
  const RescueSettings settings = three_parts(whole.whole());
  ASSERT_EQ(run_rescue(whole.reader, settings), PhaseEnd::done);
  for (const auto& c : whole.device.calls) EXPECT_TRUE(inside(settings, c)) << c.first << "+" << c.count;
  const std::vector<MapBlock> expected = {{{0, 10 * 512}, BlockStatus::non_tried},
                                          {{10 * 512, 90 * 512}, BlockStatus::finished},
                                          {{100 * 512, 500 * 512}, BlockStatus::non_tried},
                                          {{600 * 512, 20 * 512}, BlockStatus::finished},
                                          {{620 * 512, 11 * 512}, BlockStatus::bad_sector},
                                          {{631 * 512, 19 * 512}, BlockStatus::finished},
                                          {{650 * 512, 850 * 512}, BlockStatus::non_tried},
                                          {{1500 * 512, 4 * 512}, BlockStatus::finished},
                                          {{1504 * 512, 2048 * kib - 1504 * 512}, BlockStatus::non_tried}};
  EXPECT_EQ(whole.map.blocks, expected);
  EXPECT_TRUE(whole.finished_bytes_match());
  for (long stop_after : {1L, 2L, 4L, 9L, 15L}) {
    Rig first(2048 * kib, bad, stop_after);
    ASSERT_EQ(run_rescue(first.reader, settings), PhaseEnd::stopped) << stop_after;
    Rig second(2048 * kib, bad);
    second.map = first.map;
    second.image = first.image;
    ASSERT_EQ(run_rescue(second.reader, settings), PhaseEnd::done) << stop_after;
    EXPECT_EQ(second.map.blocks, expected) << stop_after;
    EXPECT_TRUE(second.finished_bytes_match()) << stop_after;
    for (const auto& c : second.device.calls) {
      EXPECT_TRUE(inside(settings, c)) << stop_after;
      EXPECT_NE(status_at(first.map, c.first * 512 + 511), BlockStatus::finished) << stop_after;
    }
  }
  // A domain that marks nothing here reads nothing.
  Rig none(2048 * kib, bad);
  RescueSettings empty{none.whole()};
  empty.parts = std::vector<Block>{};
  ASSERT_EQ(run_rescue(none.reader, empty), PhaseEnd::done);
  EXPECT_TRUE(none.device.calls.empty());
}

TEST(Rescue, AStoppedRescueResumedFromItsMapEndsAsOneThatRanThrough) {
  const std::set<std::uint64_t> bad = join(sectors(600, 700), sectors(3000, 3010));
  // The run without a stop gives the blocks that all resumed runs are compared with. Its disk
  // heals nothing, so the outcome does not depend on how often a bad sector was retried.
  Rig whole(2048 * kib, bad);
  RescueSettings settings{whole.whole()};
  settings.retries = 1;
  ASSERT_EQ(run_rescue(whole.reader, settings), PhaseEnd::done);
  // The watch asks for a stop once this many reads are done, so the rescue is broken off at
  // several depths.
  for (long stop_after : {1L, 3L, 7L, 12L, 40L, 150L, 230L}) {
    Rig first(2048 * kib, bad, stop_after);
    ASSERT_EQ(run_rescue(first.reader, settings), PhaseEnd::stopped) << stop_after;
    ASSERT_TRUE(well_formed(first.map));
    Rig second(2048 * kib, bad);
    // Map and image have to move together: the map's finished blocks are taken on trust and not
    // read again, so with a fresh image their bytes would be missing. The reader works on the
    // Rig's own members, so assigning to them is enough.
    second.map = first.map;
    second.image = first.image;
    ASSERT_EQ(run_rescue(second.reader, settings), PhaseEnd::done) << stop_after;
    EXPECT_EQ(second.map.blocks, whole.map.blocks) << stop_after;
    EXPECT_TRUE(second.finished_bytes_match()) << stop_after;
    // The second run reads nothing the first finished.
    for (const auto& c : second.device.calls)
      EXPECT_NE(status_at(first.map, c.first * 512 + 511), BlockStatus::finished) << stop_after;
  }
}

}  // namespace
}  // namespace torvek
