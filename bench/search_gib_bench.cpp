// The phrase search over the whole 1 GiB image of mixed sectors for a
// phrase that is not on it, through the host disk services and the test
// console, beside `grep -c -i -F` of the same file (in the C locale, so
// that it folds the same letters) and beside a case-insensitive scan of it
// in 1 MiB blocks: each block read, copied, upper-cased many bytes at a
// time and searched. Each is run seven times; prints the median times and
// their ratios.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdint>
#include <string>

#include "bench/ext4_mount.h"
#include "bench/gib_image.h"
#include "bench/ratio_reporter.h"
#include "browser/goto_search.h"
#include "platform/disk/host_disks.h"
#include "tests/support/test_console.h"

namespace {

using torvek::bench::GibImage;

const char* const search_name = "SearchImage";
const char* const scan_name = "ScanImage";
const char* const grep_name = "GrepImage";
constexpr int repetitions = 7;  // each one read of the whole image; the median counts

void search(benchmark::State& state, const GibImage& image) {
  const torvek::DriveMap map = torvek::bench::drives_over(image.path, torvek::DriveKind::image, image.target);
  torvek::HostDisks disks(map);
  const std::unique_ptr<torvek::SectorDevice> device = disks.open_device('A');
  for (auto _ : state) {
    torvek::testing::TestConsole console;
    console.type(torvek::bench::absent_phrase).enter();
    std::int64_t sector = 0;
    torvek::phrase_search(console, *device, sector, torvek::bench::gib_sectors - 1);
    if (sector != 0 || console.beeps() != 1) state.SkipWithError("the phrase was found");
  }
}

std::string upper_case(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  return s;
}

// Folds whole 4 KiB pieces at a time, so the compiler runs many bytes at once.
void fold_block(std::string& bytes) {
  constexpr std::size_t piece = 4096;
  std::size_t at = 0;
  for (; at + piece <= bytes.size(); at += piece) {
    char* p = bytes.data() + at;
    for (std::size_t i = 0; i < piece; ++i) {
      const auto c = static_cast<unsigned char>(p[i]);
      p[i] = static_cast<char>(c - (static_cast<unsigned char>(c - 'a') < 26 ? 'a' - 'A' : 0));
    }
  }
  for (; at < bytes.size(); ++at) {
    const auto c = static_cast<unsigned char>(bytes[at]);
    bytes[at] = static_cast<char>(c - (static_cast<unsigned char>(c - 'a') < 26 ? 'a' - 'A' : 0));
  }
}

void scan(benchmark::State& state, const GibImage& image) {
  const std::string phrase = upper_case(torvek::bench::absent_phrase);
  std::string block(torvek::bench::copy_block, '\0');
  std::string copy;
  for (auto _ : state) {
    const int fd = ::open(image.path.c_str(), O_RDONLY);
    bool found = false;
    for (ssize_t got; (got = ::read(fd, block.data(), block.size())) > 0;) {
      copy.assign(block.data(), static_cast<std::size_t>(got));
      fold_block(copy);
      found = found || copy.find(phrase) != std::string::npos;
    }
    ::close(fd);
    if (found) state.SkipWithError("the phrase was found");
    benchmark::DoNotOptimize(found);
  }
}

// grep counts no line and exits with 1, which is what is expected here.
void grep(benchmark::State& state, const GibImage& image) {
  const std::string command = std::string("LC_ALL=C grep -c -i -F '") + torvek::bench::absent_phrase + "' '" +
                              image.path + "' >/dev/null";
  for (auto _ : state)
    if (!torvek::bench::run_shell(command, 1)) state.SkipWithError("grep failed");
}

void print_ratio(const torvek::bench::RatioReporter& r, const char* baseline, double goal) {
  const double product = r.seconds(search_name), base = r.seconds(baseline);
  if (product > 0 && base > 0)
    std::printf("1 GiB phrase search %.1f ms, %s %.1f ms, ratio %.3f (goal: at most %.1f)\n", product * 1e3,
                baseline, base * 1e3, product / base, goal);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const GibImage image;
  torvek::bench::warm_cache(image.path);
  for (auto [name, run] : {std::pair{search_name, &search}, std::pair{grep_name, &grep}, std::pair{scan_name, &scan}})
    benchmark::RegisterBenchmark(name, run, std::cref(image))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1)
        ->Repetitions(repetitions);
  torvek::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print_ratio(reporter, grep_name, 1.1);
  print_ratio(reporter, scan_name, 1.0);
  benchmark::Shutdown();
  return 0;
}
