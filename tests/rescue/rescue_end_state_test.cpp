// Whole rescues over the in-memory device, judged by what they leave and
// by what they read, not by the order of today's phases: every good sector
// in the image, exactly the damaged sectors bad, nothing in the map that
// the image lacks, no sector read again once the map marks it finished or
// (before the retries) bad, each copy pass in its direction; and the same
// after a stop anywhere and a map that went through its text. Each runs
// over a device that fails a damaged read whole and over one that fails
// it part-way, as a real disk does.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <tuple>

#include "platform/disk/map_text.h"
#include "rescue/phases.h"
#include "rescue/rescue_run.h"
#include "tests/rescue/phase_rig.h"

namespace torvek {
namespace {

using testing::FailedRead;
using testing::join;
using testing::Rig;
using testing::sectors;

constexpr std::uint64_t kib = 1024;
constexpr std::uint64_t mib = 1024 * kib;

// A read as the device got it, with the map's phase and pass at the time.
struct SeenRead {
  RescuePhase phase;
  int pass;
  std::uint64_t first;
  std::size_t count;
  // Bytes never tried between the end of the read before it and its start.
  std::uint64_t untried_jumped = 0;
};

// Every read of the rig's device checked against its map as it stood: a
// read that takes in a whole unit the map marks finished, or a unit it
// marks bad before the retries, is a fault.
class ReadAudit {
 public:
  explicit ReadAudit(Rig& rig) : rig_(rig) {
    rig.device.before_read = [this](std::uint64_t first, std::size_t count) { look(first, count); };
  }
  std::vector<SeenRead> reads;
  std::vector<std::string> faults;

 private:
  void look(std::uint64_t first, std::size_t count) {
    const RescueMap& map = rig_.map;
    const std::uint64_t from = reads.empty() ? 0 : (reads.back().first + reads.back().count) * 512;
    const std::uint64_t untried = first * 512 > from ? bytes_of(map, BlockStatus::non_tried, from, first * 512) : 0;
    reads.push_back({map.phase, map.pass, first, count, untried});
    // A whole unit of one status lies in one block: neighbours differ.
    const std::uint64_t unit = rig_.reader.unit();
    const std::uint64_t from_byte = first * 512;
    const std::uint64_t end = std::min<std::uint64_t>((first + count) * 512, map_size(map));
    for (const MapBlock& b : map.blocks) {
      if (b.block.end() <= from_byte || b.block.pos >= end) continue;
      const bool settled = b.status == BlockStatus::finished ||
                           (b.status == BlockStatus::bad_sector && map.phase != RescuePhase::retrying);
      if (!settled) continue;
      const std::uint64_t lo = std::max(b.block.pos, from_byte), hi = std::min(b.block.end(), end);
      const std::uint64_t unit_at = (lo + unit - 1) / unit * unit;
      if (unit_at + unit > hi) continue;
      std::ostringstream line;
      line << "byte " << unit_at << " read again in phase '" << static_cast<char>(map.phase) << "' pass " << map.pass
           << " though the map marks it '" << static_cast<char>(b.status) << "'";
      if (faults.size() < 5) faults.push_back(line.str());
    }
  }
  Rig& rig_;
};

std::string faults_text(const std::vector<std::string>& faults) {
  std::string out;
  for (const std::string& f : faults) out += f + "\n";
  return out;
}

struct Damage {
  const char* name;
  std::size_t size;
  std::set<std::uint64_t> bad;
  std::size_t unit = 512;
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

// The sectors that a rescue must end with bad: every sector of a read unit
// that holds a damaged one.
std::set<std::uint64_t> bad_units(const Damage& d) {
  const std::uint64_t per = d.unit / 512;
  std::set<std::uint64_t> out;
  for (std::uint64_t s : d.bad)
    for (std::uint64_t i = s / per * per; i < s / per * per + per; ++i) out.insert(i);
  return out;
}

std::set<std::uint64_t> every(std::uint64_t step, std::uint64_t from, std::uint64_t below) {
  std::set<std::uint64_t> s;
  for (std::uint64_t i = from; i < below; i += step) s.insert(i);
  return s;
}

const Damage damages[] = {
    // 2 MiB of bad sectors in a row: 25 times the largest skip, so every
    // pass meets it.
    {"WideStretch", 8 * mib, sectors(2048, 6143)},
    {"ScatteredSectors", 4 * mib, every(97, 300, 8192)},
    {"BothEnds", 2 * mib, {0, 1, 4095}},
    {"StretchesAndStrays", 8 * mib, join(join(sectors(600, 700), sectors(5000, 5003)), join(sectors(9000, 12000), {7000, 16383}))},
    {"LargeSectors", 2 * mib, {100, 101, 1000, 2047, 3000}, 4096},
};

std::string case_name(const ::testing::TestParamInfo<std::tuple<Damage, FailedRead>>& info) {
  return std::string(std::get<0>(info.param).name) +
         (std::get<1>(info.param) == FailedRead::whole ? "FailingWhole" : "FailingPartWay");
}

class EndState : public ::testing::TestWithParam<std::tuple<Damage, FailedRead>> {
 protected:
  const Damage& damage() const { return std::get<0>(GetParam()); }
  FailedRead how() const { return std::get<1>(GetParam()); }
  std::unique_ptr<Rig> rig(long stop_after = -1) const {
    return std::make_unique<Rig>(damage().size, damage().bad, stop_after, damage().unit, how());
  }
};

// The end every rescue of the damage must reach, however it got there.
void expect_rescued(const Rig& rig, const Damage& d, const std::string& where) {
  const std::set<std::uint64_t> bad = bad_units(d);
  EXPECT_EQ(rig.bad_sectors(), bad) << where;
  EXPECT_EQ(bytes_of(rig.map, BlockStatus::finished), d.size - bad.size() * 512) << where;
  EXPECT_TRUE(rig.finished_bytes_match()) << where;
  EXPECT_EQ(rig.map.phase, RescuePhase::finished) << where;
  EXPECT_TRUE(well_formed(rig.map)) << where;
}

TEST_P(EndState, EveryGoodSectorIsRescuedAndNothingSettledIsReadAgain) {
  const auto r = rig();
  ReadAudit audit(*r);
  RescueSettings settings{r->whole()};
  settings.retries = 2;
  ASSERT_EQ(run_rescue(r->reader, settings), PhaseEnd::done);
  expect_rescued(*r, damage(), "");
  EXPECT_TRUE(audit.faults.empty()) << faults_text(audit.faults);
}

// Pass 1 and pass 3 read forwards, pass 2 backwards; retry passes
// alternate, forwards first. The last pass jumps over nothing: each read
// starts at the first byte not tried after the one before. Skips as large
// as a large disk's, so that what pass 2 jumps over is more than a read.
TEST_P(EndState, EachPassReadsInItsDirection) {
  const auto r = rig();
  ReadAudit audit(*r);
  RescueSettings settings{r->whole()};
  settings.copy.largest_skip = 1 * mib;
  settings.retries = 2;
  ASSERT_EQ(run_rescue(r->reader, settings), PhaseEnd::done);
  std::map<std::pair<char, int>, std::vector<std::uint64_t>> starts;
  for (const SeenRead& s : audit.reads) starts[{static_cast<char>(s.phase), s.pass}].push_back(s.first);
  const auto forwards = [](char phase, int pass) {
    if (phase == static_cast<char>(RescuePhase::copying)) return pass != 2;
    return pass % 2 == 1;
  };
  for (const SeenRead& s : audit.reads) {
    if (s.phase == RescuePhase::copying && s.pass == 3) {
      EXPECT_EQ(s.untried_jumped, 0u) << "pass 3 jumped to sector " << s.first;
    }
  }
  for (const auto& [phase_pass, firsts] : starts) {
    if (phase_pass.first == static_cast<char>(RescuePhase::trimming)) continue;  // each stretch from both edges
    const bool ahead = forwards(phase_pass.first, phase_pass.second);
    for (std::size_t i = 1; i < firsts.size(); ++i)
      ASSERT_TRUE(ahead ? firsts[i] > firsts[i - 1] : firsts[i] < firsts[i - 1])
          << "phase '" << phase_pass.first << "' pass " << phase_pass.second << " read " << i << ": sector "
          << firsts[i] << " after " << firsts[i - 1];
  }
  // Damage in the first pass's way leaves the second pass something to read.
  const auto reads_of = [&](RescuePhase phase, int pass) { return starts[{static_cast<char>(phase), pass}].size(); };
  EXPECT_GT(reads_of(RescuePhase::copying, 2), 0u);
  EXPECT_GT(reads_of(RescuePhase::retrying, 2), 0u);
}

// Stopped before a read in every phase and pass (at its first read and
// half-way through it), the map written as text and read back, and run
// again from that alone: the end is that of a rescue that ran through,
// the map said where it was, and the second run read nothing settled.
TEST_P(EndState, AStopAnywhereResumesFromTheMapsTextToTheSameEnd) {
  RescueSettings settings{{0, damage().size}};
  settings.retries = 2;
  std::vector<SeenRead> through;
  {
    const auto r = rig();
    ReadAudit audit(*r);
    ASSERT_EQ(run_rescue(r->reader, settings), PhaseEnd::done);
    through = audit.reads;
  }
  std::vector<std::size_t> stops;
  for (std::size_t i = 0, begun = 0; i <= through.size(); ++i) {
    if (i == through.size() || through[i].phase != through[begun].phase || through[i].pass != through[begun].pass) {
      stops.push_back(begun);
      if (i - begun > 2) stops.push_back(begun + (i - begun) / 2);
      begun = i;
    }
  }
  ASSERT_GE(stops.size(), 6u);  // copying 1, 2, trimming, scraping, retrying 1, 2
  for (const std::size_t stop : stops) {
    const std::string where = "stopped before read " + std::to_string(stop);
    const auto first = rig(static_cast<long>(stop));
    ASSERT_EQ(run_rescue(first->reader, settings), PhaseEnd::stopped) << where;
    EXPECT_EQ(first->map.phase, through[stop].phase) << where;
    EXPECT_EQ(first->map.pass, through[stop].pass) << where;
    const std::string text = map_text(first->map, {"a map saved at a stop"});
    const MapParse parsed = parse_map_text(text);
    ASSERT_TRUE(parsed.map) << where << ": " << parsed.error;
    EXPECT_EQ(parsed.map->blocks, first->map.blocks) << where;
    EXPECT_EQ(parsed.map->phase, first->map.phase) << where;
    EXPECT_EQ(parsed.map->pass, first->map.pass) << where;
    EXPECT_EQ(parsed.map->current_pos, first->map.current_pos) << where;
    const auto second = rig();
    second->map = *parsed.map;
    second->image = first->image;
    ReadAudit audit(*second);
    ASSERT_EQ(run_rescue(second->reader, settings), PhaseEnd::done) << where;
    expect_rescued(*second, damage(), where);
    EXPECT_TRUE(audit.faults.empty()) << where << "\n" << faults_text(audit.faults);
  }
}

INSTANTIATE_TEST_SUITE_P(Damages, EndState,
                         ::testing::Combine(::testing::ValuesIn(damages),
                                            ::testing::Values(FailedRead::whole, FailedRead::part_way)),
                         case_name);

// A map left by another run or by hand in each copy pass, with stretches
// never tried on both sides of its place and a bad stretch wider than
// several skips in them: the copy ends with nothing left untried, and the
// whole rescue with every good sector.
struct ResumeCase {
  const char* name;
  int pass;
  std::uint64_t pos;
};

void PrintTo(const ResumeCase& c, std::ostream* os) { *os << c.name; }

class ResumedCopy : public ::testing::TestWithParam<std::tuple<ResumeCase, FailedRead>> {};

TEST_P(ResumedCopy, LeavesNothingUntriedOnEitherSideOfItsPlace) {
  const ResumeCase& c = std::get<0>(GetParam());
  const Damage damage{"", 8 * mib, join(sectors(1000, 1003), sectors(8192, 14335))};
  Rig rig(damage.size, damage.bad, -1, 512, std::get<1>(GetParam()));
  ReadAudit audit(rig);
  // Untried: the first 1 MiB and from 3 MiB on; finished between.
  rig.finish_before({1 * mib, 2 * mib});
  rig.map.phase = RescuePhase::copying;
  rig.map.pass = c.pass;
  rig.map.current_pos = c.pos;
  ASSERT_EQ(copy_phase(rig.reader, rig.whole(), CopySettings{}), PhaseEnd::done);
  EXPECT_EQ(bytes_of(rig.map, BlockStatus::non_tried), 0u);
  EXPECT_TRUE(rig.finished_bytes_match());
  ASSERT_EQ(run_rescue(rig.reader, RescueSettings{rig.whole()}), PhaseEnd::done);
  expect_rescued(rig, damage, c.name);
  EXPECT_TRUE(audit.faults.empty()) << faults_text(audit.faults);
}

INSTANTIATE_TEST_SUITE_P(
    Passes, ResumedCopy,
    ::testing::Combine(::testing::Values(ResumeCase{"Pass1", 1, 3 * mib + 512 * kib},
                                         ResumeCase{"Pass2", 2, 3 * mib + 512 * kib},
                                         ResumeCase{"Pass3", 3, 3 * mib + 512 * kib},
                                         ResumeCase{"Pass3InTheStretch", 3, 5 * mib}),
                       ::testing::Values(FailedRead::whole, FailedRead::part_way)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == FailedRead::whole ? "FailingWhole" : "FailingPartWay");
    });

// A read that fails part-way: the bytes before the failed unit are the
// disk's own and finished; what the buffer holds after them is not the
// disk's and reaches neither the image nor the map as finished.
TEST(RescueRead, APartWayFailureKeepsOnlyTheUnitsBeforeIt) {
  for (const std::size_t unit : {512u, 4096u}) {
    Rig rig(256 * kib, {50}, -1, unit, FailedRead::part_way);
    const ReadResult result = rig.reader.read({0, 64 * kib}, BlockStatus::non_trimmed);
    const std::uint64_t good = 50 / (unit / 512) * unit;  // the unit that holds sector 50 failed
    EXPECT_EQ(result.good, good) << unit;
    EXPECT_TRUE(result.failed()) << unit;
    EXPECT_EQ(result.error, EIO) << unit;
    const std::vector<MapBlock> expected = {{{0, good}, BlockStatus::finished},
                                            {{good, 64 * kib - good}, BlockStatus::non_trimmed},
                                            {{64 * kib, 192 * kib}, BlockStatus::non_tried}};
    EXPECT_EQ(rig.map.blocks, expected) << unit;
    EXPECT_TRUE(rig.finished_bytes_match()) << unit;
    EXPECT_FALSE(rig.image.written[good]) << unit;
  }
}

}  // namespace
}  // namespace torvek
