// A read that hangs on a failing disk, as the kernel gives it: a FUSE view
// whose reads in one stretch of the image do not come back for a minute.
// SIGTERM must end `torvek dump` at once, not after the hung read and the
// next one, and the sector under the read is stopped, not unreadable.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/report_check.h"
#include "tests/disk/image_view_fuse.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/fixtures/tool_images.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"

namespace torvek {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;

const std::string torvek_binary = TORVEK_BINARY;

// Sparse and large, so that the read is still going when the test makes
// the disk hang.
constexpr std::uint64_t image_bytes = 1ull << 30;

pid_t start(std::vector<std::string> args, const std::string& err) {
  args.insert(args.begin(), torvek_binary);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY), e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(e, 1);
    ::dup2(e, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

TEST(HungRead, SigtermEndsTheDumpAtOnceAndTheSectorUnderTheReadIsStopped) {
  TempDir dir;
  std::string head(1 << 20, '\0');
  for (std::uint64_t n = 64; n < head.size() / 512; n += 64) head.replace(n * 512, 512, fixtures::marker_sector(n));
  fixtures::write_file(dir.file("disk.img"), head);
  ASSERT_EQ(::truncate(dir.file("disk.img").c_str(), static_cast<off_t>(image_bytes)), 0);
  testing::ImageViewMount view(dir.file("disk.img"));
  if (!view.mounted()) return testing::skip_or_fail(view.why_not());
  const std::string out = dir.file("out");
  fs::create_directory(out);

  const pid_t pid = start({"dump", "--last", std::to_string(image_bytes / 512 - 1), "--report", dir.file("map"),
                           view.view_path(), out},
                          dir.file("stderr"));
  // The disk starts to hang once the read is under way: the look at its
  // layout before the read has been answered by then.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!fs::exists(out + "/TORVEK1.DAT") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  view.hang_reads(60s);
  while (view.hung_reads_begun() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  ASSERT_GT(view.hung_reads_begun(), 0) << fixtures::read_file(dir.file("stderr"));
  const auto signalled = std::chrono::steady_clock::now();
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  const auto took = std::chrono::steady_clock::now() - signalled;
  ASSERT_TRUE(WIFEXITED(raw)) << "killed by signal " << WTERMSIG(raw);
  EXPECT_EQ(WEXITSTATUS(raw), 130) << fixtures::read_file(dir.file("stderr"));
  // Well short of the minute the read would hang.
  EXPECT_LT(took, 20s);

  const std::string map = fixtures::read_file(dir.file("map"));
  SCOPED_TRACE(map);
  const testing::ParsedReport report = testing::parse_report(map);
  ASSERT_FALSE(report.lines.empty());
  const std::uint64_t under_the_read = view.first_hung_offset() / 512;
  EXPECT_EQ(report.lines.back().fate, "stopped");
  EXPECT_EQ(report.lines.back().first, under_the_read);
  EXPECT_EQ(report.lines.back().last, under_the_read);
  for (const testing::ReportLine& line : report.lines) EXPECT_NE(line.fate, "unreadable") << line.first;
  EXPECT_TRUE(report.header.at("ended").starts_with("cancelled")) << report.header.at("ended");
  std::string image = head;
  image.resize(under_the_read * 512, '\0');
  testing::DiskTruth truth{image, {}, false, out};
  testing::ParsedReport before_the_hang = report;
  before_the_hang.lines.pop_back();
  EXPECT_EQ(testing::check_report_against_disk(before_the_hang, truth, 0, under_the_read - 1), "");
}

}  // namespace
}  // namespace torvek
