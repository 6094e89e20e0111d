/*
 * Runs phrase_search against an in-memory disk and checks which sector it hands back, which
 * sectors it read on the way and what it left on row 24. The keys are queued on a RecordingConsole
 * before the call, because the search itself takes the phrase and any later Esc from the console.
 * The console also keeps the clock, so the drawing rate and the length of the pause are measured
 * in its time. Hooks run before a read look at the screen in mid-search, and expect_help_line_back
 * looks at it afterwards.
 */
#include <gtest/gtest.h>

#include "browser/goto_search.h"
#include "platform/console/keys.h"
#include "tests/browser/browser_fakes.h"

namespace torvek::testing {
namespace {

// 112 is 7 * 16 + 0, background 7 under foreground 0, the pair expect_help_line_back also wants in
// bg and fg. The search line and the miss message have attribute 7 instead.
constexpr int normal_attr = 112;
// Both texts are 31 cells long, columns 48 to 78, so either one fully covers the other.
const std::string help_line = "Esc   Returns to setup screen. ";
const std::string not_found = "      PHRASE NOT FOUND!        ";

struct Placed {
  std::uint64_t sector;
  std::size_t offset;
  std::string bytes;
};

struct SearchCase {
  const char* name;
  std::vector<Placed> placed;
  std::set<std::uint64_t> unreadable;
  long start;
  long upper;
  std::string typed;
  long found;  // the sector handed back; `start` when not found
  // The exact reads in order, which show that the search begins at start + 1 and goes no further
  // than the match or `upper`, itself included.
  std::vector<std::uint64_t> reads;
};

// Lays the bytes over what the sector already holds, so the rest of it is kept. The text must fit:
// "HEL" at 509 ends exactly at 512.
void place(BrowsedDisk& disk, const Placed& p) {
  std::string bytes = disk.sector_bytes(p.sector);
  bytes.replace(p.offset, p.bytes.size(), p.bytes);
  disk.put(p.sector, bytes);
}

void expect_help_line_back(const Screen& s) {
  EXPECT_EQ(raw_text(s, 24, 48, 31), help_line);
  for (int c = 48; c <= 78; ++c) EXPECT_EQ(s.at(24, c).attr, normal_attr) << "col " << c;
  EXPECT_EQ(s.fg, 0);
  EXPECT_EQ(s.bg, 7);
  EXPECT_FALSE(s.cursor.visible);
}

// Both ends are included; a first above last gives an empty list.
std::vector<std::uint64_t> range(std::uint64_t first, std::uint64_t last) {
  std::vector<std::uint64_t> out;
  for (unsigned n = first; n <= last; ++n) out.push_back(static_cast<std::uint64_t>(n));
  return out;
}

class PhraseSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(PhraseSearch, FindsTheFirstFollowingSectorThatHoldsThePhrase) {
  const SearchCase& c = GetParam();
  RecordingConsole console;
  console.type(c.typed).enter();
  BrowsedDisk disk;
  for (const Placed& p : c.placed) place(disk, p);
  for (std::uint64_t u : c.unreadable) disk.make_unreadable(u);
  long sector = c.start;
  phrase_search(console, disk, sector, c.upper);
  EXPECT_EQ(sector, c.found);
  EXPECT_EQ(disk.sectors_read(), c.reads);
  // A hit can't be on `start`, which is not searched, so the same number back means a miss. Only a
  // miss beeps and sleeps, the sleep being the pause that shows the message.
  const bool missed = c.found == c.start;
  EXPECT_EQ(console.beeps(), missed ? 1u : 0u);
  EXPECT_EQ(console.sleeps.empty(), !missed);
  expect_help_line_back(console.screen());
}

// In OnlyLettersFolded each stored byte is the typed one plus 0x20, as "{" is to "[", so folding
// by that bit alone would wrongly match. UnreadableMatchesBlanks passes over sector 1, whose zero
// bytes are not blanks, and stops at the unreadable 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, PhraseSearch,
    ::testing::Values(
        SearchCase{"CurrentSectorNotSearched", {{3, 0, "APPLE"}, {5, 100, "APPLE"}}, {}, 3, 9,
                   "apple", 5, {4, 5}},
        SearchCase{"LowerCaseFindsMixedCase", {{2, 40, "Hello World"}}, {}, 0, 9, "hello world",
                   2, {1, 2}},
        SearchCase{"MixedCaseFindsLowerCase", {{1, 0, "hello"}}, {}, 0, 9, "HeLLo", 1, {1}},
        SearchCase{"CrLfIsNotABlank", {{1, 0, "ONE\r\nTWO"}, {4, 0, "ONE TWO"}}, {}, 0, 9,
                   "one two", 4, {1, 2, 3, 4}},
        SearchCase{"AcrossTwoSectorsNotFound", {{1, 509, "HEL"}, {2, 0, "LO"}}, {}, 0, 3, "hello",
                   0, {1, 2, 3}},
        SearchCase{"EndsOnTheLastByte", {{2, 507, "WORLD"}}, {}, 0, 3, "world", 2, {1, 2}},
        SearchCase{"StartsOnTheFirstByte", {{2, 0, "WORLD"}}, {}, 0, 3, "world", 2, {1, 2}},
        SearchCase{"EmptyPhraseMovesOn", {}, {}, 4, 9, "", 5, {5}},
        SearchCase{"EmptyPhraseAtUpperBound", {}, {}, 9, 9, "", 9, {}},
        SearchCase{"UnreadableMatchesBlanks", {}, {2}, 0, 9, "   ", 2, {1, 2}},
        SearchCase{"UnreadableHoldsNoText", {{2, 0, "TARGET"}}, {2}, 0, 3, "target", 0, {1, 2, 3}},
        SearchCase{"BitSevenTextNotFound", {{1, 0, "\xC8\xC5\xCC\xCC\xCF"}}, {}, 0, 2, "hello", 0,
                   {1, 2}},
        SearchCase{"OnlyLettersFolded", {{1, 0, "{|}~\xE9"}}, {}, 0, 2, "[\\]^\xC9", 0, {1, 2}},
        SearchCase{"HighBytesCompareAsStored", {{1, 0, "caf\xE9"}}, {}, 0, 2, "CAF\xE9", 1, {1}},
        SearchCase{"StopsAtTheUpperBound", {{5, 0, "LATE"}}, {}, 0, 4, "late", 0, range(1, 4)},
        SearchCase{"NeverWrapsRound", {{1, 0, "EARLY"}}, {}, 3, 6, "early", 3, range(4, 6)},
        SearchCase{"HighSectorsThroughTheirPattern", {{40000, 0, "DEEP"}}, {}, 39990, 65535, "deep",
                   40000, range(39991, 40000)},
        SearchCase{"UpToTheLastSector", {{65535, 10, "END"}}, {}, 65530, 65535, "end", 65535,
                   range(65531, 65535)}),
    [](const auto& info) { return std::string(info.param.name); });

// The number is drawn for the first sector at once and then at most
// about 30 times a second, each time the sector about to be read: the
// terminal shows no more than that, and drawing costs the search time.
TEST(PhraseSearch, ShowsTheSectorNumberAtMostThirtyTimesASecond) {
  RecordingConsole console;
  console.type("needle").enter();
  console.advance_per_poll(0.01);  // one poll per sector: 100 sectors a second
  BrowsedDisk disk;
  disk.put(300, "A NEEDLE HERE");
  // A reference to the console's own screen, so the hook below sees what has been drawn by the
  // time of each read.
  const Screen& s = console.screen();
  struct Shown {
    std::uint64_t number;
    double at;  // the clock when it was first seen
  };
  std::vector<Shown> changes;
  disk.before_read = [&](std::uint64_t n, std::size_t) {
    EXPECT_EQ(raw_text(s, 24, 48, 20), "   SEARCHING SECTOR ");
    for (int c = 48; c <= 77; ++c) EXPECT_EQ(s.at(24, c).attr, 7) << "col " << c;
    // stoull skips the blank kept for the sign and stops at the blank after the digits.
    const std::uint64_t shown = std::stoull(raw_text(s, 24, 68, 10));
    if (changes.empty() || changes.back().number != shown) {
      EXPECT_EQ(shown, n) << "a new number is the sector being read";
      changes.push_back({shown, console.time_of_day()});
    }
    // An old number may stay for 1/30 second plus the one poll of 0.01 that notices it is due;
    // 1e-9 allows for rounding.
    EXPECT_LE(console.time_of_day() - changes.back().at, 1.0 / 30 + 0.01 + 1e-9) << "sector " << n;
  };
  long sector = 8;
  phrase_search(console, disk, sector, 719);
  EXPECT_EQ(sector, 300);
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.front().number, 9u);
  for (std::size_t i = 1; i < changes.size(); ++i)
    EXPECT_GE(changes[i].at - changes[i - 1].at, 1.0 / 30 - 1e-9) << "drawn again at " << changes[i].number;
  // 2.91 seconds of searching: about 30 drawings a second, no fewer.
  EXPECT_GE(changes.size(), 70u);
  // Polls are 0.01 apart, so the first to come 1/30 second after a drawing is the fourth. Sectors
  // 9 to 300 thus give about 292 / 4 = 73 drawings, while 2.91 * 30 = 87 is the most the rate
  // permits.
  EXPECT_LE(changes.size(), 90u);
}

// A number too long for its place from column 68 moves left instead, so
// that it ends on column 78, which the help line written back covers.
TEST(PhraseSearch, ALongSectorNumberStaysInsideTheSearchLine) {
  RecordingConsole console;
  console.type("needle").enter();
  BrowsedDisk disk;
  const long first = 9999999999;  // 10 digits, 12 cells with the blanks
  disk.put(first + 1, "A NEEDLE HERE");
  Screen& s = console.screen();
  // A guard just right of the search line: it must outlast both the drawing of the numbers and the
  // return of the help line.
  write_at(s, 24, 79, "#");
  console.advance_per_poll(1.0);  // each number drawn
  std::vector<std::string> shown;
  disk.before_read = [&](std::uint64_t, std::size_t) { shown.push_back(raw_text(s, 24, 48, 32)); };
  long sector = first - 1;
  phrase_search(console, disk, sector, first + 5);
  EXPECT_EQ(sector, first + 1);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], "   SEARCHING SECTOR 9999999999 #");
  // Eleven digits and two blanks take 13 cells, columns 66 to 78, so the leading blank covers the
  // R of SECTOR.
  EXPECT_EQ(shown[1].substr(18), " 10000000000 #");
  EXPECT_EQ(raw_text(s, 24, 48, 32), "Esc   Returns to setup screen. #");
}

TEST(PhraseSearch, EscStopsBeforeTheNextRead) {
  RecordingConsole console;
  // Esc comes due after three polls, one for each sector, so sectors 1 to 3 are read and the match
  // in 4 is never reached. Giving up this way neither beeps nor pauses.
  console.type("zz").enter().key("\x1b", 3);
  BrowsedDisk disk;
  disk.put(4, "ZZ");
  long sector = 0;
  phrase_search(console, disk, sector, 50);
  EXPECT_EQ(sector, 0);
  EXPECT_EQ(disk.sectors_read(), range(1, 3));
  EXPECT_EQ(console.beeps(), 0u);
  EXPECT_TRUE(console.sleeps.empty());
  expect_help_line_back(console.screen());
}

TEST(PhraseSearch, OtherKeysDuringTheSearchAreDropped) {
  RecordingConsole console;
  console.type("zz").enter().key("q", 2).ext(key::f9);
  BrowsedDisk disk;
  disk.put(6, "ZZ");
  long sector = 0;
  phrase_search(console, disk, sector, 50);
  EXPECT_EQ(sector, 6);
  EXPECT_EQ(disk.sectors_read(), range(1, 6));
  EXPECT_EQ(console.beeps(), 0u);
  EXPECT_EQ(console.keys_left(), 0u);
}

class LeftField : public ::testing::TestWithParam<std::string> {};

TEST_P(LeftField, WithoutEnterNothingIsSearched) {
  RecordingConsole console;
  console.type("abc").key(GetParam());
  BrowsedDisk disk;
  // The phrase is in the very first sector a search would read, so a search started by mistake
  // would move `sector`.
  disk.put(1, "ABC");
  long sector = 0;
  phrase_search(console, disk, sector, 9);
  EXPECT_EQ(sector, 0);
  EXPECT_TRUE(disk.sectors_read().empty());
  EXPECT_EQ(console.beeps(), 0u);
  expect_help_line_back(console.screen());
}

INSTANTIATE_TEST_SUITE_P(Keys, LeftField,
                         ::testing::Values("\x1b", "\t", key::extended(key::up),
                                           key::extended(key::down), key::extended(key::f1)));

TEST(PhraseSearch, FullFieldSearchesAtOnce) {
  const std::string phrase(30, 'k');
  RecordingConsole console;
  // No Enter is queued: the thirtieth character fills the field and starts the search.
  console.type(phrase);
  BrowsedDisk disk;
  disk.put(3, std::string(30, 'K'));
  long sector = 0;
  phrase_search(console, disk, sector, 9);
  EXPECT_EQ(sector, 3);
}

// Time the pause ends after it starts, on a clock that runs round at
// midnight.
double elapsed(double from, double to) {
  // From 86399 to 1 the difference is -86398, and adding a day gives 2. This holds for waits
  // shorter than a day.
  const double d = to - from;
  return d < 0 ? d + seconds_per_day : d;
}

class NotFoundPause : public ::testing::TestWithParam<double> {};

TEST_P(NotFoundPause, ShowsTheMessageForTwoSecondsByTheClock) {
  RecordingConsole console;
  console.type("gone").enter();
  console.set_time(GetParam());
  BrowsedDisk disk;
  long sector = 5;
  phrase_search(console, disk, sector, 8);
  EXPECT_EQ(sector, 5);
  EXPECT_EQ(console.beeps(), 1u);
  ASSERT_FALSE(console.sleeps.empty());
  // The screen as copied at the first sleep, since the message is gone again when the search
  // returns.
  const Screen& during = console.first_sleep_screen;
  EXPECT_EQ(raw_text(during, 24, 48, 31), not_found);
  for (int c = 48; c <= 78; ++c) EXPECT_EQ(during.at(24, c).attr, 7) << "col " << c;
  const double waited = elapsed(GetParam(), console.time_of_day());
  EXPECT_GE(waited, 2.0);
  EXPECT_LT(waited, 2.06);
  expect_help_line_back(console.screen());
}

// The last three start less than two seconds before midnight, so the clock runs round during the
// pause: from 86398.5 it ends near 0.5.
INSTANTIATE_TEST_SUITE_P(StartTimes, NotFoundPause,
                         ::testing::Values(0.0, 43200.0, 86398.5, 86399.0, 86399.99));

}  // namespace
}  // namespace torvek::testing
