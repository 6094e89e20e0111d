// `torvek dump` in the process: the files it writes against those of the
// full-screen read of the same disk, its map against the disk itself, and
// the ways it refuses or fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/dump_command.h"
#include "app/program.h"
#include "dump/progress_texts.h"
#include "dump/read_report.h"
#include "platform/console/keys.h"
#include "platform/disk/host_disks.h"
#include "tests/app/program_script.h"
#include "tests/app/report_check.h"
#include "tests/disk/disk_test_support.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/fixtures/tool_images.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_console.h"

namespace torvek {
namespace {

namespace fs = std::filesystem;
using fixtures::read_file;
using fixtures::write_file;
using testing::ScriptExhausted;
using testing::TempDir;
using testing::TestConsole;

// The build supplies this path. Tests read a copy that sample() makes in their own folder, so the
// sample itself is left as it is.
const std::string sample_image = TORVEK_SAMPLE_IMAGE;

// A sector that the dump rules change: bytes 26 to leave out, bytes with
// bit 7 set to clear under translation.
std::string awkward_sector(std::uint64_t n) {
  // The two strides, 37 from byte 0 and 11 from byte 5, meet once in a 512-byte sector, at byte
  // 148. It is set to 26 first and then to 154 (26 with bit 7 set), so clearing bit 7 under
  // translation turns it into 26 again. That one byte makes the order of the two dump rules
  // visible in the output.
  std::string s = fixtures::marker_sector(n);
  for (std::size_t i = 0; i < s.size(); i += 37) s[i] = 26;
  for (std::size_t i = 5; i < s.size(); i += 11) s[i] = static_cast<char>(static_cast<unsigned char>(s[i]) | 0x80);
  return s;
}

// An image, its two targets and the report of each form.
struct TwoReads {
  // Must stay the first member: the paths below call dir.file() in their initializers, and members
  // are initialized in the order they are declared.
  TempDir dir;
  std::string image = dir.file("disk.img");
  std::string screen_out = dir.file("screen");
  std::string script_out = dir.file("script");
  std::string report = dir.file("disk.map");
  // One set feeds the full-screen read through map(), the dump form through run_dump_command and
  // the check through truth(). Fill it before the first read, as map() and truth() hand out copies
  // of it.
  std::set<std::uint64_t> unreadable;

  // Makes the two target folders but neither the image nor the report: each test writes its own
  // image, and a refusal test can tell from a missing report that no map was begun.
  TwoReads() {
    fs::create_directory(screen_out);
    fs::create_directory(script_out);
  }

  // The image stands in as drive A, which is the source that screen_read types, and the target
  // folder as drive C. The set of unreadable sectors goes with drive A alone.
  DriveMap map(const std::string& target) const {
    DriveMap m;
    m['A'] = Drive{image, DriveKind::image, unreadable};
    m['C'] = Drive{target, DriveKind::directory, {}};
    m.current = 'C';
    return m;
  }

  // Sets just the source, the target and the map's path; all else keeps its default, so a test
  // shows exactly what it changes. The full-screen read has its own target, so the two forms can't
  // overwrite each other's files.
  DumpOptions options() const {
    DumpOptions o;
    o.source = image;
    o.directory = script_out;
    o.read.report = report;
    return o;
  }

  // Runs `torvek dump`, stopped where `stop` says so (never, by default).
  int dump(const DumpOptions& o, const std::function<bool()>& stop, std::string* out = nullptr,
           std::string* err = nullptr) const {
    // Both streams are always collected, and copied out whatever the status, so a caller can show
    // the error text of a run that failed.
    std::ostringstream o_out, o_err;
    const int status = run_dump_command(o, stop, o_out, o_err, nullptr, unreadable);
    if (out) *out = o_out.str();
    if (err) *err = o_err.str();
    return status;
  }
  // A call such as dump(o, nullptr, &err) also lands here: turning nullptr into a string pointer
  // is a better match than building an empty std::function from it, so the null means "no output
  // wanted" and not "no stop test".
  int dump(const DumpOptions& o, std::string* out = nullptr, std::string* err = nullptr) const {
    return dump(o, [] { return false; }, out, err);
  }

  // The F2 read of the full-screen program; the map of its read in `report_of_screen`.
  std::string screen_read(bool translate, int max_kb, const std::vector<std::string>& dialog_keys) {
    // The whole session is scripted before the program starts: first the keys of the first pass,
    // then those for the disk-size dialog, in the order the program will ask for them.
    TestConsole c;
    testing::first_pass(c, "A", translate, std::to_string(max_kb), key::f2);
    for (const std::string& k : dialog_keys) c.key(k);
    HostDisks disks(map(screen_out));
    RunState state;
    std::string text;
    // Runs inside run_program, while `r` is at hand, and keeps the map as text for the caller. The
    // two checks show that what was typed reached the read; otherwise the two forms would be
    // compared on different settings.
    state.after_read = [&](const FinishedRead& r) {
      EXPECT_EQ(r.options.translate, translate);
      EXPECT_EQ(r.options.max_kilobytes, max_kb);
      text = report_text(ReportHeader{image, screen_out, r.options, "", r.reason}, r.map);
    };
    // The program has no scripted way out: it runs until it asks for a key that the script does
    // not have, and that exception is the expected end. By then after_read has filled `text`.
    EXPECT_THROW(run_program(c, disks, disks, state), ScriptExhausted);
    // The 23 is the length of the expected text. A read that ended some other way would not leave
    // it on the screen.
    EXPECT_EQ(c.text_at(18, 29, 23), "DISK READ IS COMPLETED!") << c.screen_text();
    return text;
  }

  // Reads the image afresh at each call and takes the dump form's folder as the target. A test
  // that writes elsewhere has to set `target` itself before it checks a map.
  testing::DiskTruth truth(bool translate) const {
    return {read_file(image), unreadable, translate, script_out};
  }
};

// Sorted because directory_iterator promises no order; without it two lists of the same folder
// might not compare equal.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The TORVEK<n>.DAT files of a folder by number, and that no others are there.
std::vector<std::string> outputs(const std::string& dir) {
  // Counts up from 1 and ends at the first number that is missing. With TORVEK1.DAT and
  // TORVEK3.DAT alone it collects one file, while names_in finds two, so a gap fails the check
  // below just as a stray file does.
  std::vector<std::string> files;
  for (int n = 1; fs::exists(dir + "/" + output_file_name(n)); ++n)
    files.push_back(read_file(dir + "/" + output_file_name(n)));
  EXPECT_EQ(names_in(dir).size(), files.size()) << "other files in " << dir;
  return files;
}

std::vector<testing::ReportLine> runs_of(const std::string& report) { return testing::parse_report(report).lines; }

// The form of std::equal that takes both ends returns false for lists of different length, so a
// map that merely breaks off early does not count as the same.
bool same_runs(const std::vector<testing::ReportLine>& a, const std::vector<testing::ReportLine>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.first == y.first && x.last == y.last && x.fate == y.fate && x.file == y.file && x.offset == y.offset &&
           x.bytes == y.bytes;
  });
}

// ---- the same files as the full-screen read

struct DiskCase {
  const char* name;
  std::function<std::string(const std::string&)> build;  // "" when built, else why not
  bool translate;
  int max_kb;
  std::set<std::uint64_t> unreadable;
  std::vector<std::string> dialog_keys;  // at the disk-size dialog of the full-screen read
  std::uint64_t last;                    // the last sector both must read
};

// GoogleTest finds this by argument lookup and prints the case's name in messages, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const DiskCase& k, std::ostream* os) { *os << k.name; }

// The returned builder copies its arguments, since it runs inside the test, long after the call
// that made it has returned. The awkward sectors go over the finished image, and only if the tools
// succeeded: sector 200, for one, starts at byte 102,400. A reason in the returned text makes the
// test skip or fail.
std::function<std::string(const std::string&)> tools(const std::string& commands, std::vector<std::string> needed,
                                                     std::vector<std::uint64_t> awkward) {
  return [=](const std::string& path) {
    std::string why = fixtures::make_image(path, fixtures::ImageRecipe{commands, needed});
    if (why.empty())
      for (std::uint64_t n : awkward) fixtures::write_bytes_at(path, n * 512, awkward_sector(n));
    return why;
  };
}

// copy_file throws when it fails or when the path already exists, so this builder has no reason to
// return and the empty string always means built.
std::function<std::string(const std::string&)> sample() {
  return [](const std::string& path) {
    fs::copy_file(sample_image, path);
    return std::string();
  };
}

// Builds a full diskette, then cuts it to `keep_sectors`, then writes the awkward sectors. As
// std::string::replace throws for a start beyond the end, at least 2,000 sectors must be kept for
// sector 2000 to go in at its place.
std::function<std::string(const std::string&)> diskette(fixtures::Damage damage, std::size_t keep_sectors) {
  return [=](const std::string& path) {
    std::string image = fixtures::build_floppy(fixtures::FloppySize::mb1_44,
                                               {{"LETTER.TXT", std::string(3000, 'l')}, {"NOTES.TXT", awkward_sector(7)}},
                                               damage);
    image.resize(keep_sectors * 512);
    for (std::uint64_t n : {100u, 101u, 102u, 2000u}) image.replace(n * 512, 512, awkward_sector(n));
    write_file(path, image);
    return std::string();
  };
}

class DumpForm : public ::testing::TestWithParam<DiskCase> {};

// The two comparisons support each other: equal files and equal runs show that the forms agree,
// while the check against the image would catch an error that both of them share.
TEST_P(DumpForm, WritesTheFilesOfTheFullScreenReadAndAMapTheDiskBearsOut) {
  const DiskCase& k = GetParam();
  TwoReads reads;
  if (const std::string why = k.build(reads.image); !why.empty()) return testing::skip_or_fail(why);
  // Has to come before screen_read, which copies the set into its drive map.
  reads.unreadable = k.unreadable;
  const std::string screen_map = reads.screen_read(k.translate, k.max_kb, k.dialog_keys);

  DumpOptions o = reads.options();
  o.read.translate = k.translate;
  o.read.max_kilobytes = k.max_kb;
  std::string out, err;
  ASSERT_EQ(reads.dump(o, &out, &err), 0) << err;
  EXPECT_EQ(err, "");
  const std::vector<std::string> files = outputs(reads.script_out);
  EXPECT_TRUE(files == outputs(reads.screen_out)) << "the two forms wrote different files";

  const testing::ParsedReport report = testing::parse_report(read_file(reads.report));
  EXPECT_EQ(report.header.at("ended"), "completed");
  EXPECT_EQ(report.header.at("range"), "0 to " + std::to_string(k.last));
  EXPECT_EQ(testing::check_report_against_disk(report, reads.truth(k.translate), 0, k.last), "");
  // Only the runs are compared, not the whole text, because the header of the full-screen map
  // names a different target folder.
  EXPECT_TRUE(same_runs(report.lines, runs_of(screen_map))) << "the full-screen read's map differs:\n"
                                                            << screen_map << "\n" << read_file(reads.report);
  EXPECT_EQ(out, report.header.at("counts") + "\n");
}

const std::vector<std::string> fat = {"mkfs.fat"};

// The last sector is the size in sectors less one: 32,768 KB is 65,536 sectors, so 65535; 64 MB is
// 131,072, so 131071; the diskette cut to 2,850 gives 2849. On the stick the file system takes
// 64,512 KB, which is 64 MB less the 2,048 sectors before the partition, and the awkward sectors
// 2047 and 2548 lie on either side of its start. Unreadable sector 101 falls between the awkward
// 100 and 102, so the map must break a kept run there.
INSTANTIATE_TEST_SUITE_P(
    Disks, DumpForm,
    ::testing::Values(
        DiskCase{"SampleDisk", sample(), false, 360, {}, {}, 2879},
        DiskCase{"SampleDiskTranslatedInOneKilobyteFiles", sample(), true, 1, {}, {}, 2879},
        DiskCase{"Fat16Of32MB", tools("mkfs.fat -C \"$IMG\" 32768", fat, {200, 201, 202, 40000, 65535}), true, 7,
                 {}, {}, 65535},
        DiskCase{"PartitionedStick",
                 tools("truncate -s 64M \"$IMG\" && printf 'label: dos\\nstart=2048, type=6\\n' | sfdisk -q \"$IMG\""
                       " && mkfs.fat --offset 2048 \"$IMG\" 64512",
                       {"mkfs.fat", "sfdisk", "truncate"}, {1000, 2047, 2048 + 500, 131071}),
                 false, 360, {}, {}, 131071},
        DiskCase{"DisketteWithUnreadableSectors", diskette(fixtures::Damage::none, 2880), false, 2,
                 {1, 19, 33, 34, 101, 2879}, {}, 2879},
        // The size dialog's Enter takes the whole drive; the dump form takes it unasked.
        DiskCase{"WipedDisketteCutShort", diskette(fixtures::Damage::boot_sector_zeroed, 2850), false, 360, {},
                 {"\r"}, 2849}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the last sector

TEST(DumpLastSector, FollowsTheFullScreenSizeRuleAndAsksForLastOnlyWhereNothingTells) {
  // The first and third rows differ only in the second flag: with the same 2,850 sectors, true
  // gives 2879 and false gives 2849. An empty `last` means that neither the size nor the caller
  // settles where to end. Where `given` is set it is the answer, even below a known size, as with
  // 100 of 2,880.
  const struct {
    const char* name;
    DriveSize size;
    std::optional<std::uint64_t> given, last;
  } cases[] = {
      {"ADisketteCutShortIsReadToItsLadderSize", {true, true, 2850}, {}, 2879},
      {"A32MBFat16IsReadToItsEnd", {true, true, 65536}, {}, 65535},
      {"AWipedSectorZeroTakesTheWholeDriveAsEnterDoes", {true, false, 2850}, {}, 2849},
      {"AWipedSectorZeroOfUnknownSizeNeedsLast", {true, false, std::nullopt}, {}, std::nullopt},
      {"ARecognisedDiskOfUnknownSizeNeedsLastToo", {true, true, std::nullopt}, {}, std::nullopt},
      {"LastWinsOverTheSize", {true, true, 2880}, 100, 100},
      {"LastTellsWhatNothingElseCan", {true, false, std::nullopt}, 5000, 5000},
  };
  for (const auto& k : cases) EXPECT_EQ(dump_last_sector(k.size, k.given), k.last) << k.name;
}

// ---- a range

TEST(DumpFormRange, FirstAndLastReadJustThoseSectors) {
  // Sectors 95 to 99 and 105 to 109 hold data too, so a range that starts or ends one sector off
  // brings wrong bytes into the file instead of passing unnoticed over zeros.
  TwoReads reads;
  std::string image = fixtures::build_floppy(fixtures::FloppySize::mb1_44, {});
  for (std::uint64_t n = 95; n < 110; ++n) image.replace(n * 512, 512, awkward_sector(n));
  write_file(reads.image, image);
  DumpOptions o = reads.options();
  o.first = 100;
  o.last = 104;
  ASSERT_EQ(reads.dump(o), 0);
  std::vector<std::string> sectors;
  for (std::uint64_t n = 100; n <= 104; ++n) sectors.push_back(image.substr(n * 512, 512));
  EXPECT_TRUE(outputs(reads.script_out) == testing::expected_output(sectors, false, 360));
  const testing::ParsedReport report = testing::parse_report(read_file(reads.report));
  EXPECT_EQ(testing::check_report_against_disk(report, reads.truth(false), 100, 104), "");
  // The five sectors are neighbours with the same fate in the same file, so they make one line of
  // the map.
  EXPECT_EQ(report.lines.size(), 1u);
}

// A --last past the end is taken as the drive's last sector, with a line
// that says so: the read neither runs on for hours nor reports sectors the
// disk does not have.
TEST(DumpFormRange, ALastBeyondTheDiskIsTakenAsItsLastSectorWithALine) {
  TwoReads reads;
  // Two sectors are the whole disk, so its last sector is 1 and the requested 4 lies beyond it.
  // The read must still end with status 0, as the limit is lowered and not refused.
  write_file(reads.image, awkward_sector(0) + awkward_sector(1));
  DumpOptions o = reads.options();
  o.last = 4;
  std::string err;
  ASSERT_EQ(reads.dump(o, nullptr, &err), 0) << err;
  EXPECT_EQ(err, "torvek: --last 4 is past the end of " + reads.image + "; reading to its last sector, 1\n");
  const testing::ParsedReport report = testing::parse_report(read_file(reads.report));
  EXPECT_EQ(testing::check_report_against_disk(report, reads.truth(false), 0, 1), "");
  EXPECT_EQ(report.header.at("range"), "0 to 1");
}

// ---- refusals and failures

struct Refusal {
  const char* name;
  // Runs after options() has filled in a working set and changes one path in it, so the refusal
  // can only come from that change.
  std::function<void(TwoReads&, DumpOptions&)> arrange;
  // In these cases it is 1 for a source or target that can't be used and 2 for a map path that is
  // turned down.
  int status;
  const char* says;  // in the one line on standard error
};

void PrintTo(const Refusal& k, std::ostream* os) { *os << k.name; }

// The fixture serves the TEST_P cases alone, which are registered under the prefix Cases/. The
// plain TESTs below share the suite's name but derive from ::testing::Test and take no parameter.
class DumpFormRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(DumpFormRefuses, WithOneLineAndNoFileWritten) {
  const Refusal& k = GetParam();
  TwoReads reads;
  write_file(reads.image, fixtures::build_floppy(fixtures::FloppySize::kb360, {{"A.TXT", "text"}}));
  // Kept for the cases that aim an output at the source itself, as map or as target folder: the
  // image must come through byte for byte.
  const std::string image_before = read_file(reads.image);
  DumpOptions o = reads.options();
  k.arrange(reads, o);
  std::string out, err;
  EXPECT_EQ(reads.dump(o, &out, &err), k.status);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find(k.says), std::string::npos) << err;
  EXPECT_EQ(out, "");
  if (fs::is_directory(reads.script_out)) {
    EXPECT_EQ(names_in(reads.script_out).size(), 0u);
  }
  // In the cases that leave the map's path alone, this shows that the refusal came before any map
  // was started there.
  EXPECT_FALSE(fs::exists(reads.report));
  EXPECT_TRUE(read_file(reads.image) == image_before);
}

// The map named torvek2.dat is in lower case while the output files are written in capitals: the
// name is refused whatever its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, DumpFormRefuses,
    ::testing::Values(
        Refusal{"MissingSource", [](TwoReads& r, DumpOptions& o) { o.source = r.dir.file("nope.img"); }, 1,
                "nope.img: No such file or directory"},
        Refusal{"SourceIsADirectory", [](TwoReads& r, DumpOptions& o) { o.source = r.screen_out; }, 1,
                "is a directory"},
        Refusal{"MissingTarget", [](TwoReads& r, DumpOptions& o) { o.directory = r.dir.file("gone"); }, 1,
                "gone: No such file or directory"},
        Refusal{"TargetIsAFile", [](TwoReads& r, DumpOptions& o) { o.directory = r.image; }, 1,
                "Not a directory"},
        Refusal{"ReportOverTheSource", [](TwoReads& r, DumpOptions& o) { o.read.report = r.image; }, 2,
                "is the disk being read"},
        Refusal{"ReportNamedLikeAnOutputFile",
                [](TwoReads& r, DumpOptions& o) { o.read.report = r.script_out + "/torvek2.dat"; }, 2,
                "name of an output file"},
        Refusal{"ReportInAMissingFolder", [](TwoReads& r, DumpOptions& o) { o.read.report = r.dir.file("no/map"); }, 2,
                "does not exist"}),
    [](const auto& info) { return std::string(info.param.name); });

// Three files of 64 KB take 192 of the 200 KB and a fourth can't fit, while the 1,000 marker
// sectors hold 500 KB. The room is checked before a file is begun, hence whole files only and an
// end of "stopped" rather than "failed". The map lies in the test's own folder, outside the full
// tmpfs.
TEST(DumpFormRefuses, ATargetThatFillsUpIsAFailureAndTheFilesKeepWhatFitted) {
  if (!testing::running_as_root()) return testing::skip_or_fail("a tmpfs mount needs root");
  testing::TmpfsMount small("size=200k");
  if (!small.mounted()) return testing::skip_or_fail(small.why_not());
  TwoReads reads;
  std::string image = fixtures::build_floppy(fixtures::FloppySize::mb1_44, {});
  for (std::uint64_t n = 40; n < 1040; ++n) image.replace(n * 512, 512, fixtures::marker_sector(n));
  write_file(reads.image, image);
  DumpOptions o = reads.options();
  o.directory = small.path();
  o.read.max_kilobytes = 64;
  std::string out, err;
  EXPECT_EQ(reads.dump(o, &out, &err), 1);
  EXPECT_NE(err.find("no room for the next file of 64 KB"), std::string::npos) << err;
  const std::vector<std::string> files = outputs(small.path());
  ASSERT_GE(files.size(), 1u);
  std::string written;
  for (const std::string& f : files) {
    EXPECT_EQ(f.size(), 64u * 1024) << "a file was cut short";
    written += f;
  }
  std::string model;
  // Builds the complete output the disk would give; the files are then compared with just its
  // beginning, as the read stopped early.
  for (std::size_t n = 0; n * 512 < image.size(); ++n)
    for (const std::string& piece : testing::kept_pieces({image.substr(n * 512, 512)}, false)) model += piece;
  EXPECT_TRUE(model.compare(0, written.size(), written) == 0) << "the files are not the first kept sectors in order";
  const testing::ParsedReport report = testing::parse_report(read_file(reads.report));
  EXPECT_TRUE(report.header.at("ended").starts_with("stopped, after sector ")) << report.header.at("ended");
  EXPECT_NE(report.header.at("ended").find("no room"), std::string::npos);
  testing::DiskTruth truth = reads.truth(false);
  truth.target = small.path();
  EXPECT_EQ(testing::check_report_against_disk(report, truth, 0, report.lines.back().last), "");
}

// Another writer fills the target's disk in the middle of a file: what did
// not reach the file is in neither the map nor the summary, and the map's
// kept runs add up to what the files hold.
TEST(DumpFormRefuses, ADiskFullInTheMiddleOfAFileIsMappedAsTheFilesHoldIt) {
  if (!testing::running_as_root()) return testing::skip_or_fail("a tmpfs mount needs root");
  testing::TmpfsMount small("size=1m");
  if (!small.mounted()) return testing::skip_or_fail(small.why_not());
  TwoReads reads;
  std::string image = fixtures::build_floppy(fixtures::FloppySize::mb1_44, {});
  for (std::uint64_t n = 40; n < 1040; ++n) image.replace(n * 512, 512, fixtures::marker_sector(n));
  write_file(reads.image, image);
  DumpOptions o = reads.options();
  o.directory = small.path();
  o.read.max_kilobytes = 16;
  int sectors_done = 0;
  // The stop test serves as a hook here: it is asked once after each sector, and by returning
  // false it lets the read go on. The 200th call, after sector 199, uses up the space that the
  // program had found free.
  const auto fill_at_sector_200 = [&] {
    if (++sectors_done == 200) testing::fill_file_system(small.path());
    return false;
  };
  std::string out, err;
  EXPECT_EQ(reads.dump(o, fill_at_sector_200, &out, &err), 1);
  EXPECT_NE(err.find(small.path() + "/TORVEK"), std::string::npos) << err;
  EXPECT_NE(err.find(std::strerror(ENOSPC)), std::string::npos) << err;
  // Must go before outputs() is called, which expects nothing in the folder but the numbered
  // files.
  fs::remove(small.path() + "/filler");
  const std::vector<std::string> files = outputs(small.path());
  ASSERT_GE(files.size(), 2u);
  std::uint64_t held = 0;
  for (const std::string& f : files) held += f.size();
  // A loose upper bound: of the first 200 sectors the three from the boot sector and the FATs and
  // the markers 40 to 199 are kept, 163 sectors or 83,456 bytes, against a limit of 102,400.
  EXPECT_LT(held, 200u * 512);
  const testing::ParsedReport report = testing::parse_report(read_file(reads.report));
  EXPECT_TRUE(report.header.at("ended").starts_with("failed, after sector ")) << report.header.at("ended");
  testing::DiskTruth truth = reads.truth(false);
  truth.target = small.path();
  EXPECT_EQ(testing::check_report_against_disk(report, truth, 0, report.lines.back().last), "");
  // Adds up the map by fate: the bytes of the kept runs must equal the sizes of the files on disk,
  // and the sectors read but not stored must show up as "stopped", at the end of the map.
  std::uint64_t kept_bytes = 0, kept_sectors = 0, stopped = 0;
  for (const testing::ReportLine& l : report.lines) {
    if (l.fate == "kept") kept_bytes += l.bytes, kept_sectors += l.last - l.first + 1;
    if (l.fate == "stopped") stopped += l.last - l.first + 1;
  }
  EXPECT_EQ(kept_bytes, held);
  EXPECT_GT(stopped, 0u);
  EXPECT_EQ(report.lines.back().fate, "stopped");
  // Where it stopped, as the report's end says it.
  const std::string ended = report.header.at("ended");
  // Cuts the reason off at the first colon and then the fixed words in front, so "failed, after
  // sector 170: ..." leaves "170". The summary on standard output must name the same sector.
  const std::string after = ended.substr(0, ended.find(':')).substr(std::string("failed, after sector ").size());
  EXPECT_TRUE(out.starts_with("failed after sector " + after + " of 2879; " + std::to_string(kept_sectors) +
                              " sectors kept, "))
      << out << ended;
  EXPECT_NE(out.find(": " + std::to_string(files.size()) + " files, " + grouped(held) + " bytes"),
            std::string::npos)
      << out;
  EXPECT_EQ(report.header.at("counts") + "\n", out);
}

// `cd /media/card; torvek dump /dev/sdb1 .` must not write onto the card.
TEST(DumpFormRefuses, TheFileSystemOfTheDeviceBeingReadAsTargetOrAsThePlaceOfTheMap) {
  if (!testing::running_as_root()) return testing::skip_or_fail("loop devices and mounts need root");
  if (!testing::run_quietly("command -v mke2fs")) return testing::skip_or_fail("mke2fs is not installed");
  TwoReads reads;
  write_file(reads.image, "");
  ASSERT_EQ(::truncate(reads.image.c_str(), 8 * 1024 * 1024), 0);
  ASSERT_TRUE(testing::run_quietly("mke2fs -q -F -t ext2 '" + reads.image + "'"));
  // The order of the declarations matters: destructors run in reverse, so the file system is
  // unmounted before its loop device is released, and the image is deleted last.
  testing::LoopDevice card(reads.image, 512);
  if (!card.attached()) return testing::skip_or_fail(card.why_not());
  testing::DeviceMount mount(card.device(), "ext2");
  if (!mount.mounted()) return testing::skip_or_fail(mount.why_not());
  // A fresh ext2 already has a lost+found folder, so the test compares lists of names instead of
  // expecting an empty folder.
  const std::vector<std::string> before = names_in(mount.path());

  DumpOptions o = reads.options();
  o.source = card.device();
  o.directory = mount.path();
  // Without a map, the target folder is the only thing left to refuse. The second half turns this
  // round, with a good target and the map on the card, and gets status 2 in place of 1.
  o.read.report.clear();
  std::string err;
  EXPECT_EQ(reads.dump(o, nullptr, &err), 1);
  EXPECT_NE(err.find("is on the disk being read"), std::string::npos) << err;
  EXPECT_EQ(names_in(mount.path()), before);

  o.directory = reads.script_out;
  o.read.report = mount.path() + "/card.map";
  EXPECT_EQ(reads.dump(o, nullptr, &err), 2);
  EXPECT_NE(err.find("would be written onto the disk being read"), std::string::npos) << err;
  EXPECT_EQ(names_in(mount.path()), before);
  EXPECT_TRUE(names_in(reads.script_out).empty());
}

TEST(DumpFormCancel, AStopAfterASectorEndsWith130AndAMapThatSaysSo) {
  TwoReads reads;
  std::string image = fixtures::build_floppy(fixtures::FloppySize::mb1_44, {});
  for (std::uint64_t n = 40; n < 2000; ++n) image.replace(n * 512, 512, fixtures::marker_sector(n));
  write_file(reads.image, image);
  int sectors = 0;
  std::string out;
  // The stop test is first asked after sector 0, so its 501st call follows sector 500. That sector
  // is finished and in the map before the read ends.
  EXPECT_EQ(reads.dump(reads.options(), [&] { return ++sectors == 501; }, &out), exit_interrupted);
  const testing::ParsedReport report = testing::parse_report(read_file(reads.report));
  EXPECT_EQ(report.header.at("ended"), "cancelled, after sector 500");
  EXPECT_EQ(report.lines.back().last, 500u);
  EXPECT_EQ(testing::check_report_against_disk(report, reads.truth(false), 0, 500), "");
  // The markers 40 to 500 are 461 sectors, and with the three others 464 are kept, which leaves 37
  // of the 501 empty. 464 times 512 is 237,568 bytes, below the 368,640 that a file of 360 KB
  // holds, so there is one file.
  EXPECT_EQ(out, report.header.at("counts") + "\n");
  // Sectors 0 to 500: the boot sector, the first sector of each FAT and
  // the markers from 40 are kept; of 240 KB of markers and tables not one
  // byte is 26.
  EXPECT_EQ(out, "cancelled after sector 500 of 2879; 464 sectors kept, 37 empty, 0 unreadable: 1 file, 237,568 bytes\n");
}

TEST(FullScreenMap, ACancelledReadIsMappedAsFarAsItWentAndSaysSo) {
  TwoReads reads;
  std::string image = fixtures::build_floppy(fixtures::FloppySize::mb1_44, {});
  for (std::uint64_t n = 40; n < 2000; ++n) image.replace(n * 512, 512, awkward_sector(n));
  write_file(reads.image, image);
  TestConsole script;
  testing::first_pass(script, "A", true, "3", key::f2);
  script.key("\x1b", 300);
  HostDisks disks(reads.map(reads.screen_out));
  RunState state;
  std::string text;
  // Starts as the value the test does not expect, so that the check for a cancelled end also fails
  // if after_read was never called.
  ReadEnd end = ReadEnd::completed;
  state.after_read = [&](const FinishedRead& r) {
    end = r.end;
    text = report_text(ReportHeader{reads.image, reads.screen_out, r.options, "", r.reason}, r.map);
  };
  EXPECT_THROW(run_program(script, disks, disks, state), ScriptExhausted);
  EXPECT_EQ(end, ReadEnd::cancelled);
  const testing::ParsedReport report = testing::parse_report(text);
  // An assertion and not an expectation, because back() on an empty list below would be undefined.
  ASSERT_FALSE(report.lines.empty());
  EXPECT_EQ(report.header.at("ended"), "cancelled, after sector " + std::to_string(report.lines.back().last));
  testing::DiskTruth truth = reads.truth(true);
  // truth() names the dump form's folder, but this read wrote to the other one.
  truth.target = reads.screen_out;
  EXPECT_EQ(testing::check_report_against_disk(report, truth, 0, report.lines.back().last), "");
  // The test fixes no exact sector for the Esc key to take effect: it takes the end from the map
  // and only requires that it comes before the diskette's last sector.
  EXPECT_LT(report.lines.back().last, 2879u);
}

}  // namespace
}  // namespace torvek
