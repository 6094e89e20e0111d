// torvek dump with --text and --split: the options as the command line
// takes them, and a read of a floppy whose one document lies in two
// pieces, with its map: every document in a file of its own, the pieces
// named by their sectors, the photos' sectors mapped as no text.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "app/command_line.h"
#include "app/dump_command.h"
#include "tests/app/report_check.h"
#include "tests/dump/document_disks.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"

namespace torvek {
namespace {

namespace fs = std::filesystem;
using testing::DiskStep;
using testing::StoredFile;

// Checks dump's document options twice: first as parsed fields, then by a real read of a damaged
// floppy image. The read builds a disk with a known layout, wipes its tables and directory, runs
// the dump command in this process, and compares the files and the map with where the contents
// really lie in the image. Those true positions come from searching the image for the stored
// contents, so the expected sector numbers are not fixed in the test.
struct OptionsCase {
  const char* name;
  std::vector<std::string> args;
  bool text_only, split;
  std::string error;
};

void PrintTo(const OptionsCase& c, std::ostream* os) { *os << c.name; }

class DumpDocumentOptions : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(DumpDocumentOptions, AreTakenAnywhereBesideTheNames) {
  const OptionsCase& c = GetParam();
  const CommandLine line = parse_command_line(c.args, "/work");
  EXPECT_EQ(line.error, c.error);
  // A refused line fills in no dump that could be compared, so the flags in such a row are
  // fillers.
  if (!c.error.empty()) return;
  ASSERT_EQ(line.action, Action::dump);
  EXPECT_EQ(line.dump.read.text_only, c.text_only);
  EXPECT_EQ(line.dump.read.split, c.split);
  EXPECT_EQ(line.dump.source, "disk.img");
  EXPECT_EQ(line.dump.directory, "out");
}

INSTANTIATE_TEST_SUITE_P(
    Lines, DumpDocumentOptions,
    ::testing::Values(OptionsCase{"Neither", {"dump", "disk.img", "out"}, false, false, ""},
                      OptionsCase{"Both", {"dump", "--text", "--split", "disk.img", "out"}, true, true, ""},
                      OptionsCase{"BetweenTheNames", {"dump", "disk.img", "--split", "out"}, false, true, ""},
                      OptionsCase{"AfterTheNames", {"dump", "disk.img", "out", "--text"}, true, false, ""},
                      OptionsCase{"TheyTakeNoValue", {"dump", "--text=yes", "disk.img", "out"}, false, false,
                                  "option --text takes no value: '--text=yes'"}),
    [](const ::testing::TestParamInfo<OptionsCase>& info) { return std::string(info.param.name); });

// Collects the numbered files from 1 up to the first number that is missing, so file n is at index
// n - 1. The result is empty when there is no first file.
std::vector<std::string> output_files(const std::string& dir) {
  std::vector<std::string> files;
  for (int n = 1; fs::exists(dir + "/TORVEK" + std::to_string(n) + ".DAT"); ++n)
    files.push_back(fixtures::read_file(dir + "/TORVEK" + std::to_string(n) + ".DAT"));
  return files;
}

// Both ends must match, so a run that the map cut in two or joined to its neighbour is not found
// and gives null. The pointer refers into r and is good only while r's lines stay unchanged.
const testing::ReportLine* line_of(const testing::ParsedReport& r, std::uint64_t first, std::uint64_t last) {
  const auto found = std::find_if(r.lines.begin(), r.lines.end(),
                                  [&](const testing::ReportLine& l) { return l.first == first && l.last == last; });
  return found == r.lines.end() ? nullptr : &*found;
}

TEST(DocumentDumpForm, TheMapNamesThePiecesOfADocumentAndWhatWasNoText) {
  testing::TempDir dir;
  const std::vector<std::string> docs = testing::real_documents(3, 2000, 40000);
  // The three documents are indexed below, so the test cannot go on with fewer.
  ASSERT_EQ(docs.size(), 3u);
  const StoredFile first{"FIRST.TXT", docs[0], true}, second{"SECOND.TXT", docs[1], true},
      pieces{"PIECES.TXT", docs[2], true};
  // The gap is half as long as the last document, so the document cannot fit into the space it
  // frees and has to go on elsewhere. A document of 20000 bytes, for instance, gets a gap of 10000
  // bytes, which is 20 sectors of 512. The second photo stays on the disk.
  const StoredFile gap{"GAP.JPG", testing::photo_bytes(docs[2].size() / 2, 1), false},
      photo{"PHOTO.JPG", testing::photo_bytes(25000, 2), false};
  // The deleted photo's gap takes the first piece of the last document.
  const std::vector<DiskStep> steps = {{false, first}, {false, gap},       {false, photo},
                                       {false, second}, {true, gap},       {false, pieces}};
  const std::string image_path = dir.file("floppy.img"), target = dir.file("out"), map_path = dir.file("floppy.map");
  fs::create_directory(target);
  const std::string built = testing::build_tool_disk(image_path, "mkfs.fat -C \"$IMG\" 1440", steps, dir.path());
  // A text returned by the builder is the reason it could not make the disk, and it is passed on
  // as the reason for the skip or failure.
  if (!built.empty()) return testing::skip_or_fail(built);
  testing::wipe_tables_and_directory(image_path);
  // Read after the wipe, so the positions looked up below are those in the very bytes the dump
  // reads.
  const std::string image = fixtures::read_file(image_path);

  DumpOptions o;
  o.source = image_path;
  o.directory = target;
  o.read.report = map_path;
  o.read.text_only = true;
  o.read.split = true;
  std::ostringstream out, err;
  ASSERT_EQ(run_dump_command(o, [] { return false; }, out, err, nullptr), 0) << err.str();
  EXPECT_NE(out.str().find(" not text: "), std::string::npos) << out.str();

  const std::vector<std::string> files = output_files(target);
  const testing::ParsedReport map = testing::parse_report(fixtures::read_file(map_path));
  ASSERT_EQ(map.error, "");
  // No size is set in the options above, so the 360 here is the default.
  EXPECT_EQ(map.header.at("options"), "translate off, max-kb 360, text, split");
  // Every sector once, in order.
  for (std::size_t i = 1; i < map.lines.size(); ++i) ASSERT_EQ(map.lines[i].first, map.lines[i - 1].last + 1);

  // Each document, or piece of one, is one kept run: the whole of its file.
  std::vector<int> file_of_piece;
  for (const StoredFile& doc : {first, second, pieces}) {
    SCOPED_TRACE(doc.name);
    const std::vector<testing::Extent> runs = testing::sector_runs(image, doc.content);
    // Makes sure the disk really came out as planned: if the last document lay in one run, the
    // checks on its pieces would prove nothing.
    ASSERT_EQ(runs.size(), doc.name == "PIECES.TXT" ? 2u : 1u);
    const std::vector<std::string> bytes = testing::pieces(doc.content, runs);
    for (std::size_t p = 0; p < runs.size(); ++p) {
      const testing::ReportLine* l = line_of(map, runs[p].first, runs[p].last);
      ASSERT_NE(l, nullptr) << "no run " << runs[p].first << "-" << runs[p].last;
      EXPECT_EQ(l->fate, "kept");
      // Offset 0 means that the run opens its file, so no earlier piece or document shares it.
      EXPECT_EQ(l->offset, 0u);
      EXPECT_EQ(l->bytes, bytes[p].size());
      // Skips the six letters of TORVEK; the conversion then stops at the dot, so "TORVEK12.DAT"
      // gives 12.
      const int number = std::stoi(l->file.substr(6));
      ASSERT_LE(number, static_cast<int>(files.size()));
      // Compared inside EXPECT_TRUE so that a mismatch does not print the whole contents of both
      // files.
      EXPECT_TRUE(files[number - 1] == bytes[p]) << l->file << " is not the piece";
      if (doc.name == "PIECES.TXT") file_of_piece.push_back(number);
    }
  }
  ASSERT_EQ(file_of_piece.size(), 2u);
  // Only the order of the two numbers matters, since the second document's file may come between
  // them.
  EXPECT_LT(file_of_piece[0], file_of_piece[1]) << "the pieces are not in disk order";
  // The first document's run ends where the first piece's begins: one
  // file ends there and the next one starts.
  const testing::Extent first_run = testing::sector_runs(image, first.content).front();
  const testing::Extent piece_run = testing::sector_runs(image, pieces.content).front();
  // With the two runs touching, no photo separates them, so the new file must come from the split
  // between documents.
  EXPECT_EQ(piece_run.first, first_run.last + 1);

  // The photo that stayed is no text, sector by sector.
  for (const testing::Extent& r : testing::sector_runs(image, photo.content))
    for (std::uint64_t n = r.first; n <= r.last; ++n) {
      // Looks for the run that contains the sector instead of one with the same ends, because the
      // map may cover the photo with longer or shorter runs.
      const auto l = std::find_if(map.lines.begin(), map.lines.end(),
                                  [&](const testing::ReportLine& x) { return x.first <= n && n <= x.last; });
      ASSERT_NE(l, map.lines.end());
      EXPECT_EQ(l->fate, "not-text") << "sector " << n;
    }
}

}  // namespace
}  // namespace torvek
