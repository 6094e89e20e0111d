// What the real `torvek dump` leaves on the disk and does to what it finds
// there: the map and the files synced whole before they count, a FIFO of
// an output file's name never opened, and after a write that fails the
// files holding exactly what the map says they hold.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/report_check.h"
#include "tests/support/torvek_process.h"
#include "tests/disk/failing_folder_fuse.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/fixtures/tool_images.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"

namespace torvek {
namespace {

namespace fs = std::filesystem;
using fixtures::marker_sector;
using fixtures::read_file;
using fixtures::write_file;
using testing::ChildSetup;
using testing::Finished;
using testing::TempDir;

const std::string torvek_binary = TORVEK_BINARY;
const std::string sync_logged_binary = TORVEK_SYNC_LOGGED_BINARY;
const std::string sample_image = TORVEK_SAMPLE_IMAGE;

struct FileId {
  std::uint64_t device = 0, inode = 0;
  long long size = -1;
};

FileId id_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return {st.st_dev, st.st_ino, st.st_size};
}

std::vector<FileId> sync_calls(const std::string& log) {
  std::vector<FileId> calls;
  std::istringstream in(read_file(log));
  FileId f;
  while (in >> f.device >> f.inode >> f.size) calls.push_back(f);
  return calls;
}

// The first call, from `from` on, that synced the file `f` (at its size
// when the size is given); calls.size() when none did.
std::size_t synced_at(const std::vector<FileId>& calls, const FileId& f, bool with_size, std::size_t from = 0) {
  for (std::size_t i = from; i < calls.size(); ++i)
    if (calls[i].device == f.device && calls[i].inode == f.inode && (!with_size || calls[i].size == f.size)) return i;
  return calls.size();
}

// A 1.44 MB image with no layout at sector 0 whose sectors 1 to `markers`
// name themselves.
std::string marked_floppy(const TempDir& dir, std::uint64_t markers) {
  std::string image(2880 * 512, '\0');
  for (std::uint64_t n = 1; n <= markers; ++n) image.replace(n * 512, 512, marker_sector(n));
  const std::string path = dir.file("marked.img");
  write_file(path, image);
  return path;
}

// A run of the real program with every fsync it makes logged.
struct SyncedRun {
  Finished finished;
  std::vector<FileId> calls;
};

SyncedRun run_logging_syncs(const TempDir& dir, const std::vector<std::string>& args) {
  std::vector<std::string> all{"dump"};
  all.insert(all.end(), args.begin(), args.end());
  SyncedRun run;
  run.finished = testing::run_torvek(sync_logged_binary, all, dir.path(),
                                     testing::with_environment("TORVEK_SYNC_LOG=" + dir.file("sync.log")));
  run.calls = sync_calls(dir.file("sync.log"));
  return run;
}

// The map was written under another name, synced there with every byte it
// has now, and only then given its name (the same file, so the same
// inode); its folder was synced after that, so the name is on the disk
// too.
TEST(DumpDurability, TheMapIsSyncedWholeBeforeItTakesItsNameAndItsFolderAfterIt) {
  TempDir dir;
  const std::string out = dir.file("out");
  const std::string maps = dir.file("maps");
  fs::create_directory(out);
  fs::create_directory(maps);
  const std::string map = maps + "/read.map";
  const SyncedRun run = run_logging_syncs(dir, {"--report", map, marked_floppy(dir, 700), out});
  ASSERT_EQ(run.finished.status, 0) << run.finished.err;
  const std::size_t map_synced = synced_at(run.calls, id_of(map), true);
  EXPECT_LT(map_synced, run.calls.size()) << "the map was never synced with all its " << id_of(map).size << " bytes";
  EXPECT_LT(synced_at(run.calls, id_of(maps), false, map_synced + 1), run.calls.size())
      << "the map's folder was not synced after it";
}

// Every output file was synced at its full size, and the target folder
// after the last of them, before the read said it was done.
TEST(DumpDurability, EveryFileIsSyncedWholeAndTheTargetFolderAfterThem) {
  TempDir dir;
  const std::string out = dir.file("out");
  fs::create_directory(out);
  const SyncedRun run = run_logging_syncs(dir, {"--max-kb", "100", marked_floppy(dir, 700), out});
  ASSERT_EQ(run.finished.status, 0) << run.finished.err;
  std::size_t last_file_synced = 0;
  for (int n = 1; n <= 4; ++n) {
    const std::string file = out + "/TORVEK" + std::to_string(n) + ".DAT";
    const std::size_t at = synced_at(run.calls, id_of(file), true);
    EXPECT_LT(at, run.calls.size()) << file << " was never synced at its size";
    if (at < run.calls.size()) last_file_synced = std::max(last_file_synced, at);
  }
  EXPECT_LT(synced_at(run.calls, id_of(out), false, last_file_synced + 1), run.calls.size())
      << "the target folder was not synced after its files";
}

// Whether process `pid` is, within seconds, blocked opening a FIFO that
// no one has opened from the other end: the kernel names that wait.
bool waits_on_a_fifo(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  const std::string wchan = "/proc/" + std::to_string(pid) + "/wchan";
  while (read_file(wchan) != "wait_for_partner" && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return read_file(wchan) == "wait_for_partner";
}

// A FIFO of the first file's name, with a reader waiting on it (another
// program, say, reading "TORVEK1.DAT" as it grows): torvek refuses it
// without opening it, so the reader goes on waiting and is the first to
// see a writer: the one byte this test writes.
TEST(DumpOutputNames, AFifoOfTheFirstFilesNameIsNeverOpenedThoughAReaderWaits) {
  TempDir dir;
  const std::string out = dir.file("out");
  fs::create_directory(out);
  const std::string fifo = out + "/TORVEK1.DAT";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  int said[2];
  ASSERT_EQ(::pipe(said), 0);
  const pid_t reader = ::fork();
  if (reader == 0) {
    const int fd = ::open(fifo.c_str(), O_RDONLY);
    char c = '?';
    const ssize_t n = fd < 0 ? -1 : ::read(fd, &c, 1);
    const char what = n == 1 ? c : n == 0 ? '0' : '!';
    (void)!::write(said[1], &what, 1);
    ::_exit(0);
  }
  ::close(said[1]);
  ASSERT_TRUE(waits_on_a_fifo(reader)) << "the reader never came to wait on the FIFO";

  const Finished run = testing::run_torvek(torvek_binary, {"dump", sample_image, out}, dir.path());
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.err.find(out + "/TORVEK1.DAT: not a regular file"), std::string::npos) << run.err;

  const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  EXPECT_GE(writer, 0) << "the reader no longer waits: the FIFO was opened and closed";
  if (writer >= 0) {
    EXPECT_EQ(::write(writer, "X", 1), 1);
    ::close(writer);
  }
  pollfd p{said[0], POLLIN, 0};
  char first = ' ';
  if (::poll(&p, 1, 10000) == 1) {
    EXPECT_EQ(::read(said[0], &first, 1), 1);
  }
  EXPECT_EQ(first, 'X') << "the reader saw another writer first ('0': one that wrote nothing and closed)";
  ::close(said[0]);
  ::kill(reader, SIGKILL);
  ::waitpid(reader, nullptr, 0);
}

// The files of a read that a failed write ended hold exactly what its map
// says: every kept run of the map in its file at its offset, and nothing
// more in any file, no sector that did not reach it and nothing twice.
// The runs from the first one marked stopped on claim no bytes.
void expect_files_hold_what_the_map_says(const std::string& out, const std::string& image, const std::string& map_path) {
  testing::ParsedReport map = testing::parse_report(read_file(map_path));
  ASSERT_EQ(map.error, "");
  EXPECT_TRUE(map.header.at("ended").starts_with("failed")) << map.header.at("ended");
  const auto stopped = std::find_if(map.lines.begin(), map.lines.end(),
                                    [](const testing::ReportLine& l) { return l.fate == "stopped"; });
  map.lines.erase(stopped, map.lines.end());
  ASSERT_FALSE(map.lines.empty());
  const std::uint64_t reached = map.lines.back().last;
  EXPECT_EQ(testing::check_report_against_disk(map, {read_file(image), {}, false, out}, 0, reached), "");
  std::map<std::string, std::uint64_t> claimed;
  for (const testing::ReportLine& l : map.lines)
    if (l.fate == "kept") claimed[l.file] = std::max(claimed[l.file], l.offset + l.bytes);
  for (const auto& e : fs::directory_iterator(out))
    EXPECT_EQ(fs::file_size(e.path()), claimed[e.path().filename().string()]) << e.path();
}

// The program may write files of at most 196 sectors (RLIMIT_FSIZE, with
// SIGXFSZ ignored, so the write past it fails with EFBIG): the first file
// stops there. The read is a failure, with the host's reason.
TEST(DumpWriteFails, PastTheFileSizeLimitTheFilesHoldExactlyWhatTheMapSays) {
  TempDir dir;
  const std::string out = dir.file("out");
  fs::create_directory(out);
  const std::string image = marked_floppy(dir, 1000);
  const Finished run = testing::run_torvek(torvek_binary, {"dump", "--report", dir.file("read.map"), image, out},
                                           dir.path(), testing::with_file_size_limit(196 * 512));
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
  EXPECT_EQ(fs::file_size(out + "/TORVEK1.DAT"), 196u * 512) << "more than the limit, or less";
  expect_files_hold_what_the_map_says(out, image, dir.file("read.map"));
}

// The first file's write fails once with EIO at its sector 196, on a
// folder that takes every write after that one. What failed to reach the
// file is dropped with the file: nothing of it is written there again when
// the file is closed, where the disk would now take it.
TEST(DumpWriteFails, AfterAnInputOutputErrorNothingIsWrittenAgainAtTheClose) {
  testing::FailingFolderMount folder(196 * 512);
  if (!folder.mounted()) return testing::skip_or_fail(folder.why_not());
  TempDir dir;
  const std::string image = marked_floppy(dir, 1000);
  const Finished run = testing::run_torvek(
      torvek_binary, {"dump", "--report", dir.file("read.map"), image, folder.path()}, dir.path());
  EXPECT_TRUE(folder.failed()) << "no write reached the failing byte";
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.err.find("Input/output error"), std::string::npos) << run.err;
  EXPECT_EQ(fs::file_size(folder.path() + "/TORVEK1.DAT"), 196u * 512);
  expect_files_hold_what_the_map_says(folder.path(), image, dir.file("read.map"));
}

}  // namespace
}  // namespace torvek
