// What counts as text, decided on sectors of real files: text files every
// Debian system has, and programs, compressed files, images, disk tables
// and random bytes. Each corpus prints the share it got right.
#include "dump/text_sector.h"
#include "dump/text_verdict.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <sstream>

#include "tests/dump/text_corpus.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/support/skip.h"

namespace torvek {
namespace {

using testing::disk_sectors;
using testing::lines_of;
using testing::word_processor_form;
using testing::has_high_byte;

constexpr std::size_t sector_bytes = 512;

// The text is cut as well as filled: anything past 512 bytes is dropped. "A" gives one letter and
// 511 fill bytes.
std::string padded(std::string text, char fill = '\0') {
  text.resize(sector_bytes, fill);
  return text;
}

// The unit must not be empty, or the loop would not end.
std::string repeated(const std::string& unit, std::size_t size = sector_bytes) {
  std::string s;
  while (s.size() < size) s += unit;
  // The last copy is cut where the sector ends, so a sector can stop in the middle of a line, as
  // it does on a disk. The 56-byte `line` below fits nine times (504 bytes) and leaves "Dear Sir"
  // as the last 8.
  s.resize(size);
  return s;
}

// Random bytes but 0, 255 and DEL, as in a photo's compressed data, with
// one DEL eight bytes before the end.
std::string photo_data_without_nul() {
  std::mt19937 random(7);
  std::string s;
  while (s.size() < sector_bytes) {
    const auto b = static_cast<unsigned char>(random());
    if (b != 0 && b != 0xFF && b != 0x7F) s += static_cast<char>(b);
  }
  s[sector_bytes - 8] = '\x7F';
  return s;
}

// ---- Single sectors whose answer is known by hand.

struct SectorCase {
  const char* name;
  // May be shorter than 512 bytes, or empty.
  std::string sector;
  bool text;
};

// GoogleTest finds this by argument-dependent lookup and prints the name when a case fails,
// instead of a dump of the struct's bytes.
void PrintTo(const SectorCase& c, std::ostream* os) { *os << c.name; }

class TextSector : public ::testing::TestWithParam<SectorCase> {};

TEST_P(TextSector, IsTakenForTextOrNot) {
  EXPECT_EQ(looks_like_text(GetParam().sector), GetParam().text);
}

const std::string line = "Dear Sir, I write about the invoice of the 3rd of May.\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, TextSector,
    ::testing::Values(
        SectorCase{"PlainLines", repeated(line), true},
        SectorCase{"LastLineThenNulPadding", padded("Yours faithfully,\r\nJ. Smith\r\n"), true},
        SectorCase{"OneLetterThenNulPadding", padded("A"), true},
        SectorCase{"ShortLastSectorUnpadded", "Yours faithfully,\r\n", true},
        SectorCase{"EndOfFileMarkThenPadding", padded(line + '\x1A'), true},
        SectorCase{"EndOfFileMarksFillTheSector", padded(line, '\x1A'), true},
        SectorCase{"TabsAndFormFeeds", repeated("Total:\t12\t34\r\n\f"), true},
        SectorCase{"OverstrikeWithBackspaces", repeated("N\bNA\bAM\bME\bE\n    ls - list\n"), true},
        SectorCase{"TerminalColourCodes", repeated("\x1B[1mWarning:\x1B[0m disk almost full\n"), true},
        SectorCase{"Utf8Letters", repeated("Grüße aus Köln, señor José – naïve café ✓\n"), true},
        SectorCase{"Cp437Letters", repeated("Gr\x81\xE1" "e aus K\x94ln, se\xA4or Jos\x82.\r\n"), true},
        SectorCase{"Cp437BoxDrawing",
                   repeated("\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xBB\r\n\xBA Name \xBA\r\n\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xBC\r\n"),
                   true},
        // Frame pieces beside a blank print as part of a form; the same
        // bytes inside words, one in four, are no text.
        SectorCase{"Cp437FramePiecesBesideBlanks", repeated("a \xC4" "b"), true},
        SectorCase{"Cp437FramePiecesInsideWords", repeated("a\xC4" "b "), false},
        SectorCase{"BoldOnOffOncePerLine", repeated("The \x02total\x02 is due by Friday, please.\r\n"), true},
        SectorCase{"Utf8CharacterBegunInTheSectorBefore", repeated("\x9F\x98\x80 and so on, said Jos\xC3\xA9.\n"),
                   true},
        SectorCase{"BitSevenOnTheLastLetterOfEachWord", repeated("Dea\xF2 Si\xF2 I writ\xE5 abou\xF4 th\xE5 bil\xEC\x8D\n"),
                   true},
        // The last 64 bytes of a photo, then the slack: no NUL, no DEL and
        // few controls, but bit 7 on every other byte.
        SectorCase{"PhotoTailThenPadding",
                   padded("\xB1\xBB\x5F\x3F\xB3\xE1\x6E\x8A\x8C\xC0\x3A\x76\xE1\x06\x9F\xAB\x8E\x8E\x83\xA4\x8F\x46"
                          "\xA8\x31\xE7\x41\xE1\x75\x98\x50\x49\x71\x7C\x20\x42\x84\x64\xA1\xBA\x4B\x14\x0C\x37\xE4"
                          "\x6D\x06\xA3\xB8\x81\x99\x71\x39\x83\x6A\xC9\xE3\xCE\x39\xAC\xAD\x48\xC3\xCA\xA0"),
                   false},
        SectorCase{"NulInsideText", repeated(line).replace(100, 1, 1, '\0'), false},
        SectorCase{"NulsBeforeText", std::string(64, '\0') + repeated(line, sector_bytes - 64), false},
        SectorCase{"DeleteInsideText", repeated(line).replace(100, 1, 1, '\x7F'), false},
        // Most of a photo stick: compressed data without a NUL (no byte 255
        // to stuff one after), a DEL only near the sector's end.
        SectorCase{"PhotoDataWithoutNulDeleteNearTheEnd", photo_data_without_nul(), false},
        // A photo's first bytes, then text: the sector is judged on all of it.
        SectorCase{"TextAfterBytesThatBeginAPhoto", "\xFF\xD8\xFF\xE0" + repeated(line, sector_bytes - 4), true},
        SectorCase{"Byte255AsTheOddBlank", repeated(line).replace(100, 1, 1, '\xFF'), true},
        SectorCase{"TableOfNegativeNumbers", repeated("\x8FMV\xFF\x94/d\xFF"), false},
        SectorCase{"AControlByteInEveryEight", repeated("ABC\x01" "DEF\x02"), false},
        SectorCase{"NulsOnly", std::string(sector_bytes, '\0'), false},
        SectorCase{"NoBytes", "", false}));

// ---- Where a file's last sector ends.

struct PaddingCase {
  const char* name;
  std::string sector;
  // Empty when there is no padding to tell from data: a sector full to its last byte, NULs among
  // the data too, nothing but NULs, or no bytes at all.
  std::optional<std::size_t> real_bytes;
};

void PrintTo(const PaddingCase& c, std::ostream* os) { *os << c.name; }

class Slack : public ::testing::TestWithParam<PaddingCase> {};

// An empty optional is not equal to 0, so an answer of 0 for a sector of NULs fails.
TEST_P(Slack, GivesTheBytesBeforeIt) { EXPECT_EQ(bytes_before_padding(GetParam().sector), GetParam().real_bytes); }

// Strings with a NUL inside are built with an explicit length, since the constructor from a plain
// literal would stop at the first NUL and the case would test something else.
INSTANTIATE_TEST_SUITE_P(
    Cases, Slack,
    ::testing::Values(PaddingCase{"TextThenNuls", padded("abc\r\n"), 5},
                      PaddingCase{"OneNulAtTheEnd", repeated(line, 511) + '\0', 511},
                      PaddingCase{"ShortSectorThenNuls", std::string("xyz\0\0", 5), 3},
                      PaddingCase{"EndOfFileMarkIsARealByte", padded("abc\x1A"), 4},
                      PaddingCase{"FullSectorOfText", repeated(line), std::nullopt},
                      PaddingCase{"NulsInsideAsWellAsAtTheEnd", padded(std::string("ab\0cd", 5)), std::nullopt},
                      PaddingCase{"NulsOnly", std::string(sector_bytes, '\0'), std::nullopt},
                      PaddingCase{"NoBytes", "", std::nullopt}));

// ---- Corpora of real files.

enum class Side { text, binary };

// What a text-only read must write for a corpus's text sectors that hold
// bytes with bit 7 set.
enum class Bit7 { as_read, cleared };

struct Corpus {
  // Also the test's name in the `Corpora` suite below, so it must be unique there and made of
  // letters and digits.
  const char* name;
  Side side;
  // Called inside the test body, so files are read and commands run only for the corpora that are
  // actually tested.
  std::function<std::vector<std::string>()> sectors;
  const char* missing;  // why a machine might have none of them
  // The lowest share accepted, from 0 to 1, for both measures in the test: each sector alone, and
  // the sectors in order. At 0.99, 20 of the 2000 random sectors may be wrong, but not 21.
  double least_right = 0.99;
  // Looked at only for text corpora; a binary sector is right when it is skipped, whatever this
  // says.
  Bit7 bit7 = Bit7::as_read;
};

void PrintTo(const Corpus& c, std::ostream* os) { *os << c.name; }

// Each content is split by itself, so a file starts in a new sector and does not run on from the
// tail of the file before it.
std::vector<std::string> sectors_of(const std::vector<std::string>& contents) {
  std::vector<std::string> all;
  for (const std::string& content : contents) {
    std::vector<std::string> s = disk_sectors(content);
    all.insert(all.end(), s.begin(), s.end());
  }
  return all;
}

std::vector<std::string> text_files() {
  std::vector<std::string> files = testing::licence_texts();
  for (auto more : {testing::copyright_texts(), testing::manual_page_texts(60)}) files.insert(files.end(), more.begin(), more.end());
  return files;
}

// Each file gives one sector here, so short, padded tails are not outnumbered by the full sectors
// before them. The corpus asks for all of them to be right.
std::vector<std::string> last_sectors_of_text_files() {
  std::vector<std::string> last;
  for (const std::string& file : text_files()) {
    const std::vector<std::string> s = disk_sectors(file);
    // back() on an empty vector is undefined, so a file that gives no sectors is passed over.
    if (!s.empty()) last.push_back(s.back());
  }
  return last;
}


// Copyright files with letters beyond ASCII, written in another encoding
// by glibc's iconv (characters it lacks spelt out in ASCII): code page 437,
// or the Latin-1 of Unix and Windows text, whose accented letters stand
// at words' ends as bit-7 letters do.
std::vector<std::string> sectors_in_encoding(const char* encoding) {
  std::vector<std::string> sectors;
  for (const std::string& path : testing::files_matching("/usr/share/doc/*/copyright")) {
    // A file of plain ASCII would come out of iconv with no letter to test, so the command is not
    // run for it.
    if (!has_high_byte(testing::file_bytes(path))) continue;
    const std::string text =
        testing::command_output(std::string("iconv -f UTF-8 -t ") + encoding + "//TRANSLIT < '" + path + "'");
    // Checked again after the conversion, sector by sector: a file with one accented name has many
    // sectors of plain ASCII, which would raise the share without testing the encoding.
    for (std::string& s : disk_sectors(text))
      if (has_high_byte(s)) sectors.push_back(std::move(s));
  }
  return sectors;
}

std::vector<std::string> cp437_letter_sectors() { return sectors_in_encoding("CP437"); }
// Here é is the single byte 0xE9, and clearing bit 7 would turn it into 0x69, "i". That is why
// this corpus wants its sectors written as read.
std::vector<std::string> latin1_letter_sectors() { return sectors_in_encoding("ISO-8859-1"); }

// Copyright files whose sectors hold letters beyond ASCII, as they are: UTF-8.
std::vector<std::string> utf8_letter_sectors() {
  std::vector<std::string> sectors;
  for (const std::string& text : testing::copyright_texts())
    for (std::string& s : disk_sectors(text))
      if (has_high_byte(s)) sectors.push_back(std::move(s));
  return sectors;
}

// The licence texts as forms drawn in code page 437: every twenty lines
// in a double frame, with a single rule under the first.
std::vector<std::string> box_drawn_sectors() {
  const std::size_t width = 74;
  // The fill is two longer than the text for the blanks on either side of it. A rule and a line of
  // text are both 1 + 76 + 1 = 78 columns, and 80 bytes with the line end.
  auto rule = [&](char left, char fill, char right) { return left + std::string(width + 2, fill) + right + "\r\n"; };
  std::vector<std::string> forms;
  for (const std::string& licence : testing::licence_texts()) {
    std::string form;
    std::size_t in_box = 0;
    for (std::string l : lines_of(licence)) {
      // Such a line is UTF-8, and would mix a second encoding into a form meant to be code page
      // 437.
      if (has_high_byte(l)) continue;
      if (in_box == 0) form += rule('\xC9', '\xCD', '\xBB');
      // Cuts long lines as well as filling short ones, so the right side of the frame stays in
      // column 78.
      l.resize(width, ' ');
      form += "\xBA " + l + " \xBA\r\n";
      // `in_box` is still 0 here, as it is counted up only below, so the single rule follows the
      // first line of each box.
      if (in_box == 0) form += rule('\xC7', '\xC4', '\xB6');
      if (++in_box == 20) {
        form += rule('\xC8', '\xCD', '\xBC');
        in_box = 0;
      }
    }
    forms.push_back(form);
  }
  return sectors_of(forms);
}

std::vector<std::string> word_processor_sectors(bool bit_7_cleared,
                                                std::vector<std::string> (*texts)() = testing::licence_texts) {
  std::vector<std::string> documents;
  for (const std::string& text : texts()) {
    if (has_high_byte(text)) continue;
    std::string doc = word_processor_form(text);
    if (bit_7_cleared)
      for (char& c : doc) c = static_cast<char>(c & 0x7F);
    documents.push_back(doc);
  }
  return sectors_of(documents);
}

std::vector<std::string> executable_sectors() {
  std::vector<std::string> programs;
  // Scripts in /usr/bin are text, and would count as mistakes in a binary corpus; the ELF
  // signature keeps them out.
  for (const std::string& path : testing::files_matching("/usr/bin/*", 15))
    if (testing::starts_with(path, "\x7F" "ELF")) programs.push_back(testing::file_bytes(path, 1 << 20));
  return sectors_of(programs);
}

// The files are read as they are, not unpacked, since the compressed bytes are what is tested.
std::vector<std::string> gzip_sectors() {
  std::vector<std::string> files;
  for (const std::string& path : testing::files_matching("/usr/share/doc/*/changelog*.gz", 3))
    files.push_back(testing::file_bytes(path));
  return sectors_of(files);
}

std::vector<std::string> xz_sectors() {
  // Each program is compressed by itself, so the headers and ends of many .xz files are among the
  // sectors, not only the dense data between them.
  std::vector<std::string> files;
  // The first megabyte of each, at xz's fastest level: its output is as
  // dense at every level, and -6 over 100 MB took most of a minute.
  for (const std::string& path : testing::files_matching("/usr/bin/*", 40))
    files.push_back(testing::command_output("head -c 1048576 '" + path + "' | xz -0 -c"));
  return sectors_of(files);
}

std::vector<std::string> png_sectors() {
  std::vector<std::string> paths;
  namespace fs = std::filesystem;
  // Errors are reported here instead of thrown. One ends the walk with the paths found so far, and
  // a missing /usr/share gives an empty list.
  std::error_code error;
  for (fs::recursive_directory_iterator it("/usr/share", fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error))
    if (it->path().extension() == ".png" && it->is_regular_file(error)) paths.push_back(it->path().string());
  // A directory is walked in no fixed order; sorting makes the step below pick the same files on
  // each run over the same tree.
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> images;
  // Takes at most 300 images, spread over the whole list: 3000 paths give a step of 11 and 273
  // images. The added 1 keeps the step from being 0 when there are fewer than 300.
  const std::size_t step = paths.size() / 300 + 1;
  for (std::size_t i = 0; i < paths.size(); i += step)
    if (testing::starts_with(paths[i], "\x89PNG")) images.push_back(testing::file_bytes(paths[i]));
  return sectors_of(images);
}

// Floppies of every size, nearly full of files of many sizes, a few of
// them deleted as DOS deletes (first byte of the entry 229).
std::vector<std::string> fixture_floppies() {
  using fixtures::FloppySize;
  std::vector<std::string> images;
  for (FloppySize size : {FloppySize::kb360, FloppySize::kb720, FloppySize::mb1_2, FloppySize::mb1_44}) {
    std::vector<fixtures::FixtureFile> files;
    std::size_t bytes = 0;
    // The limit is checked before a file is added, so the last one can pass it by up to 24,023
    // counted bytes. On the 360 KB disk the count ends at 331,223 at most, under its 368,640
    // bytes.
    const std::size_t room = (size == FloppySize::kb360 ? 300 : size == FloppySize::kb720 ? 650 : 1100) * 1024;
    for (int i = 1; i <= 100 && bytes < room; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "FILE%03d.%s", i, i % 3 == 0 ? "DOC" : "TXT");
      // Scatters the sizes over 1 to 23,000 and gives no empty file: file 1 has 978 bytes, and
      // file 24, where the product first passes 23,000, has 449.
      const std::size_t n = static_cast<std::size_t>(i * 977 % 23000 + 1);
      // The contents do not matter, as region_sectors cuts only the tables and the root directory
      // out of these images.
      files.push_back({name, std::string(n, 'x')});
      bytes += n + 1024;
    }
    std::string image = fixtures::build_floppy(size, files);
    images.push_back(image);
  }
  return images;
}

struct Region {
  std::size_t first_sector;
  std::size_t sectors;
};

// Low byte first, as the boot sector stores its numbers: D0 02 is 0x02D0, 720. Without the casts a
// signed char of 0x80 or more would widen to a negative number and spoil the result.
unsigned field16(const std::string& image, std::size_t at) {
  return static_cast<unsigned char>(image[at]) | static_cast<unsigned char>(image[at + 1]) << 8;
}

// Where the allocation tables and the root directory are, from the boot
// sector's own fields.
Region fat_region(const std::string& image) {
  // The tables follow the reserved sectors; their length is the number of copies times the sectors
  // in each. A usual 1.44 MB floppy has 1 reserved sector and 2 copies of 9, so they fill sectors
  // 1 to 18.
  return {field16(image, 0x0E), static_cast<std::size_t>(image[0x10]) * field16(image, 0x16)};
}

Region root_region(const std::string& image) {
  const Region fats = fat_region(image);
  // The root directory begins right after the last table, with 32 bytes to an entry. On the same
  // floppy 224 entries take 7168 bytes, 14 sectors from sector 19.
  return {fats.first_sector + fats.sectors, field16(image, 0x11) * 32 / sector_bytes};
}

std::vector<std::string> region_sectors(Region (*where)(const std::string&), bool delete_some) {
  std::vector<std::string> sectors;
  // A copy of each image, as the loop below writes into it.
  for (std::string image : fixture_floppies()) {
    const Region r = where(image);
    // Marks every seventh directory entry in use as deleted: 0, 7, 14 and so on. An entry that
    // begins with 0 was not used and stays so, because that 0 also tells DOS where the directory
    // ends. Meant for the root directory only; in an allocation table the same writes would change
    // cluster numbers.
    if (delete_some)
      for (std::size_t entry = 0; entry * 32 < r.sectors * sector_bytes; entry += 7)
        if (image[r.first_sector * sector_bytes + entry * 32] != '\0')
          image[r.first_sector * sector_bytes + entry * 32] = '\xE5';
    const std::vector<std::string> s =
        disk_sectors(image.substr(r.first_sector * sector_bytes, r.sectors * sector_bytes));
    sectors.insert(sectors.end(), s.begin(), s.end());
  }
  return sectors;
}

std::vector<std::string> random_sectors() {
  // The seed is fixed and the C++ standard defines this generator's output, so the same 2000
  // sectors are tested on every machine. Taking the low 8 bits directly avoids the distribution
  // classes, whose results differ between libraries.
  std::mt19937 random(5120);
  std::vector<std::string> sectors(2000, std::string(sector_bytes, '\0'));
  for (std::string& s : sectors)
    for (char& c : s) c = static_cast<char>(random() & 0xFF);
  return sectors;
}

class RealFiles : public ::testing::TestWithParam<Corpus> {};

// `all` must not be 0, or the share is not a number; the test returns before this for an empty
// corpus.
double share_of(std::size_t right, std::size_t all) {
  return static_cast<double>(right) / static_cast<double>(all);
}

// Each sector alone, by the text test itself; then the decision of a
// text-only read over the sectors in order, as one run of a disk: a text
// sector is right when it is kept and written with bit 7 as the corpus
// wants it, a binary one when it is skipped.
TEST_P(RealFiles, AreToldApart) {
  const Corpus& c = GetParam();
  const std::vector<std::string> sectors = c.sectors();
  if (sectors.empty()) return testing::skip_or_fail(c.missing);
  const bool text = c.side == Side::text;
  std::size_t right = 0, written_right = 0;
  // Carries what earlier sectors showed into the verdict on the next, so it is made anew for each
  // corpus and given the sectors in order, numbered from 0 without gaps.
  TextReading reading;
  for (std::uint64_t n = 0; n < sectors.size(); ++n) {
    right += looks_like_text(sectors[n]) == text;
    const TextAction action = judge_text_sector(reading, n, sectors[n]).action;
    const bool cleared = action == TextAction::keep_bit7_cleared;
    // Asked sector by sector: in a word processor corpus a sector that happens to have no high
    // byte must be kept as it is, not reported as cleared.
    const bool wanted = c.bit7 == Bit7::cleared && has_high_byte(sectors[n]);
    // The && binds tighter than the ?:, so a text sector needs both a keeping action and the right
    // treatment of bit 7. Cp437 text kept with bit 7 cleared counts as wrong, although it was
    // recognised as text.
    written_right += text ? action != TextAction::not_text && cleared == wanted : action == TextAction::not_text;
  }
  const double share = share_of(right, sectors.size()), written = share_of(written_right, sectors.size());
  // Printed when the test passes too, so that a share slipping towards its limit can be seen
  // before it fails.
  std::printf("%-30s %7zu sectors, %6.2f%% right (%s), %6.2f%% written right in disk order\n", c.name,
              sectors.size(), share * 100, text ? "taken for text" : "taken for binary", written * 100);
  RecordProperty("right_percent", std::to_string(share * 100));
  RecordProperty("written_right_percent", std::to_string(written * 100));
  // EXPECT rather than ASSERT, so that a failure of the first share does not hide the second.
  EXPECT_GE(share, c.least_right) << right << " of " << sectors.size() << " right";
  EXPECT_GE(written, c.least_right) << written_right << " of " << sectors.size() << " written right";
}

INSTANTIATE_TEST_SUITE_P(
    Corpora, RealFiles,
    ::testing::Values(
        Corpus{"LicenceTexts", Side::text, [] { return sectors_of(testing::licence_texts()); },
               "no licence texts in /usr/share/common-licenses"},
        Corpus{"CopyrightFiles", Side::text, [] { return sectors_of(testing::copyright_texts()); },
               "no copyright files in /usr/share/doc"},
        Corpus{"ManualPages", Side::text, [] { return sectors_of(testing::manual_page_texts(60)); },
               "no manual pages in /usr/share/man/man1"},
        Corpus{"LastSectorsOfTextFiles", Side::text, last_sectors_of_text_files, "no text files", 1.0},
        Corpus{"Cp437Letters", Side::text, cp437_letter_sectors, "no copyright file that iconv writes in CP437"},
        Corpus{"Cp437BoxDrawnForms", Side::text, box_drawn_sectors, "no licence texts"},
        Corpus{"WordProcessorBit7Letters", Side::text, [] { return word_processor_sectors(false); },
               "no licence texts", 0.99, Bit7::cleared},
        // Copyright files are dense with paths and addresses, whose last
        // letters stand beside a dot or a slash: "fdopen.c", "*.h".
        Corpus{"WordProcessorPaths", Side::text, [] { return word_processor_sectors(false, testing::copyright_texts); },
               "no copyright files in /usr/share/doc", 0.99, Bit7::cleared},
        Corpus{"Utf8Letters", Side::text, utf8_letter_sectors, "no copyright file with letters beyond ASCII"},
        Corpus{"Latin1Letters", Side::text, latin1_letter_sectors,
               "no copyright file that iconv writes in Latin-1"},
        Corpus{"WordProcessorTranslated", Side::text, [] { return word_processor_sectors(true); },
               "no licence texts"},
        Corpus{"Executables", Side::binary, executable_sectors, "no ELF programs in /usr/bin"},
        Corpus{"GzipFiles", Side::binary, gzip_sectors, "no gzip files in /usr/share/doc"},
        Corpus{"XzFiles", Side::binary, xz_sectors, "xz is not installed (Debian: xz-utils)"},
        Corpus{"PngImages", Side::binary, png_sectors, "no PNG images under /usr/share"},
        Corpus{"FatTables", Side::binary, [] { return region_sectors(fat_region, false); }, "no floppy"},
        Corpus{"DirectorySectors", Side::binary, [] { return region_sectors(root_region, true); }, "no floppy"},
        Corpus{"RandomBytes", Side::binary, random_sectors, "no random bytes"}),
    [](const ::testing::TestParamInfo<Corpus>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torvek
