#include "rescue/rescue_progress.h"

#include <gtest/gtest.h>

#include "rescue/rescue_screen.h"
#include "rescue/rescue_view.h"
#include "tests/support/test_console.h"

namespace torvek {
namespace {

using testing::TestConsole;

// A disk of 1000 sectors: the first half finished, a bad sector at 600,
// not scraped 601 to 649, not trimmed 700 to 749, the rest never tried.
RescueMap sample_map() {
  RescueMap map = fresh_map(1000 * 512);
  set_status(map, {0, 500 * 512}, BlockStatus::finished);
  set_status(map, {600 * 512, 512}, BlockStatus::bad_sector);
  set_status(map, {601 * 512, 49 * 512}, BlockStatus::non_scraped);
  set_status(map, {700 * 512, 50 * 512}, BlockStatus::non_trimmed);
  map.phase = RescuePhase::copying;
  map.pass = 2;
  map.current_pos = 900 * 512;
  return map;
}

TEST(DiskPicture, EachCellShowsTheLeastRescuedStatusInItAndTheReadsPlace) {
  const RescueMap map = sample_map();
  // Cell 6 covers sectors 600 to 699, a mix of bad, non-scraped and untried, and bad wins. Cell 7
  // is half non-trimmed and half untried, and non-trimmed wins. The read's place at sector 900
  // takes cell 9 over its untried sectors.
  const std::vector<CellKind> cells = disk_picture(map, {0, 1000 * 512}, 10);  // 100 sectors a cell
  const std::vector<CellKind> expected = {CellKind::finished,  CellKind::finished,  CellKind::finished,
                                          CellKind::finished,  CellKind::finished,  CellKind::non_tried,
                                          CellKind::bad,       CellKind::non_trimmed, CellKind::non_tried,
                                          CellKind::current};
  EXPECT_EQ(cells, expected);
}

TEST(DiskPicture, ASingleBadSectorShowsInAPictureOfAHugeDisk) {
  RescueMap map = fresh_map(std::uint64_t{1} << 50);  // a petabyte
  set_status(map, {0, std::uint64_t{1} << 50}, BlockStatus::finished);
  // Half the disk, 2^49, is exactly where cell 384 of 768 starts, and 3,584 bytes further on is
  // still inside it.
  set_status(map, {(std::uint64_t{1} << 49) + 512 * 7, 512}, BlockStatus::bad_sector);
  // In this phase no cell is expected to show the read's place.
  map.phase = RescuePhase::finished;
  const std::vector<CellKind> cells = disk_picture(map, {0, std::uint64_t{1} << 50}, 768);
  for (std::size_t c = 0; c < cells.size(); ++c)
    EXPECT_EQ(cells[c], c == 384 ? CellKind::bad : CellKind::finished) << c;
}

TEST(RescueTexts, PhaseSummaryAndLineSayWhereTheRescueIs) {
  const RescueMap map = sample_map();
  EXPECT_EQ(phase_text(map), "copying, pass 2 (backwards)");
  EXPECT_EQ(rescue_summary(map, {0, 1000 * 512}),
            "rescued 256,000 of 512,000 bytes, 2 bad areas (51,200 bytes), 204,800 bytes not tried");
  const RescueProgress p{&map, {0, 1000 * 512}, 10, 65, 2'500'000};
  // 204,800 bytes not tried at 250,000 bytes a second.
  EXPECT_EQ(rescue_line(p),
            " 50%  copying, pass 2 (backwards)  256,000 B rescued  2 bad areas  0.2 MB/s  0:01 left  1:05 since a good read");
  const RescueProgress early{&map, {0, 1000 * 512}, 0.1, 0, 0};
  EXPECT_EQ(rescue_rate(early), "");
}

// A rescue in goals says how far its goal is, the used space with its
// size, each over the goal's own stretches however the rest stands.
TEST(RescueLine, SaysHowFarTheGoalIs) {
  const RescueMap map = sample_map();
  const std::vector<Block> none_done = {{500 * 512, 100 * 512}};
  const struct {
    const char* goal;
    std::vector<Block> parts;
    const char* text;
  } cases[] = {
      {"file system", {{0, 10 * 512}}, "file system 100%"},
      {"used space", {{0, 10 * 512}, {500 * 512, 30 * 512}}, "used space 25% of 20.5 KB"},
      {"whole disk", {{0, 1000 * 512}}, "whole disk 50%"},
      {"deleted files", none_done, "deleted files 0%"},
  };
  for (const auto& c : cases) {
    RescueProgress p{&map, {0, 1000 * 512}, 10, 65, 2'500'000};
    p.goal = c.goal;
    p.goal_parts = &c.parts;
    EXPECT_EQ(goal_text(p), c.text);
    EXPECT_NE(rescue_line(p).find(std::string("  ") + c.text + "  "), std::string::npos) << rescue_line(p);
  }
  const RescueProgress plain{&map, {0, 1000 * 512}, 10, 65, 2'500'000};
  EXPECT_EQ(goal_text(plain), "");
  EXPECT_EQ(rescue_line(plain).find("file system"), std::string::npos);
}

// The line in the width of a terminal: every field shortened before the
// least telling is dropped, the rest grown back into the room that frees.
TEST(RescueLine, FitsTheWidthShorteningFieldsBeforeDroppingAny) {
  const RescueMap map = sample_map();
  const RescueProgress p{&map, {0, 1000 * 512}, 10, 65, 2'500'000};
  const struct {
    std::size_t width;
    std::string want;
  } cases[] = {
      {110, " 50%  copying, pass 2 (backwards)  256,000 B rescued  2 bad areas  0.2 MB/s  0:01 left  1:05 since a good read"},
      {109, " 50%  copying, pass 2  256,000 B rescued  2 bad areas  0.2 MB/s  0:01 left  1:05 since a good read"},
      {79, " 50%  copying  256 KB  2 bad  0.2 MB/s  0:01 left  1:05 since a good read"},
      {72, " 50%  copying  256,000 B rescued  2 bad areas  0.2 MB/s  0:01 left"},
      {60, " 50%  copying  256,000 B rescued  2 bad  0.2 MB/s  0:01 left"},
      {40, " 50%  copying  256 KB  2 bad  0:01 left"},
      {20, " 50%  256 KB  2 bad"},
      {3, " 50"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rescue_line(p, c.width), c.want) << c.width;
    EXPECT_LE(rescue_line(p, c.width).size(), c.width);
  }
}

// The time left comes once the run is long enough for its rate, and only
// while copying: trimming and scraping take what the bad sectors take.
TEST(RescueLine, TellsTheTimeLeftOnlyWhileCopyingAndOnceTheRateMeansSomething) {
  RescueMap map = sample_map();
  EXPECT_EQ(rescue_time_left({&map, {0, 1000 * 512}, 10, 0, 2'500'000}), "0:01 left");
  // As many bytes still to read as were read in an hour.
  EXPECT_EQ(rescue_time_left({&map, {0, 1000 * 512}, 3600, 0, 204'800}), "1:00:00 left");
  EXPECT_EQ(rescue_time_left({&map, {0, 1000 * 512}, 2, 0, 2'500'000}), "");
  EXPECT_EQ(rescue_time_left({&map, {0, 1000 * 512}, 10, 10, 0}), "");
  map.phase = RescuePhase::trimming;
  EXPECT_EQ(rescue_time_left({&map, {0, 1000 * 512}, 10, 0, 2'500'000}), "");
  EXPECT_EQ(rescue_line({&map, {0, 1000 * 512}, 10, 0, 2'500'000}).find("left"), std::string::npos);
}

TEST(RescueSummary, NamesTheFirstBadAreasBySector) {
  RescueMap map = sample_map();
  // 600 bad and 601-649 not scraped are one area; 700-749 another.
  const auto sectors = [](std::uint64_t first, std::uint64_t last) {
    return Block{first * 512, (last - first + 1) * 512};
  };
  EXPECT_EQ(bad_area_places(map, {sectors(0, 999)}), "bad areas at sectors 600-649, 700-749");
  EXPECT_EQ(bad_area_places(map, {sectors(0, 999)}, 1), "bad areas at sectors 600-649 and 1 more");
  EXPECT_EQ(bad_area_places(map, {sectors(640, 700)}), "bad areas at sectors 640-649, 700");
  EXPECT_EQ(bad_area_places(map, {sectors(0, 599)}), "");
  EXPECT_EQ(bad_area_places(map, {sectors(690, 720)}), "the bad area at sectors 700-720");
  // Parts of a domain: only what lies in them, and two parts side by side
  // hold one area.
  EXPECT_EQ(bad_area_places(map, {sectors(0, 9), sectors(605, 610), sectors(611, 620), sectors(748, 800)}),
            "bad areas at sectors 605-620, 748-749");
  set_status(map, {900 * 512, 512}, BlockStatus::bad_sector);
  EXPECT_EQ(bad_area_places(map, {sectors(800, 999)}), "the bad area at sector 900");
}

TEST(RescueScreen, DrawsTheFramePictureAndFiguresInTheProgramsStyle) {
  TestConsole console;
  Screen& s = console.screen();
  const RescueMap map = sample_map();
  draw_rescue_frame(s, RescueNames{"/dev/sdb", "disk.img", "disk.img.map"});
  // 256,000 bytes in 83 seconds are about 3 kB/s, hence the 0.0 MB/s below.
  show_rescue_progress(s, RescueProgress{&map, {0, 1000 * 512}, 83, 2, 256'000});
  EXPECT_EQ(console.text_at(1, 33, 15), " TORVEKANDRIS! ");
  EXPECT_EQ(console.attr_at(1, 33), inverse_attr);
  EXPECT_EQ(console.text_at(2, 29, 24), "RESCUE OF A FAILING DISK");
  EXPECT_NE(console.row_text(3).find("FROM:     /dev/sdb"), std::string::npos);
  EXPECT_NE(console.row_text(5).find("MAP:      disk.img.map"), std::string::npos);
  // 768 cells of 1000 sectors: the first row (64 cells, 83 sectors) finished.
  EXPECT_EQ(console.text_at(7, 9, 3), "\u2588\u2588\u2588");
  EXPECT_NE(console.row_text(20).find("\u2588 finished  \u2591 not tried  * not trimmed  / not scraped  - bad"),
            std::string::npos);
  EXPECT_NE(console.row_text(21).find("PHASE:    copying, pass 2 (backwards)"), std::string::npos);
  EXPECT_NE(console.row_text(22).find("RESCUED:  256,000 of 512,000 bytes   BAD AREAS: 2 (51,200 bytes)"),
            std::string::npos);
  EXPECT_NE(console.row_text(23).find("RATE:     0.0 MB/s   SINCE A GOOD READ: 0:02   RUNNING: 1:23"),
            std::string::npos);
  EXPECT_NE(console.row_text(24).find("Press Esc or Q to stop"), std::string::npos);
  EXPECT_EQ(console.text_at(25, 1, 1), "\u255A");  // the double frame's corner
  std::string picture;
  // Twelve rows of 64 cells make up the 768 of the picture.
  for (int r = 7; r < 19; ++r) picture += console.text_at(r, 9, 64);
  EXPECT_NE(picture.find("-"), std::string::npos);
  EXPECT_NE(picture.find("*"), std::string::npos);
  EXPECT_NE(picture.find("\u25A0"), std::string::npos);  // the read's place
}

TEST(RescueScreen, ARescueInGoalsNamesItsGoalBesideThePhase) {
  TestConsole console;
  Screen& s = console.screen();
  const RescueMap map = sample_map();
  draw_rescue_frame(s, RescueNames{"/dev/sdb", "disk.img", "disk.img.map"});
  const std::vector<Block> parts = {{0, 10 * 512}, {500 * 512, 30 * 512}};
  RescueProgress p{&map, {0, 1000 * 512}, 83, 2, 256'000};
  p.goal = "used space";
  p.goal_parts = &parts;
  show_rescue_progress(s, p);
  EXPECT_NE(console.row_text(21).find("PHASE:    copying, pass 2 (backwards)   GOAL: used space 25% of 20.5 KB"),
            std::string::npos)
      << console.row_text(21);
}

TEST(ScreenView, EscAndQStopTheRescueAndOtherKeysDoNot) {
  for (const char* key : {"\x1b", "q", "Q"}) {
    TestConsole console;
    console.key("x").key(key);
    ScreenView view(console, RescueNames{"a", "b", "c"});
    // A call may take just one key: the x answers false and the stop key behind it must be left
    // for the second call.
    EXPECT_FALSE(view.stop_asked()) << key;
    EXPECT_TRUE(view.stop_asked()) << key;
  }
}

// At the end of a rescue that ended by itself the screen waits for Esc, Q
// or Enter, and for nothing else; a stop or a signal lets it go at once.
TEST(ScreenView, HoldsTheEndUntilEscQOrEnterUnlessStoppedOrSignalled) {
  const RescueMap map = sample_map();
  const RescueProgress p{&map, {0, 1000 * 512}, 10, 0, 0};
  for (const char* key : {"\x1b", "q", "\r"}) {
    TestConsole console;
    console.key("x").key(" ").key(key).key("y");
    ScreenView view(console, RescueNames{"a", "b", "c"});
    view.end(p, RescueEnding{"rescued 1 of 2 bytes", "The rescue is finished.", true});
    EXPECT_EQ(console.poll_key(), "y") << "the keys before it are taken, the one after it is not";
    EXPECT_NE(console.row_text(24).find("The rescue is finished.  Press Esc, Q or Enter to leave."),
              std::string::npos) << console.row_text(24);
    EXPECT_NE(console.row_text(21).find("rescued 1 of 2 bytes"), std::string::npos);
  }
  TestConsole stopped;
  stopped.key("y");
  ScreenView by_key(stopped, RescueNames{"a", "b", "c"});
  by_key.end(p, RescueEnding{"rescued 1 of 2 bytes", "Stopped; the map is saved.", false});
  EXPECT_EQ(stopped.row_text(24).find("Press"), std::string::npos) << stopped.row_text(24);
  TestConsole signalled;
  ScreenView by_signal(signalled, RescueNames{"a", "b", "c"}, [] { return true; });
  by_signal.end(p, RescueEnding{"rescued 1 of 2 bytes", "The rescue is finished.", true});
}

}  // namespace
}  // namespace torvek
