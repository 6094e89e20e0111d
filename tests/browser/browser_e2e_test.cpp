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
    session = std::make_unique<TmuxSession>(environment() + std::string(TORVEK_PATH) + " A=" + SAMPLE_IMAGE_PATH +
                                            " C=" + out.path());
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
    session->send_key("F4");
    ASSERT_TRUE(session->wait_for_text("SECTOR CURRENTLY ON SCREEN")) << session->capture_text();
  }

  // Settings put before the program's name.
  virtual std::string environment() const { return ""; }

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

}  // namespace
}  // namespace torvek::testing
