// torvek rescue against GNU ddrescue on the kinds of damage a dying disk
// shows, each served by the damaged-disk simulator (FUSE, one request at a
// time, every read charged as a disk charges it):
//   scattered  single bad sectors spread over the disk
//   clusters   small bad areas of tens to hundreds of sectors
//   halos      bad areas inside wide halos whose reads succeed slowly
//   weak       slow areas that never fail
//   crash      one large contiguous bad area
//   mix        a crash in a slow halo, scattered sectors, clusters and weak areas
// Each pattern in both modes (`--no-scrape` beside `ddrescue -n`, defaults
// beside defaults), each torvek run paired with a ddrescue run back to back
// so that the machine's other work weighs on both alike. Per pair: the
// ratio of the times to the end and to 99% of the good bytes returned (from
// the simulator's log), the failed reads and requests each issued (counts,
// which load does not move), and the good bytes each left unread.
// Root, /dev/fuse and ddrescue needed; many minutes, so run by hand:
//   build/bench/rescue_damage_bench [--benchmark_filter=scattered]
// TORVEK_BENCH_PAIRS (default 3) sets the pairs per case, TORVEK_BENCH_LARGE=1
// the sizes of the measurements (1 to 4 GiB) instead of 256 MiB to 1 GiB.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/disk/map_text.h"
#include "bench/measured_run.h"
#include "tests/disk/damaged_disk_fuse.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using torvek::testing::DamagedDiskMount;
using torvek::testing::DiskArea;
using torvek::testing::DiskModel;
using torvek::testing::Micros;

constexpr std::uint64_t mib = 1024 * 1024;
constexpr std::uint64_t sector = 512;

bool large() {
  const char* v = std::getenv("TORVEK_BENCH_LARGE");
  return v && std::string(v) == "1";
}

// What a disk charges: a command's fixed cost, 400 MB/s, a short seek.
DiskModel disk_of(std::uint64_t bytes, Micros failure_wait) {
  DiskModel m;
  m.bytes = bytes;
  m.failure_wait = failure_wait;
  m.per_request = Micros(30);
  m.per_mib = Micros(2500);
  m.seek = Micros(300);
  return m;
}

// Areas given in any order, possibly touching: sorted, and overlaps cut so
// that a bad area keeps its sectors.
void settle(DiskModel& m) {
  std::sort(m.areas.begin(), m.areas.end(), [](const DiskArea& a, const DiskArea& b) { return a.first < b.first; });
  std::vector<DiskArea> out;
  for (DiskArea a : m.areas) {
    if (!out.empty() && a.first < out.back().end()) {
      if (a.end() <= out.back().end()) continue;
      const std::uint64_t cut = out.back().end() - a.first;
      a.first += cut;
      a.sectors -= cut;
    }
    out.push_back(a);
  }
  m.areas = std::move(out);
}

DiskArea bad(std::uint64_t first, std::uint64_t sectors) { return {first, sectors, true, {}, {}}; }
DiskArea slow(std::uint64_t first, std::uint64_t sectors, Micros per_read, Micros per_mib) {
  return {first, sectors, false, per_read, per_mib};
}

// A bad area inside a halo of `halo` sectors each side, the halo's reads
// slow: bad first so that settle keeps it whole.
void halo_around(DiskModel& m, std::uint64_t first, std::uint64_t sectors, std::uint64_t halo, Micros per_read) {
  m.areas.push_back(bad(first, sectors));
  m.areas.push_back(slow(first - halo, halo, per_read, {}));
  m.areas.push_back(slow(first + sectors, halo, per_read, {}));
}

std::vector<std::uint64_t> random_sectors(std::mt19937_64& rng, std::uint64_t from, std::uint64_t to, int count) {
  std::uniform_int_distribution<std::uint64_t> pick(from, to - 1);
  std::vector<std::uint64_t> out;
  for (int i = 0; i < count; ++i) out.push_back(pick(rng));
  return out;
}

struct Pattern {
  std::string name;
  DiskModel model;
};

std::vector<Pattern> patterns() {
  const bool big = large();
  std::vector<Pattern> out;
  std::mt19937_64 rng(20270105);
  {
    DiskModel m = disk_of((big ? 1024 : 512) * mib, Micros(10000));
    const std::uint64_t sectors = m.bytes / sector;
    for (std::uint64_t s : random_sectors(rng, 0, sectors, big ? 2000 : 600)) m.areas.push_back(bad(s, 1));
    settle(m);
    out.push_back({"scattered", m});
  }
  {
    DiskModel m = disk_of((big ? 1024 : 512) * mib, Micros(10000));
    const std::uint64_t sectors = m.bytes / sector;
    std::uniform_int_distribution<std::uint64_t> size(20, 600);
    for (std::uint64_t s : random_sectors(rng, 0, sectors - 1000, 20)) m.areas.push_back(bad(s, size(rng)));
    settle(m);
    out.push_back({"clusters", m});
  }
  {
    DiskModel m = disk_of(256 * mib, Micros(50000));
    const std::uint64_t sectors = m.bytes / sector;
    for (int i = 0; i < 4; ++i) halo_around(m, sectors / 5 * (i + 1) + 77 * i, 100 + i, 4096, Micros(50000));
    settle(m);
    out.push_back({"halos", m});
  }
  {
    DiskModel m = disk_of((big ? 1024 : 512) * mib, Micros(10000));
    const std::uint64_t sectors = m.bytes / sector;
    m.areas.push_back(slow(sectors / 3 + 13, 64 * mib / sector, {}, Micros(200000)));
    m.areas.push_back(slow(sectors / 3 * 2 + 5, 8 * mib / sector, Micros(2000), Micros(100000)));
    settle(m);
    out.push_back({"weak", m});
  }
  {
    DiskModel m = disk_of((big ? 1024 : 512) * mib, Micros(10000));
    const std::uint64_t sectors = m.bytes / sector;
    // 8 MiB: scraping its inside sector by sector is what ddrescue's default
    // does, 16,384 failed reads.
    m.failure_wait = Micros(2000);
    m.areas.push_back(bad(sectors / 2 + 3, 8 * mib / sector));
    settle(m);
    out.push_back({"crash", m});
  }
  {
    DiskModel m = disk_of((big ? 4096 : 1024) * mib, Micros(10000));
    const std::uint64_t sectors = m.bytes / sector;
    halo_around(m, sectors / 4 + 11, 2 * mib / sector, 4096, Micros(20000));
    for (std::uint64_t s : random_sectors(rng, 0, sectors, 300)) m.areas.push_back(bad(s, 1));
    std::uniform_int_distribution<std::uint64_t> size(20, 400);
    for (std::uint64_t s : random_sectors(rng, 0, sectors - 1000, 20)) m.areas.push_back(bad(s, size(rng)));
    for (int i = 1; i <= 3; ++i) m.areas.push_back(slow(sectors / 4 * i + sectors / 8, 8 * mib / sector, {}, Micros(150000)));
    settle(m);
    out.push_back({"mix", m});
  }
  return out;
}

struct RunFigures {
  double seconds = 0;      // the program's run, start to exit
  double good_99 = 0;      // until 99% of the good bytes had come back once
  std::uint64_t requests = 0, failed = 0;
  std::uint64_t good_unread = 0;  // good bytes the map does not mark finished
  long peak_kib = 0;
  bool ok = false;
};

std::uint64_t good_unread(const DiskModel& model, const std::string& map_path) {
  const torvek::MapParse parsed = torvek::parse_map_text(torvek::fixtures::read_file(map_path));
  if (!parsed.map) return model.bytes;
  std::uint64_t unread = 0;
  for (const torvek::MapBlock& b : parsed.map->blocks) {
    if (b.status == torvek::BlockStatus::finished) continue;
    for (std::uint64_t s = b.block.pos / sector; s * sector < b.block.end(); ++s)
      if (!torvek::testing::bad_sector(model, s)) unread += sector;
  }
  return unread;
}

RunFigures rescue_once(DamagedDiskMount& disk, std::vector<std::string> words, const std::string& image,
                       const std::string& map) {
  fs::remove(image);
  fs::remove(map);
  disk.clear_requests();
  RunFigures f;
  const torvek::bench::MeasuredRun m = torvek::bench::measured_run(words);
  f.ok = m.ok;
  f.seconds = m.seconds;
  f.peak_kib = m.peak_kib;
  const std::vector<torvek::testing::DiskRequest> log = disk.requests();
  // TORVEK_BENCH_LOG names a file for the request log of each run, one
  // request a line (sector, sectors, ok or failed, seconds), the last run
  // of a program kept.
  if (const char* to = std::getenv("TORVEK_BENCH_LOG"); to && *to) {
    std::ofstream out(std::string(to) + "-" + fs::path(words[0]).filename().string() + ".log");
    for (const auto& r : log)
      out << r.offset / sector << ' ' << r.size / sector << (r.failed ? " failed " : " ok ") << r.done_at << '\n';
  }
  const torvek::testing::RequestTally t = tally(disk.model(), log);
  f.good_99 = t.good_99_seconds;
  f.requests = t.requests;
  f.failed = t.failed;
  f.good_unread = good_unread(disk.model(), map);
  return f;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct CaseSummary {
  std::string name;
  std::vector<double> end_ratio, good_99_ratio;
  RunFigures ours, theirs;  // the last pair's counts
};
std::vector<CaseSummary> summaries;

void rescue_pairs(benchmark::State& state, DamagedDiskMount& disk, bool scrape, const std::string& name) {
  // The copies go to memory: the benchmark measures the reading, not this
  // host's disk (torvek syncs its image before each save of its map).
  const torvek::testing::TempDir dir("/dev/shm");
  const std::string ours_img = dir.file("ours.img"), ours_map = dir.file("ours.img.map");
  const std::string theirs_img = dir.file("theirs.img"), theirs_map = dir.file("theirs.map");
  std::vector<std::string> ours = {torvek::bench::torvek_binary(), "rescue"}, theirs = {"ddrescue"};
  if (!scrape) ours.push_back("--no-scrape"), theirs.push_back("-n");
  ours.insert(ours.end(), {disk.image_path(), ours_img});
  theirs.insert(theirs.end(), {disk.image_path(), theirs_img, theirs_map});
  CaseSummary summary{name, {}, {}, {}, {}};
  for (auto _ : state) {
    for (int i = 0; i < torvek::bench::bench_pairs(); ++i) {
      const RunFigures a = rescue_once(disk, ours, ours_img, ours_map);
      const RunFigures b = rescue_once(disk, theirs, theirs_img, theirs_map);
      if (!a.ok || !b.ok) {
        state.SkipWithError((name + ": a rescue failed").c_str());
        return;
      }
      summary.end_ratio.push_back(a.seconds / b.seconds);
      if (a.good_99 > 0 && b.good_99 > 0) summary.good_99_ratio.push_back(a.good_99 / b.good_99);
      summary.ours = a;
      summary.theirs = b;
    }
  }
  state.counters["end_ratio"] = median(summary.end_ratio);
  state.counters["good99_ratio"] = median(summary.good_99_ratio);
  state.counters["failed_ours"] = static_cast<double>(summary.ours.failed);
  state.counters["failed_ddrescue"] = static_cast<double>(summary.theirs.failed);
  summaries.push_back(std::move(summary));
}

void print_summary() {
  std::printf("\n%-22s %22s %22s %17s %17s %21s\n", "case", "end ratio med [min,max]", "99% ratio med [min,max]",
              "failed us/dd", "requests us/dd", "good unread us/dd");
  for (const CaseSummary& s : summaries) {
    const auto range = [](const std::vector<double>& v) {
      char text[64];
      if (v.empty()) return std::string("-");
      std::snprintf(text, sizeof text, "%.2f [%.2f,%.2f]", median(v), *std::min_element(v.begin(), v.end()),
                    *std::max_element(v.begin(), v.end()));
      return std::string(text);
    };
    std::printf("%-22s %22s %22s %8lu/%-8lu %8lu/%-8lu %10lu/%-10lu\n", s.name.c_str(), range(s.end_ratio).c_str(),
                range(s.good_99_ratio).c_str(), static_cast<unsigned long>(s.ours.failed),
                static_cast<unsigned long>(s.theirs.failed), static_cast<unsigned long>(s.ours.requests),
                static_cast<unsigned long>(s.theirs.requests), static_cast<unsigned long>(s.ours.good_unread),
                static_cast<unsigned long>(s.theirs.good_unread));
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (std::system("command -v ddrescue >/dev/null") != 0) {
    std::printf("no rescue benchmark: ddrescue is not installed (Debian: gddrescue)\n");
    return 0;
  }
  std::vector<std::unique_ptr<DamagedDiskMount>> disks;
  for (Pattern& p : patterns()) {
    disks.push_back(std::make_unique<DamagedDiskMount>(std::move(p.model)));
    DamagedDiskMount& disk = *disks.back();
    if (!disk.mounted()) {
      std::printf("no rescue benchmark: %s\n", disk.why_not().c_str());
      return 0;
    }
    for (const bool scrape : {false, true}) {
      const std::string name = p.name + (scrape ? "/default" : "/no-scrape");
      benchmark::RegisterBenchmark(name.c_str(), [&disk, scrape, name](benchmark::State& s) {
        rescue_pairs(s, disk, scrape, name);
      })->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  print_summary();
  benchmark::Shutdown();
  return 0;
}
