// The sector selection screen in the real program, in an 80x25 tmux pane,
// on the bundled sample floppy: what the screen shows and what F9 writes
// are worked out here from the image file itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/console/cp437.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/fixtures/tool_images.h"
#include "tests/support/command_output.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

namespace torvek::testing {
namespace {

constexpr std::size_t bytes_per_sector = 512;

struct Image {
  std::string bytes = fixtures::read_file(SAMPLE_IMAGE_PATH);

  long sectors() const { return static_cast<long>(bytes.size() / bytes_per_sector); }
  std::string sector(long n) const { return bytes.substr(n * bytes_per_sector, bytes_per_sector); }

  // The first sector after `after` whose bytes, a to z upper-cased, hold
  // `upper_phrase`; -1 when none does.
  long first_holding(const std::string& upper_phrase, long after) const {
    for (long n = after + 1; n < sectors(); ++n) {
      std::string s = sector(n);
      for (char& c : s)
        if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
      if (s.find(upper_phrase) != std::string::npos) return n;
    }
    return -1;
  }
};

std::string trim_right(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Rows 7 to 16 as the pane shows them for a sector: its bytes from 32 up,
// 80 to a row, trailing blanks gone as capture-pane drops them.
std::vector<std::string> text_rows(const std::string& sector) {
  std::string shown;
  for (char c : sector)
    if (static_cast<unsigned char>(c) >= 32) shown.push_back(c);
  std::vector<std::string> rows;
  for (std::size_t at = 0; rows.size() < 10; at += 80)
    rows.push_back(trim_right(at < shown.size() ? cp437_to_utf8(shown.substr(at, 80)) : ""));
  return rows;
}

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::vector<std::string> lines_of(const std::string& screen) {
  std::vector<std::string> out;
  std::istringstream in(screen);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  out.resize(25);
  return out;
}

// Row 18 reads "║ BEGIN READING AT SECTOR <begin> SECTOR CURRENTLY ON SCREEN ║",
// row 19 "║ END READING AT SECTOR <end> <current> ║".
std::string begin_mark(const std::string& screen) {
  const auto w = words(lines_of(screen)[17]);
  return w.size() > 5 && w[1] == "BEGIN" ? w[5] : "";
}
std::string end_mark(const std::string& screen) {
  const auto w = words(lines_of(screen)[18]);
  return w.size() > 5 && w[1] == "END" ? w[5] : "";
}
std::string on_screen(const std::string& screen) {
  const auto w = words(lines_of(screen)[18]);
  return w.size() > 6 && w[1] == "END" ? w[6] : "";
}

std::vector<std::string> shown_rows(const std::string& screen) {
  const auto lines = lines_of(screen);
  std::vector<std::string> rows;
  for (int r = 6; r < 16; ++r) rows.push_back(trim_right(lines[r]));
  return rows;
}

// What F9 must write for sectors first to last of the image: every sector
// that is not the unread pattern and not one byte repeated, less byte 26.
std::string dumped(const Image& image, long first, long last) {
  const std::string unread = std::string(bytes_per_sector - 1, ' ') + '\0';
  std::string out;
  for (long n = first; n <= last; ++n) {
    const std::string s = image.sector(n);
    if (s == unread || s.find_first_not_of(s[0]) == std::string::npos) continue;
    for (char c : s)
      if (c != 26) out.push_back(c);
  }
  return out;
}

class BrowserEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmux_available()) return skip_or_fail("tmux is not installed");
    ASSERT_GT(image.sectors(), 0) << "no sample image at " << SAMPLE_IMAGE_PATH;
    start();
    open_selection();
  }

  void start() {
    session = std::make_unique<TmuxSession>(environment() + std::string(TORVEK_PATH) + options() + " A=" +
                                            drive_a() + " C=" + out.path());
  }

  // From the first question of the setup screen to the selection screen.
  void open_selection() { to_read_keys("F4", "SECTOR CURRENTLY ON SCREEN"); }

  // The setup answers, then `key`, until `shown` is on the screen.
  void to_read_keys(const std::string& key, const std::string& shown) {
    ASSERT_TRUE(session->wait_for_text("Press the letter of the drive with the disk to be READ."))
        << session->capture_text();
    session->send_key("a");
    ASSERT_TRUE(session->wait_for_text("X - Selects an option.")) << session->capture_text();
    session->send_key("x");
    ASSERT_TRUE(session->wait_for_text("drive to WRITE TO.")) << session->capture_text();
    session->send_key("Enter");
    ASSERT_TRUE(session->wait_for_text("Kilobytes [   ]")) << session->capture_text();
    session->send_text("100");
    ASSERT_TRUE(session->wait_for_text("F4 - SELECT SECTORS")) << session->capture_text();
    session->send_key(key);
    ASSERT_TRUE(session->wait_for_text(shown)) << session->capture_text();
  }

  // Settings put before the program's name.
  virtual std::string environment() const { return ""; }
  // Options put after it, each with a blank before it.
  virtual std::string options() const { return ""; }
  virtual std::string drive_a() const { return SAMPLE_IMAGE_PATH; }

  void wait_on_sector(long n) {
    const std::string want = std::to_string(n);
    ASSERT_TRUE(session->wait_for([&](const std::string& s) { return on_screen(s) == want; }))
        << "waiting for sector " << n << "\n" << session->capture_text();
  }

  void go_to(long n) {
    session->send_key("F5");
    session->send_text(std::to_string(n));
    session->send_key("Enter");
    wait_on_sector(n);
  }

  Image image;
  TempDir out;
  std::unique_ptr<TmuxSession> session;
};

TEST_F(BrowserEndToEnd, PagesJumpsSearchesAndReadsTheMarkedRange) {
  const long letter = image.first_holding("DEAR MARGARET", 0);
  ASSERT_GT(letter, 1) << "the sample has no letter";
  const long found = image.first_holding("PRICE LIST", letter);
  ASSERT_GT(found, letter) << "no later sector holds the phrase";

  go_to(letter - 1);
  session->send_key("NPage");
  wait_on_sector(letter);
  EXPECT_EQ(shown_rows(session->capture_text()), text_rows(image.sector(letter)));

  session->send_key("F7");
  session->send_text("price list");
  session->send_key("Enter");
  wait_on_sector(found);
  const std::string after_search = session->capture_text();
  EXPECT_EQ(shown_rows(after_search), text_rows(image.sector(found)));
  EXPECT_NE(after_search.find("Esc   Returns to setup screen."), std::string::npos);

  const long first = letter, last = letter + 4;
  go_to(first);
  session->send_key("F1");
  ASSERT_TRUE(session->wait_for([&](const std::string& s) { return begin_mark(s) == std::to_string(first); }))
      << session->capture_text();
  go_to(last);
  session->send_key("F3");
  ASSERT_TRUE(session->wait_for([&](const std::string& s) { return end_mark(s) == std::to_string(last); }))
      << session->capture_text();

  session->send_key("F9");
  ASSERT_TRUE(session->wait_for_text("DISK READ IS COMPLETED!")) << session->capture_text();
  const std::string done = session->capture_text();
  EXPECT_NE(done.find("TOTAL SECTORS:  " + std::to_string(last) + " "), std::string::npos) << done;
  EXPECT_EQ(fixtures::read_file(out.file("TORVEK1.DAT")), dumped(image, first, last));
  EXPECT_FALSE(std::filesystem::exists(out.file("TORVEK2.DAT")));
}

// Rows 7 to 14 of the hex view for part `part` of a sector, worked out here:
// from column 5 the offset, the 16 bytes in hex (one more blank after the
// eighth) and the bytes as CP437 glyphs, control bytes included.
std::vector<std::string> hex_rows(const std::string& sector, int part) {
  const char* digits = "0123456789ABCDEF";
  auto hex2 = [&](int v) { return std::string{digits[(v >> 4) & 15], digits[v & 15]}; };
  std::vector<std::string> rows;
  for (int r = 0; r < 8; ++r) {
    const int at = part * 128 + r * 16;
    std::string row = "    " + hex2(at >> 8) + hex2(at & 255) + "  ";
    for (int i = 0; i < 16; ++i) row += (i == 8 ? " " : "") + hex2(static_cast<unsigned char>(sector[at + i])) + " ";
    rows.push_back(trim_right(row + " " + cp437_to_utf8(sector.substr(static_cast<std::size_t>(at), 16))));
  }
  return rows;
}

std::vector<std::string> rows_7_to_14(const std::string& screen) {
  const auto lines = lines_of(screen);
  std::vector<std::string> rows;
  for (int r = 6; r < 14; ++r) rows.push_back(trim_right(lines[r]));
  return rows;
}

TEST_F(BrowserEndToEnd, F8ShowsTheSectorInHexAndBackAsText) {
  const std::string boot = image.sector(0);
  const std::string text_screen = session->capture_text();
  // The text view is the screen as it always was: row 20 stays blank.
  EXPECT_EQ(lines_of(text_screen)[19].find("F8"), std::string::npos) << text_screen;
  EXPECT_EQ(shown_rows(text_screen), text_rows(boot));

  session->send_key("F8");
  ASSERT_TRUE(session->wait_for_text("F8  Shows the sector as TEXT.")) << session->capture_text();
  EXPECT_EQ(rows_7_to_14(session->capture_text()), hex_rows(boot, 0)) << session->capture_text();
  session->send_key("Down");
  ASSERT_TRUE(session->wait_for([](const std::string& s) { return lines_of(s)[6].find("0080  ") != std::string::npos; }))
      << session->capture_text();
  EXPECT_EQ(rows_7_to_14(session->capture_text()), hex_rows(boot, 1));
  // Paging keeps the hex view; reading on starts the next sector at its
  // first bytes, paging back the sector before at its last.
  session->send_key("NPage");
  wait_on_sector(1);
  EXPECT_EQ(rows_7_to_14(session->capture_text()), hex_rows(image.sector(1), 0));

  session->send_key("PPage");
  wait_on_sector(0);
  EXPECT_EQ(rows_7_to_14(session->capture_text()), hex_rows(boot, 3));
  session->send_key("F8");
  ASSERT_TRUE(session->wait_for([](const std::string& s) { return s.find("as TEXT.") == std::string::npos; }))
      << session->capture_text();
  EXPECT_EQ(session->capture_text(), text_screen);
}

// The parameters of every SGR sequence in what capture-pane -e gives.
std::vector<int> sgr_parameters(const std::string& captured) {
  std::vector<int> out;
  for (std::size_t at = captured.find("\033["); at != std::string::npos; at = captured.find("\033[", at + 1)) {
    const std::size_t end = captured.find_first_not_of("0123456789;", at + 2);
    if (end == std::string::npos || captured[end] != 'm') continue;
    std::istringstream params(captured.substr(at + 2, end - at - 2));
    for (std::string p; std::getline(params, p, ';');) out.push_back(p.empty() ? 0 : std::stoi(p));
  }
  return out;
}

class BrowserWithoutColours : public BrowserEndToEnd {
  std::string environment() const override { return "NO_COLOR=1 "; }
};

// The real screens under NO_COLOR on a colour terminal: not one colour
// reaches the pane, the light background is reverse video, the screen is
// otherwise the same.
TEST_F(BrowserWithoutColours, DrawsInReverseVideoWithoutAColour) {
  const std::vector<int> params = sgr_parameters(session->capture_with_attributes());
  ASSERT_FALSE(params.empty());
  for (int p : params) {
    const bool colour = (p >= 30 && p <= 38) || (p >= 40 && p <= 48) || (p >= 90 && p <= 107);
    EXPECT_FALSE(colour) << "SGR parameter " << p;
  }
  EXPECT_NE(std::find(params.begin(), params.end(), 7), params.end()) << "no reverse video";
  EXPECT_EQ(shown_rows(session->capture_text()), text_rows(image.sector(0)));
  EXPECT_NE(session->capture_text().find(" TORVEKANDRIS! "), std::string::npos);
}

// A 360 KB diskette a rescue copied, with its map beside it: the image
// still holds text in the sectors the map does not mark finished (a bad
// sector, and a stretch never tried), as a reused image file would.
struct RescuedImage {
  static constexpr long bad = 101;                // the map says '-'
  static constexpr long untried_first = 300;      // '?' from here
  static constexpr long untried_last = 309;       // to here
  static constexpr long needles[] = {100, bad, 102, untried_first, 305, untried_last, 400};

  explicit RescuedImage(const TempDir& dir) : path(dir.file("disk.img")) {
    bytes = fixtures::build_floppy(fixtures::FloppySize::kb360, {});
    for (long n : needles) {
      const std::string text = "NEEDLE IN SECTOR " + std::to_string(n) + ".";
      bytes.replace(static_cast<std::size_t>(n) * bytes_per_sector, text.size(), text);
    }
    fixtures::write_file(path, bytes);
    const auto at = [](long sector) { return std::to_string(sector * bytes_per_sector); };
    const long sectors = static_cast<long>(bytes.size() / bytes_per_sector);
    fixtures::write_file(path + ".map", "# a rescue that was stopped\n0 ? 1\n"
                                        "0 " + at(bad) + " +\n" +
                                        at(bad) + " 512 -\n" +
                                        at(bad + 1) + " " + at(untried_first - bad - 1) + " +\n" +
                                        at(untried_first) + " " + at(untried_last - untried_first + 1) + " ?\n" +
                                        at(untried_last + 1) + " " + at(sectors - untried_last - 1) + " +\n");
  }

  static bool finished(long n) { return n != bad && (n < untried_first || n > untried_last); }

  std::string path;
  std::string bytes;
};

class RescuedImageBrowser : public BrowserEndToEnd {
 protected:
  void SetUp() override {
    rescued = std::make_unique<RescuedImage>(work);
    BrowserEndToEnd::SetUp();
  }
  std::string drive_a() const override { return rescued->path; }
  std::string options() const override { return " --report " + work.file("screen.txt"); }

  // What the text area shows of sector `n`, and its hex view's first part.
  std::pair<std::vector<std::string>, std::vector<std::string>> browse(long n) {
    go_to(n);
    std::vector<std::string> text = shown_rows(session->capture_text());
    session->send_key("F8");
    EXPECT_TRUE(session->wait_for_text("F8  Shows the sector as TEXT.")) << session->capture_text();
    std::vector<std::string> hex = rows_7_to_14(session->capture_text());
    session->send_key("F8");
    EXPECT_TRUE(session->wait_for([](const std::string& s) { return s.find("as TEXT.") == std::string::npos; }))
        << session->capture_text();
    return {text, hex};
  }

  TempDir work;
  std::unique_ptr<RescuedImage> rescued;
};

// The lines of a read's report that are runs of sectors, without the header.
std::vector<std::string> report_runs_of_file(const std::string& path) {
  std::vector<std::string> runs;
  std::istringstream in(fixtures::read_file(path));
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') runs.push_back(line);
  return runs;
}

// On an image with IMAGE.map beside it, the browser, its search and its hex
// view treat the sectors the map does not mark finished as unreadable, as
// the F2 read and torvek dump report them; the image's stale text there is
// never shown nor found.
TEST_F(RescuedImageBrowser, ShowsAndSearchesTheSectorsTheMapDoesNotFinishAsUnreadableAsTheReadsReportThem) {
  const std::string fill = std::string(bytes_per_sector - 1, ' ') + '\0';
  for (long n : RescuedImage::needles) {
    const auto [text, hex] = browse(n);
    const std::string shown = RescuedImage::finished(n) ? rescued->bytes.substr(n * bytes_per_sector, bytes_per_sector)
                                                        : fill;
    EXPECT_EQ(text, text_rows(shown)) << "sector " << n;
    EXPECT_EQ(hex, hex_rows(shown, 0)) << "sector " << n;
  }

  // From sector 0 the search finds the finished needles only, in order.
  go_to(0);
  for (long want : {100L, 102L, 400L}) {
    session->send_key("F7");
    session->send_text("needle in sector");
    session->send_key("Enter");
    wait_on_sector(want);
  }
  session->send_key("F7");
  session->send_text("needle in sector");
  session->send_key("Enter");
  ASSERT_TRUE(session->wait_for_text("PHRASE NOT FOUND!")) << session->capture_text();

  // The whole disk read with F2, from a fresh start whose drive listing
  // tells of the map.
  start();
  ASSERT_TRUE(session->wait_for_text("A: 98.5% rescued (disk.img.map)")) << session->capture_text();
  to_read_keys("F2", "DISK READ IS COMPLETED!");
  const std::string dump_out = work.file("dump");
  std::filesystem::create_directory(dump_out);
  const std::string command = std::string(TORVEK_PATH) + " dump --max-kb 100 --report " + work.file("dump.txt") +
                              " " + rescued->path + " " + dump_out + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  const std::vector<std::string> screen_runs = report_runs_of_file(work.file("screen.txt"));
  EXPECT_EQ(screen_runs, report_runs_of_file(work.file("dump.txt")));
  std::vector<std::string> unreadable;
  for (const std::string& run : screen_runs)
    if (run.find("\tunreadable") != std::string::npos) unreadable.push_back(run);
  EXPECT_EQ(unreadable, (std::vector<std::string>{"101\t101\tunreadable", "300\t309\tunreadable"}));
  EXPECT_EQ(fixtures::read_file(rescued->path), rescued->bytes);
}

// A FAT floppy made by mkfs.fat and mcopy, a letter on it and a file
// deleted before it: the hex view says under the bytes whose each sector
// is, as The Sleuth Kit's own tools tell it (ifind and ffind for the file,
// istat for where the sector falls in it, blkstat for the rest).
class OwnedSectorsBrowser : public BrowserEndToEnd {
 protected:
  void SetUp() override {
    std::string letter, old;
    while (letter.size() < 3000) letter += "Dear bank, please find the statement enclosed.\r\n";
    while (old.size() < 2000) old += "An old draft, since deleted.\r\n";
    fixtures::write_file(work.file("letter"), letter);
    fixtures::write_file(work.file("old"), old);
    const std::string reason = fixtures::make_image(
        disk, {"mkfs.fat -C \"$IMG\" 1440 && mcopy -i \"$IMG\" " + work.file("old") + " ::OLD.TXT && mcopy -i \"$IMG\" " +
                   work.file("letter") + " '::Letter to the bank.txt' && mdel -i \"$IMG\" ::OLD.TXT",
               {"mkfs.fat", "mcopy", "mdel", "ifind", "ffind", "istat", "blkstat"}});
    if (!reason.empty()) return skip_or_fail(reason);
    BrowserEndToEnd::SetUp();
  }
  std::string drive_a() const override { return disk; }

  // Row 15 of the hex view of sector `n`.
  std::string owner_row(long n) {
    go_to(n);
    session->send_key("F8");
    EXPECT_TRUE(session->wait_for_text("F8  Shows the sector as TEXT.")) << session->capture_text();
    const std::string row = trim_right(lines_of(session->capture_text())[14]);
    session->send_key("F8");
    EXPECT_TRUE(session->wait_for([](const std::string& s) { return s.find("as TEXT.") == std::string::npos; }))
        << session->capture_text();
    return row;
  }

  // What the tools say of sector `n`, in the row's words.
  std::string told_by_the_tools(long n) const {
    const std::string sector = std::to_string(n);
    const std::string allocation = command_output("blkstat " + disk + " " + sector);
    if (allocation.find("Not Allocated") != std::string::npos &&
        command_output("ifind -d " + sector + " " + disk).find("not found") != std::string::npos)
      return "    Free space";
    if (allocation.find("(Meta)") != std::string::npos) return "    File system metadata";
    const std::string inode = words(command_output("ifind -d " + sector + " " + disk)).at(0);
    std::string path = command_output("ffind " + disk + " " + inode);
    path = path.substr(0, path.find('\n'));
    const bool deleted = path.starts_with("* ");
    if (deleted) path = path.substr(2);
    const std::string listing = command_output("istat " + disk + " " + inode);
    const std::vector<std::string> sectors = words(listing.substr(listing.find("Sectors:") + 8));
    const auto at = std::find(sectors.begin(), sectors.end(), sector);
    EXPECT_NE(at, sectors.end()) << listing;
    const long offset = static_cast<long>(at - sectors.begin()) * static_cast<long>(bytes_per_sector);
    std::string grouped = std::to_string(offset);
    for (int i = static_cast<int>(grouped.size()) - 3; i > 0; i -= 3) grouped.insert(static_cast<std::size_t>(i), ",");
    return "    In " + path + (deleted ? " (deleted)" : "") + ", from its byte " + grouped;
  }

  TempDir work;
  std::string disk = work.file("letters.img");
};

TEST_F(OwnedSectorsBrowser, TheHexViewSaysWhoseEachSectorIs) {
  const std::string image = fixtures::read_file(disk);
  const long letter = static_cast<long>(image.find("Dear bank") / bytes_per_sector);
  const long old = static_cast<long>(image.find("An old draft") / bytes_per_sector);
  struct Case {
    const char* what;
    long sector;
    std::string row;
  };
  for (const Case& c : {Case{"the boot sector", 0, "    File system metadata"},
                        Case{"the letter's third sector", letter + 2, ""}, Case{"the letter's first", letter, ""},
                        Case{"the deleted file's second", old + 1, ""}, Case{"free space", 2000, "    Free space"}}) {
    SCOPED_TRACE(c.what);
    const std::string told = told_by_the_tools(c.sector);
    if (!c.row.empty()) {
      EXPECT_EQ(told, c.row) << "the tools see the disk otherwise";
    }
    EXPECT_EQ(owner_row(c.sector), told);
  }
  EXPECT_EQ(told_by_the_tools(letter + 2), "    In /Letter to the bank.txt, from its byte 1,024");
  // The text view leaves the row blank, as it always has.
  EXPECT_EQ(trim_right(lines_of(session->capture_text())[14]), "");
}

// Where no file system is known (a partition table whose one partition
// holds the sample's sectors from the second on, its boot sector gone),
// the row stays blank.
class UnknownDiskBrowser : public BrowserEndToEnd {
 protected:
  void SetUp() override {
    const std::string sample = fixtures::read_file(SAMPLE_IMAGE_PATH);
    const std::string reason = fixtures::make_image(
        disk, {"truncate -s " + std::to_string(sample.size()) + " \"$IMG\" && echo 'start=64, type=83' | sfdisk -q \"$IMG\"",
               {"sfdisk", "truncate"}});
    if (!reason.empty()) return skip_or_fail(reason);
    fixtures::write_bytes_at(disk, 64 * bytes_per_sector, sample.substr(bytes_per_sector, sample.size() - 64 * bytes_per_sector));
    BrowserEndToEnd::SetUp();
  }
  std::string drive_a() const override { return disk; }
  TempDir work;
  std::string disk = work.file("wiped.img");
};

TEST_F(UnknownDiskBrowser, TheHexViewLeavesTheRowBlank) {
  go_to(40);
  session->send_key("F8");
  ASSERT_TRUE(session->wait_for_text("F8  Shows the sector as TEXT.")) << session->capture_text();
  EXPECT_EQ(trim_right(lines_of(session->capture_text())[14]), "") << session->capture_text();
}

}  // namespace
}  // namespace torvek::testing
