// `torvek recover` beside The Sleuth Kit's `tsk_recover -e`, and
// `torvek files` beside `fls -r -p`, in the same run, on a 1 GiB ext4 made
// by mkfs.ext4 -d with 20,000 small files in 200 folders and 200 large
// ones: many small files are the worst case of a reader that opens each
// file's record and writes each file apart. Both recoveries write into one
// journaled ext4 whose image is in memory (/dev/shm), emptied before each
// run; the image read is in the page cache. Each run counts by its median
// of five; the peak memory of torvek's runs comes from wait4. After the
// runs, the files torvek wrote are checked against tsk_recover's, byte
// for byte. Goals: at most 1.0x of each baseline's median, at most 64 MiB.
// Root needed (the loop mount); a minute or two, so run by hand:
// build/bench/files_bench.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/ext4_mount.h"
#include "bench/ratio_reporter.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using torvek::bench::add_repeated_timed_by_hand;

constexpr int small_files = 20000;
constexpr int folders = 200;
constexpr int large_files = 200;
constexpr std::size_t large_bytes = 2 * 1024 * 1024 + 4321;
constexpr int repetitions = 5;
constexpr double goal_ratio = 1.0;
constexpr double goal_mib = 64;

std::string torvek_binary() {
  const char* given = std::getenv("TORVEK_BINARY");
  return given && *given ? given : TORVEK_BINARY;
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Text that differs from file to file: 1 to 8 KiB of it for a small one.
std::string file_text(int n, std::size_t bytes) {
  std::string text;
  text.reserve(bytes);
  const std::string line = "Letter " + std::to_string(n) + ": the orchard, the river and the mill. ";
  while (text.size() < bytes) text += line;
  text.resize(bytes);
  return text;
}

bool make_image(const std::string& image, const std::string& stage) {
  for (int f = 0; f < folders; ++f) fs::create_directories(stage + "/folder" + std::to_string(f));
  for (int n = 0; n < small_files; ++n) {
    const std::string path = stage + "/folder" + std::to_string(n % folders) + "/letter" + std::to_string(n) + ".txt";
    std::ofstream(path, std::ios::binary) << file_text(n, 1024 + (n * 977) % 7168);
  }
  fs::create_directories(stage + "/large");
  for (int n = 0; n < large_files; ++n)
    std::ofstream(stage + "/large/book" + std::to_string(n) + ".txt", std::ios::binary) << file_text(n, large_bytes);
  const std::string command = "truncate -s 1G " + quoted(image) + " && mkfs.ext4 -q -F -d " + quoted(stage) + " " +
                              quoted(image) + " && cat " + quoted(image) + " > /dev/null";
  const bool made = std::system(command.c_str()) == 0;
  fs::remove_all(stage);
  return made;
}

struct Run {
  int status = -1;
  double seconds = 0;
  double peak_mib = 0;
};

// The program with its standard output thrown away.
Run run_program(const std::vector<std::string>& args) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (!std::freopen("/dev/null", "w", stdout)) ::_exit(127);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return Run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, took.count(), static_cast<double>(usage.ru_maxrss) / 1024};
}

// Each run starts from an empty, synced folder.
void add_run(const std::string& name, const std::string& out, std::vector<std::string> args) {
  add_repeated_timed_by_hand(name, repetitions, [out, args](benchmark::State& state) {
    for (auto _ : state) {
      if (!out.empty()) {
        fs::remove_all(out);
        ::sync();
      }
      const Run r = run_program(args);
      if (r.status != 0) {
        state.SkipWithError((args[0] + " ended with status " + std::to_string(r.status)).c_str());
        return;
      }
      state.SetIterationTime(r.seconds);
      state.counters["peak_MiB"] = r.peak_mib;
    }
  });
}

// The file of every path tsk_recover wrote, the same bytes in torvek's.
int differing_files(const std::string& ours, const std::string& theirs) {
  int differing = 0;
  for (const auto& e : fs::recursive_directory_iterator(theirs)) {
    if (!e.is_regular_file()) continue;
    const std::string rel = fs::relative(e.path(), theirs).string();
    std::ifstream a(ours + "/" + rel, std::ios::binary), b(e.path(), std::ios::binary);
    if (!a || !std::equal(std::istreambuf_iterator<char>(a), {}, std::istreambuf_iterator<char>(b), {})) ++differing;
  }
  return differing;
}

void print_ratio(const torvek::bench::RatioReporter& r, const char* what, const char* ours, const char* theirs) {
  const double a = r.seconds(ours), b = r.seconds(theirs);
  if (a <= 0 || b <= 0) {
    std::printf("%s: not measured\n", what);
    return;
  }
  std::printf("%s: torvek %.0f ms, baseline %.0f ms, ratio %.2f (goal at most %.1f): %s\n", what, a * 1000, b * 1000,
              a / b, goal_ratio, a / b <= goal_ratio ? "met" : "NOT MET");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  torvek::testing::TempDir dir;
  const std::string image = dir.file("disk.img");
  if (!make_image(image, dir.file("stage"))) {
    std::printf("no files benchmark: the 1 GiB ext4 could not be made\n");
    return 1;
  }
  const torvek::bench::Ext4Mount target(8, "/dev/shm");
  if (!target.mounted()) {
    std::printf("no files benchmark: %s\n", target.why_not().c_str());
    return 1;
  }
  const std::string ours = target.path() + "/torvek";
  const std::string theirs = target.path() + "/tsk";
  add_run("RecoverTorvek", ours, {torvek_binary(), "recover", image, ours});
  add_run("RecoverTsk", theirs, {"tsk_recover", "-e", image, theirs});
  add_run("FilesTorvek", "", {torvek_binary(), "files", image});
  add_run("FilesFls", "", {"fls", "-r", "-p", image});
  torvek::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  print_ratio(reporter, "recover, 1 GiB ext4 of 20,200 files", "RecoverTorvek", "RecoverTsk");
  print_ratio(reporter, "files, the same disk", "FilesTorvek", "FilesFls");
  for (const char* name : {"RecoverTorvek", "FilesTorvek"}) {
    const double peak = reporter.counter(name, "peak_MiB");
    std::printf("%s peak memory: %.1f MiB (goal at most %.0f): %s\n", name, peak, goal_mib,
                peak > 0 && peak <= goal_mib ? "met" : "NOT MET");
  }
  if (fs::exists(ours) && fs::exists(theirs)) {
    const int differing = differing_files(ours, theirs);
    std::printf("files tsk_recover wrote that torvek did not write alike: %d\n", differing);
  }
  return 0;
}
