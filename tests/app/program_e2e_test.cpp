// The real program in an 80x25 tmux pane: keys typed with send-keys, the
// screen read back with capture-pane, the output files compared with what
// the image bytes say they must hold.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/program_script.h"
#include "tests/app/report_check.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/fixtures/tool_images.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

namespace torvek {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fixtures::read_file;
using fixtures::write_file;
using testing::TempDir;
using testing::TmuxSession;

const std::string torvek_binary = TORVEK_BINARY;
const std::string sample_image = TORVEK_SAMPLE_IMAGE;
const std::string scratch_base = TORVEK_SCRATCH_DIR;

constexpr const char* exit_line = "torvek exit status ";

std::string shell_quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The sectors 0 to `last` of an image that exist in it.
std::vector<std::string> image_sectors(const std::string& image, unsigned last) {
  std::vector<std::string> sectors;
  for (std::size_t n = 0; n <= last && (n + 1) * 512 <= image.size(); ++n)
    sectors.push_back(image.substr(n * 512, 512));
  return sectors;
}

// TORVEK<n>.DAT of a directory, by number; fails the test on a gap.
std::vector<std::string> output_files(const std::string& dir) {
  std::vector<std::string> files;
  std::size_t count = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with("TORVEK") && name.ends_with(".DAT") && e.is_regular_file()) ++count;
  }
  for (std::size_t n = 1; n <= count; ++n) {
    const std::string path = dir + "/TORVEK" + std::to_string(n) + ".DAT";
    EXPECT_TRUE(fs::exists(path)) << path;
    files.push_back(fs::exists(path) ? read_file(path) : std::string());
  }
  return files;
}

// Screen column (1-based) where `text` starts on a captured line, or 0.
int column_of(const std::string& line, const std::string& text) {
  const std::size_t at = line.find(text);
  if (at == std::string::npos) return 0;
  int col = 1;
  for (std::size_t i = 0; i < at; ++i)
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++col;
  return col;
}

std::string row_of(const TmuxSession& s, int row) {
  const std::vector<std::string> lines = s.capture();
  return row <= static_cast<int>(lines.size()) ? lines[row - 1] : std::string();
}

// A directory on the same disk as the build, for the test whose read must
// be slowed by real writes (a memory file system would finish too soon).
class ScratchDir {
 public:
  ScratchDir() {
    std::string tmpl = scratch_base + "/e2e-scratch-XXXXXX";
    if (mkdtemp(tmpl.data())) path_ = tmpl;
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::tmux_available()) return testing::skip_or_fail("tmux is not installed");
    fs::create_directory(out);
  }

  // Starts torvek with `drives` under a shell that reports its exit status
  // and stays, so the pane shows what the terminal looks like afterwards.
  void start(const std::vector<std::string>& drives) {
    start_in_session(drives, "sh " + shell_quoted(dir.file("torvek.sh")) + "\necho \"" + exit_line +
                                 "$?\"\nexec sleep 600\n");
  }

  // The same under a shell that ignores SIGHUP, as torvek then does, and
  // writes the exit status to status_file: the pane may be gone by then.
  void start_ignoring_hang_ups(const std::vector<std::string>& drives) {
    start_in_session(drives, "trap '' HUP\nsh " + shell_quoted(dir.file("torvek.sh")) + "\necho $? >" +
                                 shell_quoted(status_file) + "\n");
  }

  void start_in_session(const std::vector<std::string>& drives, const std::string& session) {
    std::string exec_line = "exec " + shell_quoted(torvek_binary);
    for (const std::string& d : drives) exec_line += " " + shell_quoted(d);
    write_file(dir.file("torvek.sh"), "echo $$ > " + shell_quoted(pid_file) + "\n" + exec_line + "\n");
    write_file(dir.file("session.sh"), session);
    pane = std::make_unique<TmuxSession>("sh " + shell_quoted(dir.file("session.sh")));
    ASSERT_TRUE(pane->wait_for_text("Esc to quit.")) << pane->capture_text();
  }

  // The exit status the shell printed, once torvek ended.
  std::optional<int> exit_status() {
    if (!pane->wait_for_text(exit_line)) return std::nullopt;
    const std::string screen = pane->capture_text();
    return std::stoi(screen.substr(screen.find(exit_line) + std::string(exit_line).size()));
  }

  void expect_terminal_restored() {
    EXPECT_EQ(pane->tmux("display -p -t t '#{alternate_on}'"), "0\n") << "still on the alternate screen";
    EXPECT_TRUE(pane->cursor().visible) << "cursor left hidden";
    EXPECT_EQ(pane->capture_text().find("TORVEKANDRIS"), std::string::npos);
  }

  void expect_output(const std::string& target, const std::vector<std::string>& want) {
    const std::vector<std::string> got = output_files(target);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
      EXPECT_TRUE(got[i] == want[i]) << "TORVEK" << i + 1 << ".DAT differs: " << got[i].size()
                                     << " bytes, " << want[i].size() << " expected";
  }

  TempDir dir;
  std::string out = dir.file("out");
  std::string pid_file = dir.file("torvek.pid");
  std::string status_file = dir.file("status");
  std::unique_ptr<TmuxSession> pane;
};

// 64,000 sectors of varied bytes behind a blank boot sector: with 1 KB
// files a file is closed and synced every two sectors, which keeps a read
// going long enough to be ended in the middle.
std::string long_varied_image() {
  std::string image(64000 * 512, '\0');
  std::uint32_t state = 12345;
  for (std::size_t i = 512; i < image.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    image[i] = static_cast<char>(state >> 24);
  }
  return image;
}

// Starts an F2 read of the whole long image into 1 KB files and returns
// once the third file exists.
void start_long_read(TmuxSession& pane, const std::string& target) {
  pane.send_keys({"a", "x", "Enter", "1", "Enter", "F2"});
  ASSERT_TRUE(pane.wait_for_text("SIZE cannot be determined!")) << pane.capture_text();
  pane.send_keys({"m", "3", "2", "Enter"});
  ASSERT_TRUE(pane.wait_for([&](const std::string& s) {
    return s.find("NOW READING SECTOR:") != std::string::npos && fs::exists(target + "/TORVEK3.DAT");
  })) << pane.capture_text();
}

// The files of a long read ended in the middle: every file before the
// last holds its two sectors, and the last, open one every sector appended
// to it: one or both of its two, never a part of one or nothing.
void expect_read_ended_at_a_sector(const std::string& target, const std::string& image) {
  const std::vector<std::string> pieces = testing::kept_pieces(image_sectors(image, 63999), false);
  const std::vector<std::string> got = output_files(target);
  ASSERT_GE(got.size(), 3u);
  ASSERT_LT(got.size(), pieces.size() / 2 + 1) << "the read ended by itself";
  for (std::size_t f = 0; f + 1 < got.size(); ++f)
    ASSERT_TRUE(got[f] == pieces[2 * f] + pieces[2 * f + 1]) << "TORVEK" << f + 1 << ".DAT";
  const std::size_t last = got.size() - 1;
  const std::string one = pieces[2 * last];
  const std::string two = one + pieces[2 * last + 1];
  EXPECT_TRUE(got[last] == one || got[last] == two)
      << "the open file holds " << got[last].size() << " bytes; " << one.size() << " or "
      << two.size() << " expected";
}

TEST_F(Program, F2ReadsTheWholeSampleDisk) {
  start({"A=" + sample_image, "C=" + out});
  pane->send_keys({"a", "x", "Enter", "1", "Enter", "F2"});
  ASSERT_TRUE(pane->wait_for_text("DISK READ IS COMPLETED!")) << pane->capture_text();
  EXPECT_NE(pane->capture_text().find("TOTAL SECTORS:  2879 "), std::string::npos);
  const std::string image = read_file(sample_image);
  expect_output(out, testing::expected_output(image_sectors(image, 2879), false, 1));
  pane->send_key("Space");
  EXPECT_TRUE(pane->wait_for([](const std::string& s) {
    return s.find("Esc to quit.") != std::string::npos && s.find("COMPLETED") == std::string::npos;
  })) << pane->capture_text();
}

// --text and --split from the command line: the setup screen says they
// are on, and each letter of a wiped floppy comes out as a file of its
// own, without the random bytes of the photo between them.
TEST_F(Program, TheDocumentOptionsGiveEachLetterAFileOfItsOwn) {
  std::vector<std::string> letters;
  for (int n = 1; n <= 2; ++n) {
    std::string text;
    for (int i = 0; i < 30 * n; ++i) text += "Letter " + std::to_string(n) + ", line " + std::to_string(i) + ".\r\n";
    letters.push_back(text);
  }
  std::string photo = "\xFF\xD8\xFF\xE0";
  for (std::uint32_t state = 7; photo.size() < 20000;) {
    state = state * 1664525u + 1013904223u;
    photo += static_cast<char>(state >> 24);
  }
  std::string image = fixtures::build_floppy(fixtures::FloppySize::mb1_44,
                                             {{"ONE.TXT", letters[0]}, {"PHOTO.JPG", photo}, {"TWO.TXT", letters[1]}});
  fixtures::apply_damage(image, fixtures::FloppySize::mb1_44, fixtures::Damage::fats_zeroed);
  fixtures::apply_damage(image, fixtures::FloppySize::mb1_44, fixtures::Damage::root_directory_zeroed);
  const std::string path = dir.file("letters.img");
  write_file(path, image);
  start({"--text", "--split", "A=" + path, "C=" + out});
  EXPECT_NE(pane->capture_text().find("options  --text  --split"), std::string::npos) << pane->capture_text();
  pane->send_keys({"a", "x", "Enter", "3", "6", "0", "F2"});
  ASSERT_TRUE(pane->wait_for_text("DISK READ IS COMPLETED!")) << pane->capture_text();
  expect_output(out, letters);
}

// Three entries (two drives and the options) share the rows two to a row:
// each drive keeps its size beside its path.
TEST_F(Program, TheDriveMapTwoToARowKeepsTheSizes) {
  const std::string deep = dir.file("a/folder/deep/enough/to/need/shortening");
  fs::create_directories(deep);
  const std::string image = deep + "/floppy-image-of-1998.img";
  fs::copy_file(sample_image, image);
  start({"--text", "A=" + image, "C=" + out});
  const std::string row19 = row_of(*pane, 19);
  EXPECT_EQ(column_of(row19, "A  image  "), 3) << pane->capture_text();
  EXPECT_NE(row19.find("998.img  1.47 MB  "), std::string::npos) << row19;
  EXPECT_EQ(column_of(row19, "C  folder  "), 41) << row19;
  EXPECT_NE(row_of(*pane, 20).find("options  --text"), std::string::npos) << pane->capture_text();
}

// Six drives, the options and a rescued image's note: every entry keeps
// its letter, its kind, its file's own name and its size, the note its
// words, over rows 18 to 20, and the rest of the setup screen is as it
// always is.
TEST_F(Program, ACrowdedDriveMapKeepsEveryNameAndSize) {
  const std::string deep = dir.file("disks/from/the/drawer");
  fs::create_directories(deep);
  std::vector<std::string> drives = {"--text"};
  for (char letter : std::string("ABDEF")) {
    const std::string image = deep + "/floppy-" + std::string(1, letter) + ".img";
    fs::copy_file(sample_image, image);
    drives.push_back(std::string(1, letter) + "=" + image);
  }
  // E is a rescued copy: its map beside it marks the first half finished.
  write_file(deep + "/floppy-E.img.map", "0 + 1\n0 0xB4000 +\n0xB4000 0xB4000 -\n");
  drives.push_back("C=" + out);
  start(drives);
  const std::vector<std::string> lines = pane->capture();
  std::string listing;
  for (int row = 18; row <= 20; ++row) listing += lines.at(static_cast<std::size_t>(row - 1)) + "\n";
  for (char letter : std::string("ABDEF"))
    EXPECT_NE(listing.find(std::string(1, letter) + " image floppy-" + std::string(1, letter) + ".img 1.47 MB"),
              std::string::npos)
        << letter << "\n" << pane->capture_text();
  EXPECT_NE(listing.find("E: 50.0% rescued"), std::string::npos) << listing;
  EXPECT_NE(listing.find("C folder "), std::string::npos) << listing;
  EXPECT_NE(listing.find("options --text"), std::string::npos) << listing;
  // The labels above the listing and the frame below it are untouched.
  EXPECT_EQ(column_of(lines.at(16), "Drive [ ]"), 16) << pane->capture_text();
  EXPECT_EQ(column_of(lines.at(16), "Kilobytes [   ]"), 46) << pane->capture_text();
}

std::vector<std::string> run_lines(const std::string& report) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < report.size()) {
    const std::size_t end = report.find('\n', at);
    const std::string line = report.substr(at, end - at);
    if (!line.starts_with("#")) lines.push_back(line);
    at = end == std::string::npos ? report.size() : end + 1;
  }
  return lines;
}

// An image with its rescue map beside it: the progress screen says under
// the read drive that the read goes through the map, on a row it leaves
// blank, and the report's header names the map.
TEST_F(Program, AReadThroughARescueMapSaysSoOnTheProgressScreenAndInTheReport) {
  const std::string image = dir.file("copy.img");
  fs::copy_file(sample_image, image);
  write_file(image + ".map", "0 + 1\n0 0xB4000 +\n0xB4000 0xB4000 -\n");
  const std::string screen_map = dir.file("screen.map");
  start({"--report", screen_map, "A=" + image, "C=" + out});
  pane->send_keys({"a", "x", "Enter", "1", "Enter", "F2"});
  ASSERT_TRUE(pane->wait_for_text("DISK READ IS COMPLETED!")) << pane->capture_text();
  const std::string row9 = row_of(*pane, 9);
  EXPECT_EQ(column_of(row9, "through "), 30) << pane->capture_text();
  EXPECT_NE(row9.find(".map (50.0% rescued)"), std::string::npos) << row9;
  EXPECT_NE(row_of(*pane, 8).find("READING DRIVE:  A"), std::string::npos) << pane->capture_text();
  const std::string report = read_file(screen_map);
  EXPECT_NE(report.find("\n# map: " + image + ".map (50.0% rescued)\n"), std::string::npos) << report;
}

TEST_F(Program, TheFullScreenReadAndTorvekDumpWriteTheSameFilesAndTheSameMap) {
  const std::string screen_map = dir.file("screen.map");
  start({"--report", screen_map, "A=" + sample_image, "C=" + out});
  pane->send_keys({"a", "x", "Enter", "1", "Enter", "F2"});
  ASSERT_TRUE(pane->wait_for_text("DISK READ IS COMPLETED!")) << pane->capture_text();
  ASSERT_TRUE(fs::exists(screen_map)) << "no map once the read completed";

  const std::string script_out = dir.file("script");
  fs::create_directory(script_out);
  const std::string command = shell_quoted(torvek_binary) + " dump --max-kb 1 --report " +
                              shell_quoted(dir.file("script.map")) + " " + shell_quoted(sample_image) + " " +
                              shell_quoted(script_out) + " >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_TRUE(output_files(out) == output_files(script_out)) << "the two forms wrote different files";
  const std::string screen_report = read_file(screen_map);
  EXPECT_EQ(run_lines(screen_report), run_lines(read_file(dir.file("script.map"))));
  EXPECT_NE(screen_report.find("# source: " + sample_image + "\n"), std::string::npos) << screen_report;
  EXPECT_NE(screen_report.find("# ended: completed\n"), std::string::npos) << screen_report;
}

// A reversed range, where the two forms differ: a begin marked after the
// end on the selection screen is read as it is, into one empty file; the
// same range given to torvek dump is refused before anything is written.
// A --first alone past the disk's end reads the empty range like the screen.
TEST_F(Program, AReversedRangeIsAnEmptyReadOnTheScreenAndBadUsageForTorvekDump) {
  start({"A=" + sample_image, "C=" + out});
  pane->send_keys({"a", "x", "Enter", "1", "Enter", "F4"});
  ASSERT_TRUE(pane->wait_for_text("BEGIN READING AT SECTOR")) << pane->capture_text();
  pane->send_keys({"NPage", "NPage", "F1", "PPage", "F3", "F9"});
  ASSERT_TRUE(pane->wait_for_text("DISK READ IS COMPLETED!")) << pane->capture_text();
  EXPECT_NE(pane->capture_text().find("nothing read, the range 2 to 1 is empty: 1 file, 0 bytes"), std::string::npos)
      << pane->capture_text();
  expect_output(out, {""});

  const std::string script_out = dir.file("script");
  fs::create_directory(script_out);
  const std::string dump = shell_quoted(torvek_binary) + " dump ";
  const std::string names = " " + shell_quoted(sample_image) + " " + shell_quoted(script_out) + " >/dev/null 2>&1";
  const int reversed = std::system((dump + "--first 2 --last 1" + names).c_str());
  EXPECT_EQ(WEXITSTATUS(reversed), 2);
  EXPECT_TRUE(fs::is_empty(script_out));
  const int past_the_end = std::system((dump + "--first 5000" + names).c_str());
  EXPECT_EQ(WEXITSTATUS(past_the_end), 0);
  expect_output(script_out, {""});
}

TEST_F(Program, ADirectoryWhereTheFirstFileGoesShowsError75AndCRestarts) {
  fs::create_directory(out + "/TORVEK1.DAT");
  start({"A=" + sample_image, "C=" + out});
  pane->send_keys({"a", "x", "Enter", "2", "5", "Enter", "F2"});
  const std::string line = "ERROR  75 -  SEE COMPUTER OWNERS MANUAL FOR ERROR CODES.";
  ASSERT_TRUE(pane->wait_for_text(line)) << pane->capture_text();
  EXPECT_EQ(column_of(row_of(*pane, 7), line), 3);
  EXPECT_EQ(column_of(row_of(*pane, 12), "CORRECT CONDITION, PRESS 'C' TO CONTINUE."), 3);

  // The read's Esc prompt is gone: the box takes E or C only.
  EXPECT_EQ(pane->capture_text().find("Press Esc"), std::string::npos) << pane->capture_text();
  EXPECT_EQ(row_of(*pane, 23), "\u2551" + std::string(78, ' ') + "\u2551") << "row 23 not blank";
  pane->send_key("C");
  ASSERT_TRUE(pane->wait_for([](const std::string& s) {
    return s.find("Drive [A]") != std::string::npos && s.find("ERROR") == std::string::npos;
  })) << pane->capture_text();
  EXPECT_NE(pane->capture_text().find("Kilobytes [   ]"), std::string::npos) << "not drawn anew";
  // The dialog goes through the kept settings.
  pane->send_keys({"Enter", "Enter", "Enter"});
  ASSERT_TRUE(pane->wait_for_text("Kilobytes [ 25]")) << pane->capture_text();
  EXPECT_NE(pane->capture_text().find("Read All Data    [X]"), std::string::npos);
  pane->send_keys({"Enter", "F6"});
  EXPECT_EQ(exit_status(), 0);
}

TEST_F(Program, AnImageWithoutABootSectorIsReadToTheSizeTheUserGives) {
  std::string text;
  for (int i = 0; text.size() < 450 * 1024; ++i)
    text += "Line " + std::to_string(i) + " of a long document that outgrows a 360 KB disk.\r\n";
  const std::string image = fixtures::build_floppy(fixtures::FloppySize::mb1_44,
                                                   {{"LONG.TXT", text}},
                                                   fixtures::Damage::boot_sector_zeroed);
  write_file(dir.file("noboot.img"), image);
  start({"A=" + dir.file("noboot.img"), "C=" + out});
  pane->send_keys({"a", "x", "Enter", "3", "6", "0", "F2"});
  ASSERT_TRUE(pane->wait_for_text("SIZE cannot be determined!")) << pane->capture_text();
  pane->send_key("k");
  ASSERT_TRUE(pane->wait_for_text("How many Kilobytes?")) << pane->capture_text();
  pane->send_keys({"3", "6", "0", "Enter"});
  ASSERT_TRUE(pane->wait_for_text("DISK READ IS COMPLETED!")) << pane->capture_text();
  EXPECT_NE(pane->capture_text().find("TOTAL SECTORS:  720 "), std::string::npos);
  expect_output(out, testing::expected_output(image_sectors(image, 720), false, 360));
}

// A 64 MB stick: an MBR and one FAT16 partition from sector 2048. The
// whole disk is read, the partition table and the sectors past 32 MB too.
TEST_F(Program, APartitionedStickIsReadWholeWithoutTheDialog) {
  const std::string stick = dir.file("stick.img");
  const std::string why = fixtures::make_image(
      stick, {"truncate -s 64M \"$IMG\" && printf 'label: dos\\nstart=2048, type=6\\n' | sfdisk -q \"$IMG\""
              " && mkfs.fat --offset 2048 \"$IMG\" 64512",
              {"truncate", "sfdisk", "mkfs.fat"}});
  if (!why.empty()) return testing::skip_or_fail(why);
  for (std::uint64_t n : {100000ull, 131071ull}) fixtures::write_bytes_at(stick, n * 512, fixtures::marker_sector(n));
  start({"A=" + stick, "C=" + out});
  pane->send_keys({"a", "x", "Enter", "3", "6", "0", "F2"});
  ASSERT_TRUE(pane->wait_for_text("DISK READ IS COMPLETED!", std::chrono::seconds(60))) << pane->capture_text();
  const std::string screen = pane->capture_text();
  EXPECT_NE(screen.find("TOTAL SECTORS:  131071 "), std::string::npos) << screen;
  EXPECT_NE(screen.find("NOW READING SECTOR:  131071 "), std::string::npos) << screen;
  std::string all;
  for (const std::string& file : output_files(out)) all += file;
  const std::size_t past_32mb = all.find(fixtures::marker_sector(100000));
  EXPECT_NE(past_32mb, std::string::npos);
  EXPECT_TRUE(all.ends_with(fixtures::marker_sector(131071)));
  // The partition table itself, sector 0, is the first kept sector, less
  // any byte 26 (the disk signature sfdisk writes at 440 is random).
  std::string sector0 = read_file(stick).substr(0, 512);
  std::erase(sector0, '\x1A');
  EXPECT_EQ(all.substr(0, sector0.size()), sector0);
}

struct DialogAnswer {
  const char* name;
  std::vector<std::string> keys;
  std::string total;  // after "TOTAL SECTORS:"
};

void PrintTo(const DialogAnswer& k, std::ostream* os) { *os << k.name; }

class WipedDiskette : public Program, public ::testing::WithParamInterface<DialogAnswer> {};

// A 1.44 MB diskette whose boot sector was wiped: the dialog offers the
// whole drive, and the sizes a user would type work.
TEST_P(WipedDiskette, IsReadAsTheDialogIsAnswered) {
  const DialogAnswer& k = GetParam();
  const std::string image = dir.file("wiped.img");
  write_file(image, fixtures::build_floppy(fixtures::FloppySize::mb1_44, {}, fixtures::Damage::boot_sector_zeroed));
  fixtures::write_bytes_at(image, 2879 * 512, fixtures::marker_sector(2879));
  start({"A=" + image, "C=" + out});
  pane->send_keys({"a", "x", "Enter", "3", "6", "0", "F2"});
  ASSERT_TRUE(pane->wait_for_text("Enter  the whole drive, 2880 sectors")) << pane->capture_text();
  EXPECT_EQ(column_of(row_of(*pane, 15), "Enter  the whole drive"), 26);
  EXPECT_NE(pane->capture_text().find("SIZE cannot be determined!"), std::string::npos);
  pane->send_keys(k.keys);
  ASSERT_TRUE(pane->wait_for_text("DISK READ IS COMPLETED!")) << pane->capture_text();
  EXPECT_NE(pane->capture_text().find("TOTAL SECTORS: " + k.total), std::string::npos) << pane->capture_text();
  std::string all;
  for (const std::string& file : output_files(out)) all += file;
  EXPECT_TRUE(all.ends_with(fixtures::marker_sector(2879)));
}

INSTANTIATE_TEST_SUITE_P(
    Dialog, WipedDiskette,
    ::testing::Values(DialogAnswer{"EnterTakesTheWholeDrive", {"Enter"}, " 2879 "},
                      // 1440 KB ends one past the drive's last sector: the drive's end is taken.
                      DialogAnswer{"FourDigitKilobytes", {"k", "1", "4", "4", "0", "Enter"}, " 2879 "},
                      DialogAnswer{"MegabytesWithTwoDecimals", {"m", "1", ".", "4", "4"}, " 2879 "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Program, AnEmptyImageShowsTheErrorBoxWithItsPath) {
  const std::string image = dir.file("empty.img");
  write_file(image, "");
  start({"A=" + image, "C=" + out});
  pane->send_keys({"a", "x", "Enter", "1", "Enter", "F2"});
  ASSERT_TRUE(pane->wait_for_text("THERE IS NO DISK IN THE DRIVE")) << pane->capture_text();
  EXPECT_EQ(column_of(row_of(*pane, 14), image + ": No medium found"), 3);
  EXPECT_EQ(pane->capture_text().find("CORRUPTED"), std::string::npos);
  pane->send_key("c");
  ASSERT_TRUE(pane->wait_for_text("Kilobytes [   ]")) << pane->capture_text();
  EXPECT_TRUE(output_files(out).empty());
}

TEST_F(Program, TheSameDriveTwiceIsRefused) {
  start({"A=" + sample_image, "C=" + out});
  pane->send_keys({"c", "x", "Enter", "1", "0", "Enter", "F2"});
  ASSERT_TRUE(pane->wait_for_text("TARGET drive and READ drive must be different!"))
      << pane->capture_text();
  EXPECT_EQ(column_of(row_of(*pane, 12), "TARGET drive"), 17);
  pane->send_key("Space");
  EXPECT_TRUE(pane->wait_for([](const std::string& s) {
    return s.find("must be different") == std::string::npos && s.find("Esc to quit.") != std::string::npos;
  })) << pane->capture_text();
  EXPECT_TRUE(output_files(out).empty());
}

// The check messages in the host's words, on the rows their boxes leave
// blank: a folder given as the read drive.
TEST_F(Program, AFolderAsTheReadDriveIsInvalidAndTheBoxSaysWhy) {
  fs::create_directory(dir.file("letters"));
  start({"A=" + dir.file("letters"), "C=" + out});
  pane->send_keys({"a", "x", "Enter", "1", "Enter", "F2"});
  ASSERT_TRUE(pane->wait_for_text("Invalid READ Drive")) << pane->capture_text();
  EXPECT_EQ(column_of(row_of(*pane, 12), "Invalid READ Drive"), 6);
  EXPECT_EQ(column_of(row_of(*pane, 13), "Press any key to continue"), 6);
  EXPECT_EQ(column_of(row_of(*pane, 11), "A: the folder "), 6) << pane->capture_text();
  EXPECT_EQ(column_of(row_of(*pane, 14), "a folder has no sectors"), 6) << pane->capture_text();
  pane->send_key("Space");
  EXPECT_TRUE(pane->wait_for([](const std::string& s) {
    return s.find("Invalid READ") == std::string::npos && s.find("a folder has no") == std::string::npos;
  })) << pane->capture_text();
}

// An image file as target B: no floppy warning (B is no diskette drive
// here), and the target message says what B is and why files cannot go
// there.
TEST_F(Program, AnImageAsTargetBGetsNoFloppyWarningAndTheTargetMessageSaysWhy) {
  write_file(dir.file("other.img"), read_file(sample_image));
  start({"A=" + sample_image, "B=" + dir.file("other.img"), "C=" + out});
  pane->send_keys({"a", "x", "b", "1", "Enter"});
  ASSERT_TRUE(pane->wait_for_text("F2 - READ ENTIRE DISK")) << pane->capture_text();
  EXPECT_EQ(pane->capture_text().find("FLOPPY DISK USERS"), std::string::npos) << pane->capture_text();
  pane->send_key("F2");
  ASSERT_TRUE(pane->wait_for_text("TARGET DRIVE ERROR!")) << pane->capture_text();
  EXPECT_EQ(column_of(row_of(*pane, 12), "TARGET DRIVE ERROR!"), 31);
  EXPECT_EQ(column_of(row_of(*pane, 13), "Drive not valid, disk protected or door open."), 18);
  EXPECT_EQ(column_of(row_of(*pane, 14), "Press any key to continue."), 28);
  EXPECT_NE(row_of(*pane, 11).find("B: the image file "), std::string::npos) << pane->capture_text();
  EXPECT_EQ(column_of(row_of(*pane, 15), "the files go into a folder, not into an image file"), 15)
      << pane->capture_text();
  EXPECT_TRUE(output_files(out).empty());
}

// A floppy device as target A still gets the warning before the menu.
TEST_F(Program, AFloppyDeviceAsTargetAGetsTheFloppyWarning) {
  const std::string fd0 = dir.file("fd0");
  if (::mknod(fd0.c_str(), S_IFBLK | 0600, makedev(2, 0)) != 0)
    return testing::skip_or_fail(std::string("cannot make a floppy device node: ") + std::strerror(errno));
  start({"A=" + fd0, "B=" + sample_image, "C=" + out});
  pane->send_keys({"b", "x", "a", "1", "Enter"});
  ASSERT_TRUE(pane->wait_for_text("FLOPPY DISK USERS REMOVE THE PROGRAM DISK AND")) << pane->capture_text();
  EXPECT_EQ(column_of(row_of(*pane, 11), "FLOPPY DISK USERS"), 18);
  pane->send_key("Space");
  ASSERT_TRUE(pane->wait_for_text("F2 - READ ENTIRE DISK")) << pane->capture_text();
  pane->send_key("F2");
  ASSERT_TRUE(pane->wait_for_text("TARGET DRIVE ERROR!")) << pane->capture_text();
  EXPECT_NE(row_of(*pane, 15).find("the files go into a folder, not onto a device"), std::string::npos)
      << pane->capture_text();
}

TEST_F(Program, F6EndsWithStatus0AndTheTerminalRestored) {
  start({"A=" + sample_image, "C=" + out});
  pane->send_keys({"a", "x", "Enter", "1", "0", "Enter"});
  ASSERT_TRUE(pane->wait_for_text("F6 - QUIT")) << pane->capture_text();
  pane->send_key("F6");
  EXPECT_EQ(exit_status(), 0);
  expect_terminal_restored();
}

TEST_F(Program, EscOnTheReadDriveEndsWithStatus0) {
  start({"A=" + sample_image, "C=" + out});
  pane->send_escape();
  EXPECT_EQ(exit_status(), 0);
  expect_terminal_restored();
}

struct Stop {
  const char* name;
  std::function<void(TmuxSession&, pid_t)> send;
};

void PrintTo(const Stop& k, std::ostream* os) { *os << k.name; }

class ProgramStops : public Program, public ::testing::WithParamInterface<Stop> {};

TEST_P(ProgramStops, LikeF6WithStatus0AndTheTerminalRestored) {
  start({"A=" + sample_image, "C=" + out});
  GetParam().send(*pane, std::stoi(read_file(pid_file)));
  EXPECT_EQ(exit_status(), 0);
  expect_terminal_restored();
}

INSTANTIATE_TEST_SUITE_P(
    Signals, ProgramStops,
    ::testing::Values(Stop{"CtrlC", [](TmuxSession& s, pid_t) { s.send_key("C-c"); }},
                      Stop{"Sighup", [](TmuxSession&, pid_t pid) { kill(pid, SIGHUP); }},
                      Stop{"Sigterm", [](TmuxSession&, pid_t pid) { kill(pid, SIGTERM); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Program, SigtermDuringAReadEndsItAndTheOpenFileKeepsItsBytes) {
  ScratchDir target;
  ASSERT_FALSE(target.path().empty()) << "no scratch directory under " << scratch_base;
  const std::string image = long_varied_image();
  write_file(dir.file("big.img"), image);
  start({"A=" + dir.file("big.img"), "C=" + target.path()});
  start_long_read(*pane, target.path());
  const pid_t pid = std::stoi(read_file(pid_file));
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(exit_status(), 0);
  expect_terminal_restored();
  expect_read_ended_at_a_sector(target.path(), image);
}

TEST_F(Program, TheMapOfAReadEndedBySigtermSaysItWasCancelledAndWhere) {
  ScratchDir target;
  ASSERT_FALSE(target.path().empty()) << "no scratch directory under " << scratch_base;
  const std::string image = long_varied_image();
  write_file(dir.file("big.img"), image);
  start({"--report", dir.file("big.map"), "A=" + dir.file("big.img"), "C=" + target.path()});
  start_long_read(*pane, target.path());
  ASSERT_EQ(kill(std::stoi(read_file(pid_file)), SIGTERM), 0);
  EXPECT_EQ(exit_status(), 0);
  const testing::ParsedReport report = testing::parse_report(read_file(dir.file("big.map")));
  ASSERT_FALSE(report.lines.empty());
  const std::uint64_t reached = report.lines.back().last;
  EXPECT_EQ(report.header.at("ended"), "cancelled, after sector " + std::to_string(reached));
  EXPECT_EQ(testing::check_report_against_disk(report, {image, {}, false, target.path()}, 0, reached), "");
}

// torvek dump on a terminal: the progress line, redrawn in place, and
// Ctrl-C, which ends the read with 130 and the summary of what was done.
TEST_F(Program, TorvekDumpOnATerminalShowsItsProgressAndCtrlCEndsItWith130) {
  ScratchDir target;
  ASSERT_FALSE(target.path().empty()) << "no scratch directory under " << scratch_base;
  write_file(dir.file("big.img"), long_varied_image());
  // The shell catches Ctrl-C for itself, so it lives to print the status;
  // torvek gets SIGINT as it would from a shell at the keyboard.
  write_file(dir.file("dump.sh"), "trap : INT\n" + shell_quoted(torvek_binary) + " dump --max-kb 1 " +
                                      shell_quoted(dir.file("big.img")) + " " + shell_quoted(target.path()) +
                                      "\necho \"" + exit_line + "$?\"\nexec sleep 600\n");
  pane = std::make_unique<TmuxSession>("sh " + shell_quoted(dir.file("dump.sh")));
  ASSERT_TRUE(pane->wait_for([](const std::string& s) {
    return s.find("MB/s") != std::string::npos && s.find(" left  TORVEK") != std::string::npos;
  })) << pane->capture_text();
  const std::string line = row_of(*pane, 1);
  EXPECT_NE(line.find("%  "), std::string::npos) << line;
  pane->send_key("C-c");
  EXPECT_EQ(exit_status(), 130);
  const std::string screen = pane->capture_text();
  EXPECT_NE(screen.find(" sectors kept, "), std::string::npos) << screen;
  EXPECT_EQ(screen.find("DISK READ"), std::string::npos) << screen;
}

// The terminal goes away in the middle of a read (its tmux server is
// killed) while SIGHUP is ignored: torvek ends as it does on SIGHUP, at
// once, with status 0 and the open file closed with its bytes.
TEST_F(Program, AHungUpTerminalEndsAReadLikeSighupEvenWithSighupIgnored) {
  ScratchDir target;
  ASSERT_FALSE(target.path().empty()) << "no scratch directory under " << scratch_base;
  const std::string image = long_varied_image();
  write_file(dir.file("big.img"), image);
  start_ignoring_hang_ups({"A=" + dir.file("big.img"), "C=" + target.path()});
  start_long_read(*pane, target.path());
  const pid_t pid = std::stoi(read_file(pid_file));
  pane->tmux("kill-server");
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  while (kill(pid, 0) == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  const bool gone = kill(pid, 0) != 0;
  EXPECT_TRUE(gone) << "still running 2 s after the terminal went away";
  if (!gone) kill(pid, SIGKILL);
  // The shell writes the status once torvek has gone; on a loaded machine
  // that can take a moment, and the file does not exist until then.
  const auto written_by = std::chrono::steady_clock::now() + 10s;
  const auto status_written = [&] {
    std::error_code ec;
    return std::filesystem::file_size(status_file, ec) > 0 && !ec;
  };
  while (!status_written() && std::chrono::steady_clock::now() < written_by) std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(status_written()) << "the shell wrote no status in 10 s";
  EXPECT_EQ(read_file(status_file), "0\n");
  expect_read_ended_at_a_sector(target.path(), image);
}

// A sparse image of 256 GiB whose only data are text sectors every 4 MiB
// of its first 8 GiB: long enough a read to watch its progress, short
// enough to make.
constexpr std::uint64_t sparse_image_bytes = 256ull << 30;
constexpr std::uint64_t data_every_bytes = 4ull << 20;
constexpr unsigned sparse_data_sectors = 2048;

std::string sparse_data_sector(unsigned n) {
  const std::string words = "data sector " + std::to_string(n) + " of the sparse image.\r\n";
  std::string s;
  while (s.size() < 512) s += words;
  s.resize(512);
  return s;
}

bool write_sparse_image(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool ok = ::ftruncate(fd, static_cast<off_t>(sparse_image_bytes)) == 0;
  for (unsigned n = 0; ok && n < sparse_data_sectors; ++n) {
    const std::string s = sparse_data_sector(n);
    ok = ::pwrite(fd, s.data(), s.size(), static_cast<off_t>(n * data_every_bytes)) == 512;
  }
  return ::close(fd) == 0 && ok;
}

// Row 20 while the read goes on: the bar, the percent, the rate and the
// time left ("████░░░░   3%  436 MB/s  9:41 left"); nothing else on the
// progress screen has these.
bool shows_progress_bar(const std::string& row) {
  return row.find("\u2591") != std::string::npos && row.find("%  ") != std::string::npos &&
         row.find(" MB/s  ") != std::string::npos && row.find(" left") != std::string::npos;
}

TEST_F(Program, ALongReadShowsItsProgressAndEscKeepsAnExactPrefix) {
  ASSERT_TRUE(write_sparse_image(dir.file("sparse.img")));
  start({"A=" + dir.file("sparse.img"), "C=" + out});
  EXPECT_NE(row_of(*pane, 19).find("A  image  "), std::string::npos) << pane->capture_text();
  EXPECT_NE(row_of(*pane, 19).find("  536870912 sectors"), std::string::npos) << pane->capture_text();
  pane->send_keys({"a", "x", "Enter", "3", "6", "0", "Enter", "F2"});
  ASSERT_TRUE(pane->wait_for_text("SIZE cannot be determined!")) << pane->capture_text();
  pane->send_key("Enter");  // the whole drive
  ASSERT_TRUE(pane->wait_for(shows_progress_bar)) << pane->capture_text();
  const std::vector<std::string> progress = pane->capture();
  ASSERT_TRUE(shows_progress_bar(progress[19])) << pane->capture_text();
  // A bar of 40 cells from column 3, then the percent in four.
  EXPECT_EQ(column_of(progress[19], "%"), 48) << progress[19];
  EXPECT_EQ(column_of(progress[10], out), 46) << "the target directory under its files";
  pane->send_escape();
  ASSERT_TRUE(pane->wait_for([](const std::string& s) {
    return s.find("Esc to quit.") != std::string::npos && s.find("NOW READING") == std::string::npos;
  })) << pane->capture_text();
  EXPECT_EQ(pane->capture_text().find("COMPLETED"), std::string::npos) << "the read ran to its end";
  std::string written;
  for (const std::string& f : output_files(out)) written += f;
  ASSERT_GT(written.size(), 0u) << "Esc came before the first data sector";
  ASSERT_EQ(written.size() % 512, 0u) << "a sector cut in two";
  std::string want;
  for (unsigned n = 0; want.size() < written.size(); ++n) want += sparse_data_sector(n);
  EXPECT_TRUE(written == want) << "the files are not the first " << written.size() / 512 << " data sectors";
}

TEST_F(Program, ATerminalSmallerThan80x25IsRefusedWithItsSize) {
  write_file(dir.file("small.sh"), "exec " + shell_quoted(torvek_binary) + " 2>&1\n");
  write_file(dir.file("session.sh"),
             "sh " + shell_quoted(dir.file("small.sh")) + "\necho \"" + exit_line + "$?\"\nexec sleep 600\n");
  pane = std::make_unique<TmuxSession>("sh " + shell_quoted(dir.file("session.sh")), "tmux-256color", 70, 20);
  EXPECT_EQ(exit_status(), 2);
  const std::string screen = pane->capture_text();
  EXPECT_NE(screen.find("70x20"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("TORVEKANDRIS"), std::string::npos);
}

// Typed at a terminal with its output into a pipe, as `run-sample.sh |
// tee log` does: the one line says what to run instead.
TEST_F(Program, OutputIntoAPipeIsRefusedWithAPointerToTorvekDump) {
  write_file(dir.file("session.sh"), "set -o pipefail 2>/dev/null\n" + shell_quoted(torvek_binary) + " A=" +
                                         shell_quoted(sample_image) + " 2>&1 | cat\necho \"" + exit_line +
                                         "$?\"\nexec sleep 600\n");
  pane = std::make_unique<TmuxSession>("bash " + shell_quoted(dir.file("session.sh")));
  EXPECT_EQ(exit_status(), 2);
  const std::string screen = pane->capture_text();
  EXPECT_NE(screen.find("needs a terminal on standard input and output"), std::string::npos) << screen;
  EXPECT_NE(screen.find("torvek dump SOURCE DIRECTORY"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("TORVEKANDRIS"), std::string::npos);
}

// ---- without a terminal

struct PlainRun {
  int status;
  std::string out;
  std::string err;
};

PlainRun run_plain(const std::string& args, const std::string& input, const TempDir& dir) {
  const std::string cmd = shell_quoted(torvek_binary) + " " + args + " <" + input + " >" +
                          shell_quoted(dir.file("stdout")) + " 2>" + shell_quoted(dir.file("stderr"));
  const int raw = std::system(cmd.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(dir.file("stdout")),
          read_file(dir.file("stderr"))};
}

int lines_in(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

TEST(CommandLine, RefusalsPrintOneLineAndAHintAndExitWith2) {
  TempDir dir;
  const struct {
    std::string args, input, names;
  } cases[] = {
      {"A=" + shell_quoted(sample_image), "/dev/null", "needs a terminal"},
      {"Q=" + shell_quoted(dir.path()), "/dev/null", "Q"},
      {"A=" + shell_quoted(dir.file("missing.img")), "/dev/null", "missing.img"},
      {"A", "/dev/null", "A"},
      {"--frobnicate", "/dev/null", "--frobnicate"},
      {"A=" + shell_quoted(sample_image) + " a=" + shell_quoted(sample_image), "/dev/null", "letter A is given twice"},
      {"--report " + shell_quoted(sample_image) + " A=" + shell_quoted(sample_image), "/dev/null",
       "is the disk being read"},
      {"--report", "/dev/null", "--report needs a file name"},
  };
  for (const auto& k : cases) {
    const PlainRun r = run_plain(k.args, k.input, dir);
    EXPECT_EQ(r.status, 2) << k.args;
    EXPECT_TRUE(r.out.empty()) << k.args << ": the screen was touched";
    EXPECT_EQ(lines_in(r.err), 2) << r.err;
    EXPECT_NE(r.err.substr(0, r.err.find('\n')).find(k.names), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
  }
}

TEST(CommandLine, HelpAndVersionNeedNoTerminal) {
  TempDir dir;
  const PlainRun help = run_plain("--help", "/dev/null", dir);
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.err.empty());
  for (const char* example : {".img", "/dev/sdb", "C=~/salvage"})
    EXPECT_NE(help.out.find(example), std::string::npos) << example;
  const PlainRun version = run_plain("--version", "/dev/null", dir);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("torvek ", 0), 0u) << version.out;
  EXPECT_EQ(lines_in(version.out), 1);
}

}  // namespace
}  // namespace torvek
