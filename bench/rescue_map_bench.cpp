// torvek rescue against GNU ddrescue on a fragmented map: a resume from a
// map of 100,000 or 1,000,000 lines whose every other block is one sector
// not yet tried, so the rescue reads half as many separate sectors as the
// map has lines and changes the map at each. The disk (the damaged-disk
// simulator, reads free of cost) either gives those sectors ("good") or
// fails each of them ("bad"). Each torvek run is paired with a ddrescue
// run back to back; printed: the ratio of their times and of their peak
// memory (the median of the pairs, with the spread), and the reads.
// Root, /dev/fuse and ddrescue needed; run by hand:
//   build/bench/rescue_map_bench [--benchmark_filter=1000000]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/measured_run.h"
#include "tests/disk/damaged_disk_fuse.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using torvek::testing::DamagedDiskMount;
using torvek::testing::DiskModel;

constexpr std::uint64_t sector = 512;

// Lines of "+" and "?" blocks of one sector each, the "?" ones at odd sectors.
void write_map(const std::string& path, std::uint64_t lines) {
  std::ofstream out(path);
  out << "# Mapfile. Created by the map benchmark\n0x00000000     ?               1\n";
  char line[64];
  for (std::uint64_t i = 0; i < lines; ++i) {
    std::snprintf(line, sizeof line, "0x%08llX  0x00000200  %c\n", static_cast<unsigned long long>(i * sector),
                  i % 2 ? '?' : '+');
    out << line;
  }
}

DiskModel disk_of(std::uint64_t lines, bool bad) {
  DiskModel m;
  m.bytes = lines * sector;
  if (bad)
    for (std::uint64_t i = 1; i < lines; i += 2) m.areas.push_back({i, 1, true, {}, {}});
  return m;
}

struct Figures {
  double seconds = 0;
  long peak_kib = 0;
  std::uint64_t requests = 0, failed = 0;
  bool ok = false;
};

Figures run(DamagedDiskMount& disk, const std::vector<std::string>& words) {
  disk.clear_requests();
  const torvek::bench::MeasuredRun m = torvek::bench::measured_run(words);
  Figures f{m.seconds, m.peak_kib, 0, 0, m.ok};
  const torvek::testing::RequestTally t = tally(disk.model(), disk.requests());
  f.requests = t.requests;
  f.failed = t.failed;
  return f;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

std::string spread(const std::vector<double>& v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f [%.2f,%.2f]", median(v), *std::min_element(v.begin(), v.end()),
                *std::max_element(v.begin(), v.end()));
  return text;
}

void resume_pairs(benchmark::State& state, std::uint64_t lines, bool bad) {
  DamagedDiskMount disk(disk_of(lines, bad));
  if (!disk.mounted()) {
    state.SkipWithError(disk.why_not().c_str());
    return;
  }
  // The copies go to memory: the benchmark measures the reading, not this
  // host's disk (torvek syncs its image before each save of its map).
  const torvek::testing::TempDir dir("/dev/shm");
  const std::string pristine = dir.file("pristine.map");
  write_map(pristine, lines);
  std::vector<double> time_ratio, memory_ratio;
  Figures ours, theirs;
  for (auto _ : state) {
    for (int i = 0; i < torvek::bench::bench_pairs(); ++i) {
      for (const char* name : {"ours", "theirs"}) {
        const std::string image = dir.file(std::string(name) + ".img"), map = image + ".map";
        fs::copy_file(pristine, map, fs::copy_options::overwrite_existing);
        fs::remove(image);
        std::ofstream{image};
        fs::resize_file(image, lines * sector);
        if (name[0] == 'o')
          ours = run(disk, {torvek::bench::torvek_binary(), "rescue", "--no-scrape", disk.image_path(), image, map});
        else
          theirs = run(disk, {"ddrescue", "-n", disk.image_path(), image, map});
      }
      if (!ours.ok || !theirs.ok) {
        state.SkipWithError("a rescue failed");
        return;
      }
      time_ratio.push_back(ours.seconds / theirs.seconds);
      memory_ratio.push_back(static_cast<double>(ours.peak_kib) / static_cast<double>(theirs.peak_kib));
    }
  }
  std::printf("%7lu lines, %s sectors: time ratio %s (torvek %.1f s, ddrescue %.1f s), peak memory ratio %s "
              "(torvek %ld KiB, ddrescue %ld KiB), reads %lu/%lu, failed %lu/%lu\n",
              static_cast<unsigned long>(lines), bad ? "bad" : "good", spread(time_ratio).c_str(), ours.seconds,
              theirs.seconds, spread(memory_ratio).c_str(), ours.peak_kib, theirs.peak_kib,
              static_cast<unsigned long>(ours.requests), static_cast<unsigned long>(theirs.requests),
              static_cast<unsigned long>(ours.failed), static_cast<unsigned long>(theirs.failed));
  state.counters["time_ratio"] = median(time_ratio);
  state.counters["memory_ratio"] = median(memory_ratio);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (std::system("command -v ddrescue >/dev/null") != 0) {
    std::printf("no map benchmark: ddrescue is not installed (Debian: gddrescue)\n");
    return 0;
  }
  for (const std::uint64_t lines : {100000ULL, 1000000ULL})
    for (const bool bad : {false, true}) {
      const std::string name = std::to_string(lines) + (bad ? "/bad" : "/good");
      benchmark::RegisterBenchmark(name.c_str(), [lines, bad](benchmark::State& s) { resume_pairs(s, lines, bad); })
          ->Unit(benchmark::kSecond)
          ->UseRealTime()
          ->Iterations(1);
    }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
