// The damaged files named at a rescue's end (torvek rescue's IMAGE.damaged)
// for 10,000 bad sectors on a 64 GiB disk of 200,000 files, each in four
// runs spread over the disk: the worst case is every bad sector in a file
// of its own and every file fragmented, so each file's runs are looked up
// in a map of 20,000 blocks. Goal: at most 1 s. Run: build/bench/damaged_files_bench
// (repetitions give the spread: mean, median, standard deviation).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

#include "app/rescue_order.h"
#include "platform/disk/rescue_map.h"

namespace {

using namespace torvek;

constexpr std::uint64_t disk_bytes = std::uint64_t{64} << 30;
constexpr int file_count = 200000;
constexpr int runs_per_file = 4;
constexpr std::uint64_t run_bytes = 64 * 1024;
constexpr int bad_sectors = 10000;

DiskFiles spread_files() {
  DiskFiles disk;
  disk.file_systems.push_back({0, "ext4", {0, disk_bytes}, 4096, {}});
  std::mt19937_64 random(7);
  const std::uint64_t slots = disk_bytes / run_bytes;
  // Each file's runs in slots far apart; slot i belongs to one file only.
  for (int f = 0; f < file_count; ++f) {
    FoundFile file;
    file.path = "/folder" + std::to_string(f % 500) + "/file" + std::to_string(f);
    file.size = runs_per_file * run_bytes;
    for (int r = 0; r < runs_per_file; ++r) {
      const std::uint64_t slot = (static_cast<std::uint64_t>(r) * file_count + f) % slots;
      file.runs.push_back({r * run_bytes, slot * run_bytes, run_bytes, RunKind::stored});
    }
    disk.files.push_back(std::move(file));
  }
  return disk;
}

RescueMap map_with_bad_sectors(const DiskFiles& disk) {
  RescueMap map = fresh_map(disk_bytes);
  set_status(map, {0, disk_bytes}, BlockStatus::finished);
  // One bad sector in each of 10,000 files, in one of their runs.
  for (int i = 0; i < bad_sectors; ++i) {
    const FoundFile& f = disk.files[static_cast<std::size_t>(i) * (file_count / bad_sectors)];
    const FileRun& r = f.runs[static_cast<std::size_t>(i) % runs_per_file];
    set_status(map, {r.device_offset + 512 * static_cast<std::uint64_t>(i % 100), 512}, BlockStatus::bad_sector);
  }
  return map;
}

void BM_DamagedFiles(benchmark::State& state) {
  const DiskFiles disk = spread_files();
  const RescueMap map = map_with_bad_sectors(disk);
  std::size_t damaged = 0;
  for (auto _ : state) {
    const std::vector<std::string> lines = damaged_file_lines(disk, map, disk_bytes);
    damaged = lines.size();
    benchmark::DoNotOptimize(lines.data());
  }
  state.counters["damaged_files"] = static_cast<double>(damaged);
  if (damaged != static_cast<std::size_t>(bad_sectors)) state.SkipWithError("not every damaged file was named");
}

BENCHMARK(BM_DamagedFiles)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(false);

}  // namespace

BENCHMARK_MAIN();
