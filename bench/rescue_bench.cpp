// torvek rescue against GNU ddrescue on a failing disk, in the same run:
// a 256 MiB image behind FUSE whose 4 damaged areas (401 sectors) take
// 50 ms to fail each read that touches them.
// - `torvek rescue --no-scrape` beside `ddrescue -n`: the time until every
//   good sector is in the image;
// - `torvek rescue` beside `ddrescue`, both with their defaults (scraping
//   included): the time of the whole rescue.
// After the runs: both images hold the same good sectors, and ddrescuelog
// -t reports the same rescued size for our map as for ddrescue's.
// Root, /dev/fuse and ddrescue (Debian: gddrescue) needed; some minutes,
// so run by hand: build/bench/rescue_bench. Prints the medians and ratios.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "bench/ratio_reporter.h"
#include "platform/disk/map_text.h"
#include "tests/disk/failing_fuse.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/support/command_output.h"
#include "tests/support/temp_dir.h"

namespace {

using torvek::bench::add_repeated;

namespace fs = std::filesystem;
using torvek::testing::command_output;
using torvek::testing::FailingImageMount;

constexpr std::size_t disk_bytes = 256 * 1024 * 1024;
constexpr auto failure_wait = std::chrono::milliseconds(50);

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// The binary of this build; TORVEK_BINARY in the environment names
// another (an older build, for figures before and after).
std::string torvek_binary() {
  const char* given = std::getenv("TORVEK_BINARY");
  return given && *given ? given : TORVEK_BINARY;
}

bool run_shell(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string disk_contents() {
  std::string bytes(disk_bytes, '\0');
  std::uint64_t x = 88172645463325252ULL;
  for (std::size_t i = 0; i < disk_bytes; i += 8) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    for (int b = 0; b < 8; ++b) bytes[i + b] = static_cast<char>(x >> (8 * b));
  }
  return bytes;
}

// Four damaged areas, none on a round boundary: 100, 100, 100 and 101 sectors.
std::set<std::uint64_t> damaged_sectors() {
  std::set<std::uint64_t> bad;
  for (const auto& [first, count] : {std::pair<std::uint64_t, std::uint64_t>{60013, 100}, {190077, 100},
                                     {330017, 100}, {470001, 101}})
    for (std::uint64_t s = first; s < first + count; ++s) bad.insert(s);
  return bad;
}

struct Outputs {
  std::string image, map;
};

// One rescue from nothing: the old image and map go first. Counts the
// reads that failed, each of which cost the disk's wait.
void rescue_runs(benchmark::State& state, const FailingImageMount& disk, const std::string& command,
                 const Outputs& out) {
  std::uint64_t failed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(out.image);
    fs::remove(out.map);
    const std::uint64_t before = disk.failed_reads();
    state.ResumeTiming();
    if (!run_shell(command + " >/dev/null 2>&1")) state.SkipWithError(("failed: " + command).c_str());
    failed += disk.failed_reads() - before;
  }
  state.counters["failed_reads"] = benchmark::Counter(static_cast<double>(failed), benchmark::Counter::kAvgIterations);
}

void print_ratio(const torvek::bench::RatioReporter& r, const char* what, const char* product, const char* baseline) {
  const double p = r.seconds(product), b = r.seconds(baseline);
  if (p > 0 && b > 0)
    std::printf("%s: %s %.1f ms, %s %.1f ms, ratio %.3f (goal: at most 1.00)\n", what, product, p * 1e3, baseline,
                b * 1e3, p / b);
}

// ddrescuelog's line for the rescued size of a map.
std::string rescued_line(const std::string& map) {
  const std::string text = command_output("ddrescuelog -t " + quoted(map) + " 2>&1");
  const std::size_t at = text.find("rescued:");
  return at == std::string::npos ? "(none: " + text + ")" : text.substr(at, text.find(',', at) - at);
}

// The bytes a map marks finished, read from the image beside it.
std::string finished_bytes(const std::string& map_path, const std::string& image_path) {
  const torvek::MapParse parsed = torvek::parse_map_text(torvek::fixtures::read_file(map_path));
  if (!parsed.map) return "(" + map_path + ": " + parsed.error + ")";
  const std::string image = torvek::fixtures::read_file(image_path);
  std::string out;
  for (const torvek::MapBlock& b : parsed.map->blocks)
    if (b.status == torvek::BlockStatus::finished)
      out += std::to_string(b.block.pos) + ":" + image.substr(b.block.pos, b.block.size);
  return out;
}

void compare(const char* what, const Outputs& ours, const Outputs& theirs) {
  const std::string our_line = rescued_line(ours.map), their_line = rescued_line(theirs.map);
  const bool same_size = our_line == their_line;
  const bool same_sectors = finished_bytes(ours.map, ours.image) == finished_bytes(theirs.map, theirs.image);
  std::printf("%s: ddrescuelog -t on our map \"%s\", on ddrescue's \"%s\": %s; the same good sectors rescued: %s\n",
              what, our_line.c_str(), their_line.c_str(), same_size ? "same" : "DIFFERENT",
              same_sectors ? "yes" : "NO");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!run_shell("command -v ddrescue >/dev/null && command -v ddrescuelog >/dev/null")) {
    std::printf("no rescue benchmark: ddrescue is not installed (Debian: gddrescue)\n");
    return 0;
  }
  const std::string source = disk_contents();
  FailingImageMount disk(source, damaged_sectors(), failure_wait);
  if (!disk.mounted()) {
    std::printf("no rescue benchmark: %s\n", disk.why_not().c_str());
    return 0;
  }
  const torvek::testing::TempDir dir;
  const std::string from = quoted(disk.image_path());
  const Outputs ours_n{dir.file("ours-n.img"), dir.file("ours-n.img.map")};
  const Outputs theirs_n{dir.file("theirs-n.img"), dir.file("theirs-n.map")};
  const Outputs ours{dir.file("ours.img"), dir.file("ours.img.map")};
  const Outputs theirs{dir.file("theirs.img"), dir.file("theirs.map")};
  const std::string torvek = quoted(torvek_binary()) + " rescue ";
  add_repeated("TorvekNoScrape", 5, [&](benchmark::State& s) {
    rescue_runs(s, disk, torvek + "--no-scrape " + from + " " + quoted(ours_n.image), ours_n);
  });
  add_repeated("DdrescueN", 5, [&](benchmark::State& s) {
    rescue_runs(s, disk, "ddrescue -n " + from + " " + quoted(theirs_n.image) + " " + quoted(theirs_n.map), theirs_n);
  });
  add_repeated("TorvekDefault", 3, [&](benchmark::State& s) {
    rescue_runs(s, disk, torvek + from + " " + quoted(ours.image), ours);
  });
  add_repeated("DdrescueDefault", 3, [&](benchmark::State& s) {
    rescue_runs(s, disk, "ddrescue " + from + " " + quoted(theirs.image) + " " + quoted(theirs.map), theirs);
  });
  torvek::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print_ratio(reporter, "every good sector held (no scraping)", "TorvekNoScrape", "DdrescueN");
  print_ratio(reporter, "the whole rescue (defaults)", "TorvekDefault", "DdrescueDefault");
  if (fs::exists(ours_n.map) && fs::exists(theirs_n.map)) compare("no scraping", ours_n, theirs_n);
  if (fs::exists(ours.map) && fs::exists(theirs.map)) compare("defaults", ours, theirs);
  benchmark::Shutdown();
  return 0;
}
