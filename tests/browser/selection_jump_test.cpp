// F5 and F7 on the selection screen: the number or phrase leads to a
// sector, which the view then reads and shows.
#include <gtest/gtest.h>

#include "browser/selection.h"
#include "platform/console/keys.h"
#include "tests/browser/browser_fakes.h"

namespace torvek::testing {
namespace {

std::string padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

struct JumpCase {
  const char* name;
  std::uint64_t end;
  std::vector<std::string> keys;  // after the view of sector 0, before F9
  std::vector<std::uint64_t> reads;
  unsigned beeps;
  long shown;
};

std::string f5() { return key::extended(key::f5); }
std::string f7() { return key::extended(key::f7); }
std::string pg_dn() { return key::extended(key::page_down); }

class Jump : public ::testing::TestWithParam<JumpCase> {};

TEST_P(Jump, ShowsTheSectorHandedBack) {
  const JumpCase& c = GetParam();
  RecordingConsole console;
  for (const std::string& k : c.keys) console.key(k);
  // Held back past the search's polls, which would take and drop it.
  console.ext(key::f9, 100);
  BrowsedDisk disk;
  for (long n : {0L, 1L, 5L, 719L, 32767L, 32768L, 40000L, 65535L})
    disk.put(static_cast<std::uint64_t>(n), "TEXT OF " + std::to_string(n));
  SectorBound begin{0, 0}, end{c.end, 0};
  ASSERT_EQ(select_sectors(console, disk, begin, end, false), SelectionEnd::read);
  EXPECT_EQ(disk.sectors_read(), c.reads);
  EXPECT_EQ(console.beeps(), c.beeps);
  const Screen& s = console.taken.back().screen;
  EXPECT_EQ(raw_text(s, 19, 56, 8), padded(number_form(c.shown), 8));
  const std::string text = "TEXT OF " + std::to_string(c.shown);
  EXPECT_EQ(raw_text(s, 7, 1, static_cast<int>(text.size()) + 1), text + " ");
  // The prompt and the search put back what they covered.
  EXPECT_EQ(raw_text(s, 23, 26, 7), "       ");
  EXPECT_EQ(raw_text(s, 24, 48, 31), "Esc   Returns to setup screen. ");
  EXPECT_EQ(s.fg, 0);
  EXPECT_EQ(s.bg, 7);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Jump,
    ::testing::Values(
        JumpCase{"GotoNumber", 719, {f5(), "5", "\r"}, {0, 5}, 0, 5},
        JumpCase{"GotoUpperBound", 719, {f5(), "7", "1", "9", "\r"}, {0, 719}, 0, 719},
        JumpCase{"GotoAboveUpperAsksAgain", 719, {f5(), "7", "2", "0", "\r", "1", "\r"},
                 {0, 1}, 1, 1},
        JumpCase{"GotoEmptyGivesZero", 719, {pg_dn(), f5(), "\r"}, {0, 1, 0}, 0, 0},
        JumpCase{"GotoEscShowsTheSameSectorAgain", 719, {pg_dn(), f5(), "5", "\x1b"},
                 {0, 1, 1}, 0, 1},
        JumpCase{"GotoNegativeRefusedByTheView", 719, {pg_dn(), f5(), "-", "3", "\r"},
                 {0, 1, 1}, 1, 1},
        JumpCase{"HighSectorReadAsItsPattern", 65535, {f5(), "4", "0", "0", "0", "0"},
                 {0, 40000}, 0, 40000},
        JumpCase{"ShorterNumberClearsLongerOne", 65535,
                 {f5(), "4", "0", "0", "0", "0", f5(), "5", "\r"}, {0, 40000, 5}, 0, 5},
        JumpCase{"PagingAcross32768", 65535, {f5(), "3", "2", "7", "6", "7", pg_dn()},
                 {0, 32767, 32768}, 0, 32768},
        JumpCase{"LastSectorOfTheRead", 65535,
                 {f5(), "6", "5", "5", "3", "5", pg_dn()}, {0, 65535, 65535}, 1, 65535},
        JumpCase{"SearchFindsAndViewRereads", 719, {f7(), "o", "f", " ", "5", "\r"},
                 {0, 1, 2, 3, 4, 5, 5}, 0, 5},
        JumpCase{"SearchEscLeavesTheSector", 719, {pg_dn(), f7(), "x", "\x1b"}, {0, 1, 1}, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SelectionSearch, EscTypedDuringThePauseReachesTheKeyLoop) {
  RecordingConsole console;
  console.set_time(1000.0);
  // Three sectors are searched, one poll each, before the Esc comes due:
  // the pause reads no keys, so the key loop is the first to see it.
  console.ext(key::f7).type("absent").enter().key("\x1b", 3);
  BrowsedDisk disk;
  SectorBound begin{0, 0}, end{3, 0};
  EXPECT_EQ(select_sectors(console, disk, begin, end, false), SelectionEnd::esc);
  EXPECT_EQ(disk.sectors_read(), (std::vector<std::uint64_t>{0, 1, 2, 3, 0}));
  EXPECT_EQ(console.beeps(), 1u);
  ASSERT_FALSE(console.taken.empty());
  const TakenKey& escape = console.taken.back();
  ASSERT_EQ(escape.key, "\x1b");
  EXPECT_GE(escape.time - 1000.0, 2.0);
  EXPECT_LT(escape.time - 1000.0, 2.1);
  EXPECT_EQ(console.keys_left(), 0u);
}

TEST(SelectionSearch, TranslatedTextShowsReadableButIsNotFound) {
  RecordingConsole console;
  // PgDn comes due after the search's two polls, so the key loop gets it.
  console.ext(key::f7).type("hello").enter().ext(key::page_down, 2).ext(key::f9);
  BrowsedDisk disk;
  disk.put(1, "\xC8\xC5\xCC\xCC\xCF");  // HELLO with bit 7 set
  SectorBound begin{0, 0}, end{2, 0};
  select_sectors(console, disk, begin, end, true);
  const Screen& s = console.taken.back().screen;
  EXPECT_EQ(raw_text(s, 7, 1, 6), "HELLO ");
  EXPECT_EQ(disk.sectors_read(), (std::vector<std::uint64_t>{0, 1, 2, 0, 1}));
  EXPECT_EQ(console.beeps(), 1u);  // not found
}

}  // namespace
}  // namespace torvek::testing
