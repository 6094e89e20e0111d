// The decision a text-only read makes for each sector, in disk order: what
// it keeps as it is, what it writes with bit 7 cleared, the junk that only
// looks like text, and the text inside NTFS file records.
#include "dump/text_verdict.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/dump/ntfs_fixture.h"
#include "tests/dump/text_corpus.h"

namespace torvek {
namespace {

using namespace std::string_literals;

constexpr std::size_t sector_bytes = 512;

std::string repeated(const std::string& unit) {
  std::string s;
  while (s.size() < sector_bytes) s += unit;
  s.resize(sector_bytes);
  return s;
}

std::string padded(std::string bytes) {
  bytes.resize(sector_bytes, '\0');
  return bytes;
}

// What a read writes for each sector: "-" for one skipped as no text.
struct Judged {
  std::vector<std::string> written;
  std::vector<bool> starts, ends;
};

Judged judge_all(const std::vector<std::string>& sectors) {
  TextReading reading;
  Judged j;
  for (std::uint64_t n = 0; n < sectors.size(); ++n) {
    const TextVerdict v = judge_text_sector(reading, n, sectors[n]);
    switch (v.action) {
      case TextAction::not_text: j.written.push_back("-"); break;
      case TextAction::keep: j.written.push_back(sectors[n]); break;
      case TextAction::keep_bit7_cleared: j.written.push_back(testing::bit7_cleared(sectors[n])); break;
      case TextAction::keep_bytes: j.written.emplace_back(v.bytes); break;
    }
    j.starts.push_back(v.starts_document);
    j.ends.push_back(v.ends_document);
  }
  return j;
}

const std::string letter = repeated("Dear Sir, I write about the invoice of the 3rd of May.\r\n");
const std::string bit7 = repeated("Dea\xF2 Si\xF2 I writ\xE5 abou\xF4 th\xE5 bil\xEC\x8D\n");
// Names and paths in word-processor text: a mark on a word of one letter
// after a dot, on one before a colon. The same words after an underscore
// or an equals sign, before a semicolon, are no word's end.
const std::string bit7_paths = repeated("Se\xE5 fdopen.\xE3, hash.\xE8 and C\xC3:/ma\xEE\x8D\n");
const std::string bit7_after_other_signs = repeated("Se\xE5 fdopen_\xE3, hash=\xE8 and C\xC3;/ma\xEE\x8D\n");
const std::string utf8 = repeated("Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln, se\xC3\xB1or Jos\xC3\xA9 \xE2\x9C\x93\n");
const std::string japanese = repeated("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE6\x9B\xB8\xE3\x81\xA7"
                                      "\xE3\x81\x99\xE3\x80\x82\n");
const std::string cp437 = repeated("Gr\x81\xE1" "e aus K\x94ln, se\xA4or Jos\x82.\r\n");
const std::string box = repeated("\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xBB\r\n\xBA Name \xBA\r\n\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xBC\r\n");
// Photo data: a stretch of 0xFF with a byte here and there, and a run of
// one repeated three-byte unit (valid UTF-8, a CJK letter, as it happens).
const std::string ff_run = [] {
  std::string s(sector_bytes, '\xFF');
  for (std::size_t i = 37; i < s.size(); i += 61) s[i] = static_cast<char>(0x10 + i % 50);
  return s;
}();
const std::string ff_run_with_a_blank = [] {
  std::string s = ff_run;
  s[200] = ' ';
  return s;
}();
const std::string triples = repeated("\xE9\xB4\xAD");
const std::string png_end = padded("B`\x82");
const std::string random_bytes = [] {
  std::string s(sector_bytes, '\0');
  unsigned x = 12345;
  for (char& c : s) c = static_cast<char>((x = x * 1103515245 + 12345) >> 16 | 1);
  return s;
}();

struct VerdictCase {
  const char* name;
  std::vector<std::string> sectors;
  std::vector<std::string> written;
};

void PrintTo(const VerdictCase& c, std::ostream* os) { *os << c.name; }

class Verdict : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(Verdict, WritesWhatTheReaderWants) { EXPECT_EQ(judge_all(GetParam().sectors).written, GetParam().written); }

INSTANTIATE_TEST_SUITE_P(
    Cases, Verdict,
    ::testing::Values(
        VerdictCase{"PlainText", {letter}, {letter}},
        VerdictCase{"WordProcessorTextLosesBit7", {bit7}, {testing::bit7_cleared(bit7)}},
        VerdictCase{"WordProcessorPathsLoseBit7", {bit7_paths}, {testing::bit7_cleared(bit7_paths)}},
        VerdictCase{"BitSevenAfterOtherSignsStays", {bit7_after_other_signs}, {bit7_after_other_signs}},
        VerdictCase{"Utf8StaysAsItIs", {utf8}, {utf8}},
        VerdictCase{"JapaneseStaysAsItIs", {japanese}, {japanese}},
        VerdictCase{"Cp437LettersStayAsTheyAre", {cp437}, {cp437}},
        VerdictCase{"Cp437BoxDrawingStaysAsItIs", {box}, {box}},
        VerdictCase{"EachSectorDecidedAlone", {utf8, bit7, cp437, bit7}, {utf8, testing::bit7_cleared(bit7), cp437, testing::bit7_cleared(bit7)}},
        VerdictCase{"RunOfFFIsNoText", {ff_run}, {"-"}},
        VerdictCase{"RunOfFFWithABlankIsNoText", {ff_run_with_a_blank}, {"-"}},
        VerdictCase{"RepeatedTriplesAreNoText", {triples}, {"-"}},
        VerdictCase{"PngEndAfterPhotoDataIsNoText", {random_bytes, png_end}, {"-", "-"}},
        VerdictCase{"PngEndAtTheStartIsNoText", {png_end}, {"-"}},
        // The same few bytes end a document when they follow its text.
        VerdictCase{"ShortTailAfterTextIsKept", {letter, png_end}, {letter, png_end}},
        VerdictCase{"LastWordsWithoutALineEndAfterText", {letter, padded("J.Smith")}, {letter, padded("J.Smith")}},
        VerdictCase{"ASmallDocumentOfItsOwn", {random_bytes, padded("Call Bob at 5.\r\n")}, {"-", padded("Call Bob at 5.\r\n")}},
        VerdictCase{"AWordAloneAfterBinaryIsNoText", {random_bytes, padded("IEND")}, {"-", "-"}}),
    [](const ::testing::TestParamInfo<VerdictCase>& info) { return std::string(info.param.name); });

// ---- NTFS file records.

std::string sector_of(const std::string& record, std::size_t n) { return record.substr(n * sector_bytes, sector_bytes); }

std::string text_of(std::size_t size) {
  std::string s;
  for (int i = 0; s.size() < size; ++i) s += "Line " + std::to_string(i) + " of a small note.\n";
  s.resize(size);
  return s;
}

TEST(NtfsRecord, ResidentTextInTheFirstSectorIsADocumentOfItsOwn) {
  const std::string data = "Buy milk.\nCall the garage.\n";
  const std::string record = testing::ntfs_record({.data = data});
  const Judged j = judge_all({letter, sector_of(record, 0), sector_of(record, 1), letter});
  EXPECT_EQ(j.written, (std::vector<std::string>{letter, data, "-", letter}));
  EXPECT_TRUE(j.starts[1]);
  EXPECT_TRUE(j.ends[1]);
}

TEST(NtfsRecord, TextAcrossTheSectorBoundaryComesBackWithItsFixedUpBytes) {
  // The data's bytes 333 and 334 are the record's bytes 510 and 511, which
  // the disk holds as the check value.
  const std::string data = text_of(600);
  const std::string record = testing::ntfs_record({.data = data});
  ASSERT_EQ(record.substr(510, 2), "\x07\x00"s);
  const Judged j = judge_all({sector_of(record, 0), sector_of(record, 1)});
  ASSERT_EQ(j.written.size(), 2u);
  EXPECT_EQ(j.written[0] + j.written[1], data);
  EXPECT_TRUE(j.starts[0]);
  EXPECT_FALSE(j.ends[0]);
  EXPECT_TRUE(j.ends[1]);
}

// Each sector's own last two bytes come back at its end, not another's:
// a 4 KiB record whose data runs across seven sector ends, each holding
// other bytes.
TEST(NtfsRecord, EachSectorGetsItsOwnFixedUpBytesBack) {
  std::string data;
  for (int i = 0; data.size() < 3500; ++i) data += "Entry " + std::to_string(i * 7919 % 1000) + " of the ledger.\n";
  data.resize(3500);
  const std::string record = testing::ntfs_record({.data = data, .record_bytes = 4096});
  const std::size_t data_at = record.find(data.substr(0, 100));
  ASSERT_LT(data_at, 512u);
  std::vector<std::string> sectors;
  std::set<std::string> ends;
  for (std::size_t n = 0; n < 8; ++n) {
    sectors.push_back(sector_of(record, n));
    ASSERT_EQ(sectors.back().substr(510, 2), "\x07\x00"s) << n;
    // The fixture is what it says: the data covers the ends of the first
    // seven, whose real bytes differ.
    if (n < 7) ends.insert(data.substr(n * sector_bytes + 510 - data_at, 2));
  }
  ASSERT_GE(ends.size(), 5u);
  const Judged j = judge_all(sectors);
  std::string written;
  for (const std::string& piece : j.written) written += piece;
  EXPECT_EQ(written, data);
  EXPECT_TRUE(j.ends[7]);
}

TEST(NtfsRecord, WordProcessorTextInARecordLosesBit7) {
  const std::string data = testing::word_processor_form(text_of(500));
  const std::string record = testing::ntfs_record({.data = data});
  const Judged j = judge_all({sector_of(record, 0), sector_of(record, 1)});
  EXPECT_EQ(j.written[0] + j.written[1], testing::bit7_cleared(data));
}

TEST(NtfsRecord, ATornSecondSectorEndsTheDataWithTheFirst) {
  const std::string data = text_of(600);
  std::string record = testing::ntfs_record({.data = data});
  record[1022] = 'x';  // written later than the record's first sector
  const Judged j = judge_all({sector_of(record, 0), sector_of(record, 1)});
  EXPECT_EQ(j.written[0], data.substr(0, j.written[0].size()));
  EXPECT_EQ(j.written[1], "-");
}

TEST(NtfsRecord, ASecondSectorThatWasNotReadNextIsNotTakenForOne) {
  const std::string data = text_of(600);
  const std::string record = testing::ntfs_record({.data = data});
  TextReading reading;
  EXPECT_EQ(judge_text_sector(reading, 10, sector_of(record, 0)).action, TextAction::keep_bytes);
  // Sector 11 was unreadable: sector 12 is judged for what it is.
  EXPECT_EQ(judge_text_sector(reading, 12, letter).action, TextAction::keep);
}

struct RecordCase {
  const char* name;
  testing::NtfsRecordPlan plan;
};

void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class NtfsRecordWithoutText : public ::testing::TestWithParam<RecordCase> {};

TEST_P(NtfsRecordWithoutText, IsNoText) {
  const std::string record = testing::ntfs_record(GetParam().plan);
  EXPECT_EQ(judge_all({sector_of(record, 0), sector_of(record, 1)}).written, (std::vector<std::string>{"-", "-"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NtfsRecordWithoutText,
    ::testing::Values(RecordCase{"BinaryData", {.data = std::string("\x01\x02\x00\x00\x7F\xFE", 6) + random_bytes.substr(0, 90)}},
                      RecordCase{"NonResidentData", {.data = "", .resident = false}},
                      RecordCase{"EmptyData", {.data = ""}},
                      RecordCase{"DataHeaderInTheSecondSector", {.data = "late text\n", .padding = 400}}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

TEST(NtfsRecord, DataThatBeginsInTheSecondSectorIsLeftAlone) {
  std::string record = testing::ntfs_record({.data = "Buy milk.\n"});
  // The data attribute, after the 0x60 bytes of standard information at
  // 0x38: its length and its value's offset moved past the first sector.
  record[0x98 + 0x04] = '\x20', record[0x98 + 0x05] = '\x03';
  record[0x98 + 0x14] = '\x00', record[0x98 + 0x15] = '\x03';
  EXPECT_EQ(judge_all({sector_of(record, 0), sector_of(record, 1)}).written, (std::vector<std::string>{"-", "-"}));
}

// Record headers whose fields are random, each one checked by its check
// value so that it is taken for a record: whatever the offsets and lengths
// say, no byte outside the sector is read (the sanitizer build would see
// it) and no verdict holds more than a sector.
TEST(NtfsRecord, RandomHeadersAreReadWithinTheSector) {
  std::mt19937 random(23);
  TextReading reading;
  std::size_t kept = 0;
  for (std::uint64_t n = 0; n < 20000; ++n) {
    std::string s(sector_bytes, '\0');
    for (char& c : s) c = static_cast<char>(random() % 4 == 0 ? random() & 0xFF : random() % 2 ? 'a' : '\0');
    s.replace(0, 4, "FILE");
    s[0x04] = 0x30, s[0x05] = 0, s[0x06] = static_cast<char>(random() % 10), s[0x07] = 0;
    s[0x30] = 7, s[0x31] = 0, s[510] = 7, s[511] = 0;
    // A data attribute first, resident and unnamed, its length, value
    // length and value offset random.
    s[0x14] = 0x38, s[0x15] = 0;
    s.replace(0x38, 4, std::string("\x80\0\0\0", 4));
    const unsigned length = random() % 0x500 / 8 * 8, value = random() % 0x600, offset = random() % 0x500;
    s[0x3C] = static_cast<char>(length & 0xFF), s[0x3D] = static_cast<char>(length >> 8);
    s[0x40] = s[0x41] = 0;
    s[0x48] = static_cast<char>(value & 0xFF), s[0x49] = static_cast<char>(value >> 8), s[0x4A] = s[0x4B] = 0;
    s[0x4C] = static_cast<char>(offset & 0xFF), s[0x4D] = static_cast<char>(offset >> 8);
    const TextVerdict v = judge_text_sector(reading, n, s);
    EXPECT_LE(v.bytes.size(), sector_bytes);
    kept += v.action == TextAction::keep_bytes;
  }
  EXPECT_GT(kept, 0u) << "no header led to data";
}

TEST(NtfsRecord, ARecordWhoseFirstSectorDoesNotEndInTheCheckValueIsNoRecord) {
  std::string record = testing::ntfs_record({.data = "Buy milk.\n"});
  record[510] = 'x';
  EXPECT_EQ(judge_all({sector_of(record, 0)}).written, std::vector<std::string>{"-"});
}

}  // namespace
}  // namespace torvek
