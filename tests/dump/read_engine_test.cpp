// The read engine driven directly: a device of the test's own, the host
// target in a temporary directory, and listeners that write down what
// they are told.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dump/dump.h"
#include "dump/read_map.h"
#include "platform/base/failure.h"
#include "platform/disk/host_output_target.h"
#include "tests/disk/disk_test_support.h"
#include "tests/dump/dump_test_support.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/support/memory_device.h"
#include "tests/support/read_seams.h"
#include "tests/support/temp_dir.h"

namespace torvek {
namespace {

using testing::TempDir;

// The in-memory device over these sectors, a short last one as short;
// an empty optional cannot be read, and a read that meets it gives the
// sectors before it and `error`.
std::string joined(const std::vector<std::optional<std::string>>& sectors) {
  std::string bytes;
  // An unreadable sector still takes up its full length in zeros, so that the sectors after it
  // keep their place. Only the last sector may be short, for the same reason.
  for (const std::optional<std::string>& s : sectors) bytes += s.value_or(std::string(device_sector_bytes, '\0'));
  return bytes;
}

// The numbers of the sectors that joined() filled with zeros; both walk the same list, so the
// device fails at exactly those places.
std::set<std::uint64_t> missing(const std::vector<std::optional<std::string>>& sectors) {
  std::set<std::uint64_t> out;
  for (std::uint64_t n = 0; n < sectors.size(); ++n)
    if (!sectors[n]) out.insert(n);
  return out;
}

struct ListedSectors : testing::MemoryDevice {
  explicit ListedSectors(const std::vector<std::optional<std::string>>& sectors, int error = EIO)
      : testing::MemoryDevice(joined(sectors), missing(sectors)) {
    // Without this mode a test could not see what the engine does with the good sectors that come
    // before a bad one in the same read.
    fail(testing::FailedRead::part_way, error);
  }
};

// Everything a listener is told, as lines of text, in order.
class Told : public ReadListener {
 public:
  void file_opened(int number, const std::string& name) override {
    lines.push_back("open " + std::to_string(number) + " " + name);
  }
  // The errno appears only for an unreadable sector, and file, offset and length only for a kept
  // one; any other fate is the bare sector number and its name.
  void sector_done(const SectorEvent& e) override {
    std::string line = std::to_string(e.sector) + " " + fate_name(e.fate);
    if (e.fate == SectorFate::unreadable) line += " errno " + std::to_string(e.error);
    if (e.fate == SectorFate::kept)
      line += " file " + std::to_string(e.file) + " at " + std::to_string(e.offset) + " bytes " +
              std::to_string(e.bytes);
    lines.push_back(line);
  }
  // Says stop at exactly one sector number, not at those beyond it; with stop_before unset the
  // read goes on to its end.
  bool go_on(std::uint64_t next) override { return !stop_before || next != *stop_before; }
  void file_closed(int number, std::uint64_t bytes, int error) override {
    lines.push_back("closed " + std::to_string(number) + " " + std::to_string(bytes) + " " + std::to_string(error));
  }
  // With look_again_times at 0 the first answer is already no; at 10 the first nine are yes and
  // the tenth is no.
  bool target_full() override {
    lines.push_back("full");
    return ++full_answers < look_again_times;
  }
  // Counts the calls as well as keeping the summary, so that a test can tell one ending from two.
  void read_ended(const ReadSummary& s) override {
    summary = s;
    ++ends;
  }

  std::vector<std::string> lines;
  std::optional<std::uint64_t> stop_before;
  int look_again_times = 0;
  int full_answers = 0;
  std::optional<ReadSummary> summary;
  int ends = 0;
};

std::string text(unsigned seed) { return testing::text_sector(seed); }

// Both ends are inclusive: range_of(0, 5) is six sectors. A max_kb of 1 fills a file with two
// 512-byte sectors.
ReadOptions range_of(std::uint64_t first, std::uint64_t last, int max_kb = 360) {
  return ReadOptions{.max_kilobytes = max_kb, .range = {first, last}};
}

TEST(ReadEngine, TellsEverySectorsFateFileAndOffsetAndTheFilesDurableAtTheEnd) {
  TempDir dir;
  // The two bytes of value 26 are left out of the output: sector 3 gives 510 bytes, so sector 5
  // begins at 1022 and not 1024, and the file ends at 512 + 510 + 100 = 1122.
  std::string with_marks = text(3);
  with_marks[7] = with_marks[8] = 26;
  // Sectors 1 and 4 hold different fillings, zeros and the fill pattern, and both must count as
  // empty. The last sector is 100 bytes long, to show that a short end is kept at its own length.
  ListedSectors device({text(0), testing::filled_sector(0), std::nullopt, with_marks, testing::fill_pattern(),
                       text(5).substr(0, 100)});
  HostOutputTarget target(dir.path(), {});
  Told told;
  const ReadSummary s = run_dump(device, target, range_of(0, 5), {&told});
  EXPECT_EQ(told.lines, (std::vector<std::string>{"open 1 TORVEK1.DAT", "0 kept file 1 at 0 bytes 512", "1 empty",
                                                   "2 unreadable errno 5", "3 kept file 1 at 512 bytes 510",
                                                   "4 empty", "5 kept file 1 at 1022 bytes 100",
                                                   "closed 1 1122 0"}));
  EXPECT_EQ(fixtures::read_file(dir.file("TORVEK1.DAT")).size(), 1122u);
  EXPECT_EQ(s.end, ReadEnd::completed);
  // One past the last sector of the range, also when the read ran to its end.
  EXPECT_EQ(s.next, 6u);
  EXPECT_EQ(s.totals.kept, 3u);
  EXPECT_EQ(s.totals.empty, 2u);
  EXPECT_EQ(s.totals.unreadable, 1u);
  EXPECT_EQ(s.totals.stopped, 0u);
  EXPECT_EQ(s.totals.files, 1);
  EXPECT_EQ(s.totals.bytes, 1122u);
  ASSERT_TRUE(told.summary);
  EXPECT_EQ(told.ends, 1);
}

TEST(ReadEngine, EachFileIsToldClosedWhenItsQuotaIsFullBeforeTheNextOpens) {
  TempDir dir;
  ListedSectors device({text(0), text(1), text(2), text(3), text(4)});
  HostOutputTarget target(dir.path(), {});
  Told told;
  // Five sectors at two to a file make three files, the last one half full.
  run_dump(device, target, range_of(0, 4, 1), {&told});
  // The target may tell a file durable later than its close, but in file
  // order, and every one before the end.
  std::vector<std::string> read, closed;
  // Close lines are taken out and compared by themselves, since their place among the others is
  // not fixed; the order within each list is.
  for (const std::string& line : told.lines) (line.starts_with("closed") ? closed : read).push_back(line);
  EXPECT_EQ(read, (std::vector<std::string>{"open 1 TORVEK1.DAT", "0 kept file 1 at 0 bytes 512",
                                            "1 kept file 1 at 512 bytes 512", "open 2 TORVEK2.DAT",
                                            "2 kept file 2 at 0 bytes 512", "3 kept file 2 at 512 bytes 512",
                                            "open 3 TORVEK3.DAT", "4 kept file 3 at 0 bytes 512"}));
  EXPECT_EQ(closed, (std::vector<std::string>{"closed 1 1024 0", "closed 2 1024 0", "closed 3 512 0"}));
  // A line that is missing gives end(), which would pass the comparisons below; the check of the
  // whole closed list above is what catches that.
  const auto at = [&](const std::string& line) { return std::find(told.lines.begin(), told.lines.end(), line); };
  EXPECT_GT(at("closed 1 1024 0"), at("1 kept file 1 at 512 bytes 512"));
  EXPECT_GT(at("closed 2 1024 0"), at("3 kept file 2 at 512 bytes 512"));
}

TEST(ReadEngine, AListenerStopsTheReadAfterASectorWhichIsKept) {
  TempDir dir;
  ListedSectors device({text(0), text(1), text(2), text(3)});
  HostOutputTarget target(dir.path(), {});
  Told told, other;
  // The question is put before sector 2 is read, so sectors 0 and 1 are in the file and next names
  // the first sector not dealt with.
  told.stop_before = 2;
  const ReadSummary s = run_dump(device, target, range_of(0, 3), {&told, &other});
  EXPECT_EQ(s.end, ReadEnd::cancelled);
  EXPECT_EQ(s.next, 2u);
  EXPECT_EQ(s.totals.kept, 2u);
  EXPECT_EQ(fixtures::read_file(dir.file("TORVEK1.DAT")), text(0) + text(1));
  EXPECT_EQ(other.lines, told.lines);  // every listener hears all, the one that did not stop too
}

TEST(ReadEngine, AFullTargetIsAskedOfTheListenersThreeTimesAtMost) {
  TempDir dir;
  ListedSectors device({text(0), text(1)});
  struct NoRoom : testing::TargetBetween {
    using TargetBetween::TargetBetween;
    std::uint64_t room() override { return 360 * 1024 - 1; }  // one byte short of a file
  } target(std::make_unique<HostOutputTarget>(dir.path(), std::vector<FileIdentity>{}));
  Told told;
  // This listener would say yes nine times, so the limit of three askings seen below is the
  // engine's own. No file is opened before there is room for it.
  told.look_again_times = 10;
  const ReadSummary s = run_dump(device, target, range_of(0, 1), {&told});
  EXPECT_EQ(told.lines, (std::vector<std::string>{"full", "full", "full"}));
  EXPECT_EQ(s.end, ReadEnd::target_full);
  EXPECT_EQ(s.next, 0u);
  EXPECT_EQ(s.totals.files, 0);
  EXPECT_FALSE(testing::path_exists(dir.file("TORVEK1.DAT")));
}

TEST(ReadEngine, TheLastSectorOfSixtyFourBitsEndsTheReadWithoutWrapping) {
  TempDir dir;
  struct Far : SectorDevice {
    std::uint64_t sectors() const override { return UINT64_MAX; }
    std::size_t block_size() const override { return 512; }
    // Gives one sector however many are asked for, so each sector shows up as a read of its own in
    // read_sectors.
    DeviceRead read(std::uint64_t first, std::size_t, char* out) override {
      read_sectors.push_back(first);
      const std::string s = testing::text_sector(static_cast<unsigned>(first % 1000));
      s.copy(out, 512);
      return {512, 0};
    }
    std::vector<std::uint64_t> read_sectors;
  } device;
  HostOutputTarget target(dir.path(), {});
  Told told;
  // Adding 1 to the last sector number gives 0, so a loop that runs while the number is at most
  // the last would never end. The list of reads shows that each sector was read once and nothing
  // after them.
  const ReadSummary s = run_dump(device, target, range_of(UINT64_MAX - 1, UINT64_MAX), {&told});
  EXPECT_EQ(device.read_sectors, (std::vector<std::uint64_t>{UINT64_MAX - 1, UINT64_MAX}));
  EXPECT_EQ(s.end, ReadEnd::completed);
  EXPECT_EQ(s.totals.kept, 2u);
}

TEST(ReadEngine, AFailureEndsTheReadWithTheFileClosedAndTheListenersTold) {
  TempDir dir;
  ListedSectors device({text(0), text(1), text(2)});
  struct Failing : testing::TargetBetween {
    using TargetBetween::TargetBetween;
    void append(std::string_view bytes) override {
      // Raised before the bytes are passed on, so nothing of the second append reaches the real
      // file, which keeps only the 512 bytes of sector 0.
      if (++appends == 2) raise_failure(err::device_io_error, "out: Input/output error");
      TargetBetween::append(bytes);
    }
    int appends = 0;
  } target(std::make_unique<HostOutputTarget>(dir.path(), std::vector<FileIdentity>{}));
  Told told;
  // The exception takes the place of the returned summary, so the totals can be checked only
  // through what the listener was told.
  EXPECT_THROW(run_dump(device, target, range_of(0, 2), {&told}), Failure);
  ASSERT_TRUE(told.summary);
  EXPECT_EQ(told.ends, 1);
  EXPECT_EQ(told.summary->end, ReadEnd::failed);
  EXPECT_EQ(told.summary->reason, "out: Input/output error");
  // Sector 1 was told kept and never reached the file: the file's close
  // says so, and the summary counts it stopped.
  EXPECT_EQ(told.lines.back(), "closed 1 512 0");
  EXPECT_EQ(told.summary->totals.kept, 1u);
  EXPECT_EQ(told.summary->totals.stopped, 1u);
  EXPECT_EQ(told.summary->next, 2u);
  EXPECT_EQ(fixtures::read_file(dir.file("TORVEK1.DAT")), text(0));
}

// A read broken into by a signal (EINTR) the first `breaks` times it is
// tried at sector 1, as a read that hangs on a failing disk is.
class BrokenInto : public ListedSectors {
 public:
  BrokenInto(const std::vector<std::optional<std::string>>& sectors, int breaks)
      : ListedSectors(sectors), breaks_(breaks) {}
  DeviceRead read(std::uint64_t first, std::size_t count, char* out) override {
    // Only a read that begins at sector 1 is broken into; when the breaks are used up, the same
    // read goes through to the listed sectors.
    if (first == 1 && breaks_ > 0) {
      --breaks_;
      return DeviceRead{0, EINTR};
    }
    return ListedSectors::read(first, count, out);
  }

 private:
  int breaks_;
};

TEST(ReadEngine, ASectorWhoseReadASignalBrokeIntoIsStoppedWhenTheListenersStop) {
  TempDir dir;
  // Five breaks are more than the listener lets pass, so sector 1 cannot be read before the stop.
  BrokenInto device({text(0), text(1), text(2)}, 5);
  HostOutputTarget target(dir.path(), {});
  Told told;
  // Asked of sector 1 after sector 0, then again when the signal broke
  // into its read: the stop flag the signal set says to stop.
  struct StopWhenBrokenInto : ReadListener {
    // The count goes up only for sector 1, as && leaves the right side alone otherwise. The first
    // asking gets a yes and the second a no.
    bool go_on(std::uint64_t next) override { return !(next == 1 && ++asked == 2); }
    int asked = 0;
  } stop;
  const ReadSummary s = run_dump(device, target, range_of(0, 2), {&told, &stop});
  EXPECT_EQ(s.end, ReadEnd::cancelled);
  // Sector 1 was begun and is told as stopped, so next is already past it; a stop between two
  // sectors leaves next at the unread one.
  EXPECT_EQ(s.next, 2u);
  EXPECT_EQ(s.totals.stopped, 1u);
  EXPECT_EQ(s.totals.unreadable, 0u);
  EXPECT_EQ(told.lines, (std::vector<std::string>{"open 1 TORVEK1.DAT", "0 kept file 1 at 0 bytes 512",
                                                   "1 stopped", "closed 1 512 0"}));
}

TEST(ReadEngine, ASectorWhoseReadASignalBrokeIntoIsReadAgainWhenNobodyStops) {
  TempDir dir;
  // Two breaks and then a good read: sector 1 is tried three times, yet must be in the file once
  // and count neither as stopped nor as unreadable.
  BrokenInto device({text(0), text(1), text(2)}, 2);
  HostOutputTarget target(dir.path(), {});
  Told told;
  const ReadSummary s = run_dump(device, target, range_of(0, 2), {&told});
  EXPECT_EQ(s.end, ReadEnd::completed);
  EXPECT_EQ(s.totals.kept, 3u);
  EXPECT_EQ(s.totals.stopped, 0u);
  EXPECT_EQ(fixtures::read_file(dir.file("TORVEK1.DAT")), text(0) + text(1) + text(2));
}

}  // namespace
}  // namespace torvek
