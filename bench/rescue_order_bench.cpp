// torvek rescue --no-scrape against GNU ddrescue -n on a disk that holds a
// file system: FAT32 and ext4 of 256 MiB, a quarter used by files spread
// over the disk (each written after a filler that was then deleted), three
// bad areas (one in a file, two in free space), served by the damaged-disk
// simulator with a disk's costs (a fixed cost a read, 400 MB/s, a seek when
// a read does not follow the last). Measured from the simulator's log: the
// time until every good sector the file system uses (its structures and
// its live files) has been returned, beside ddrescue -n's time to its end;
// goal at most 0.35x. Each torvek run is paired with a ddrescue run back to
// back; the reporter gives medians and the spread. Also checked: the
// image's allocated sectors equal the source's. Root, /dev/fuse, mtools,
// mkfs.ext4 and ddrescue needed; a minute or so, so run by hand:
//   build/bench/rescue_order_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/measured_run.h"
#include "bench/ratio_reporter.h"
#include "files/disk_files.h"
#include "platform/disk/open_device.h"
#include "tests/disk/damaged_disk_fuse.h"
#include "tests/fixtures/fs_images.h"
#include <random>
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using torvek::ByteRange;
using torvek::testing::DamagedDiskMount;
using torvek::testing::DiskArea;
using torvek::testing::DiskModel;
using torvek::testing::DiskRequest;
using torvek::testing::Micros;

constexpr std::uint64_t mib = 1024 * 1024;
constexpr std::uint64_t sector = 512;
constexpr unsigned disk_mib = 256;
constexpr double goal_ratio = 0.35;

// Bytes without runs of one value, as a person's files hold.
std::string file_bytes(std::size_t size, unsigned seed) {
  std::mt19937_64 random(seed);
  std::string out(size, '\0');
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    const std::uint64_t w = random();
    std::memcpy(out.data() + i, &w, 8);
  }
  return out;
}

// 64 MiB of files, each after a deleted filler of three times its size, so
// that they lie over the whole disk.
std::vector<torvek::fixtures::ImageFile> quarter_used() {
  std::vector<torvek::fixtures::ImageFile> files;
  for (int i = 0; i < 16; ++i) {
    files.push_back({"/filler" + std::to_string(i), file_bytes(9 * mib, 100u + static_cast<unsigned>(i)), true});
    files.push_back({"/data/file" + std::to_string(i), file_bytes(4 * mib, static_cast<unsigned>(i)), false});
  }
  return files;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Case {
  std::string name;
  std::string image;
  std::vector<ByteRange> used;  // sorted, merged
  DiskModel model;
};

std::vector<ByteRange> used_of(const std::string& image) {
  torvek::DeviceOpen opened = torvek::open_sector_device(image, torvek::DriveKind::image, {});
  const torvek::DiskFiles disk = torvek::walk_disk_files(*opened.device, {.allocation = true});
  std::vector<ByteRange> used;
  for (const auto& fs : disk.file_systems) used.insert(used.end(), fs.allocated.begin(), fs.allocated.end());
  for (const auto& f : disk.files)
    if (f.state == torvek::FileState::live)
      for (const auto& r : f.runs)
        if (r.kind == torvek::RunKind::stored) used.push_back({r.device_offset, r.device_offset + r.length});
  std::sort(used.begin(), used.end(), [](const ByteRange& a, const ByteRange& b) { return a.begin < b.begin; });
  std::vector<ByteRange> merged;
  for (const ByteRange& r : used)
    if (!merged.empty() && r.begin <= merged.back().end)
      merged.back().end = std::max(merged.back().end, r.end);
    else
      merged.push_back(r);
  return merged;
}

// When every good sector of `used` had been returned once; 0 if never.
double used_held_at(const Case& c, const std::vector<DiskRequest>& log) {
  const std::uint64_t sectors = c.model.bytes / sector;
  std::vector<char> wanted(sectors, 0);
  std::uint64_t left = 0;
  for (const ByteRange& r : c.used)
    for (std::uint64_t s = r.begin / sector; s * sector < r.end && s < sectors; ++s)
      if (!wanted[s] && !torvek::testing::bad_sector(c.model, s)) wanted[s] = 1, ++left;
  for (const DiskRequest& q : log) {
    for (std::uint64_t s = q.offset / sector; s * sector < q.offset + q.returned && s < sectors; ++s)
      if (wanted[s]) wanted[s] = 0, --left;
    if (left == 0) return q.done_at;
  }
  return 0;
}

Case make_case(torvek::fixtures::FsKind kind, const std::string& dir) {
  Case c;
  c.name = torvek::fixtures::fs_kind_name(kind);
  c.image = dir + "/" + c.name + ".img";
  fs::create_directories(dir + "/stage-" + c.name);
  const std::string why = torvek::fixtures::build_fs_image(kind, c.image, disk_mib, quarter_used(), dir + "/stage-" + c.name);
  if (!why.empty()) {
    std::fprintf(stderr, "%s: %s\n", c.name.c_str(), why.c_str());
    return c;
  }
  c.used = used_of(c.image);
  DiskModel& m = c.model;
  m.bytes = std::uint64_t{disk_mib} * mib;
  m.per_request = Micros(30);
  m.per_mib = Micros(2500);
  m.seek = Micros(2000);
  m.failure_wait = Micros(10000);
  m.content = c.image;
  // One bad area in the middle of a file, two in free space.
  const ByteRange& mid = c.used[c.used.size() / 2];
  m.areas = {{(mid.begin + mid.end) / 2 / sector, 64, true, {}, {}}};
  for (std::uint64_t s : {m.bytes / 3 / sector, m.bytes / 4 * 3 / sector}) {
    bool in_used = false;
    for (const ByteRange& r : c.used) in_used = in_used || (s * sector < r.end + mib && r.begin < s * sector + mib);
    if (!in_used) m.areas.push_back({s, 200, true, {}, {}});
  }
  std::sort(m.areas.begin(), m.areas.end(), [](const DiskArea& a, const DiskArea& b) { return a.first < b.first; });
  return c;
}

void run_pair(benchmark::State& state, const Case& c, bool ours) {
  for (auto _ : state) {
    DamagedDiskMount disk(c.model);
    if (!disk.mounted()) return state.SkipWithError(disk.why_not().c_str());
    torvek::testing::TempDir dir;
    const std::string copy = dir.file("copy.img");
    torvek::bench::MeasuredRun run;
    if (ours) {
      run = torvek::bench::measured_run({torvek::bench::torvek_binary(), "rescue", "--no-scrape", disk.image_path(), copy});
    } else {
      run = torvek::bench::measured_run({"ddrescue", "-q", "-n", disk.image_path(), copy, dir.file("copy.map")});
    }
    if (!run.ok) return state.SkipWithError("the rescue failed");
    const std::vector<DiskRequest> log = disk.requests();
    const double held = used_held_at(c, log);
    const double end = log.empty() ? 0 : log.back().done_at;
    state.SetIterationTime(ours ? held : end);
    state.counters["used_held_s"] = held;
    state.counters["end_s"] = end;
    // The image's allocated sectors equal the source's, bad ones aside.
    if (ours) {
      const std::string a = read_text(c.image), b = read_text(copy);
      std::uint64_t differ = 0;
      for (const ByteRange& r : c.used)
        for (std::uint64_t s = r.begin / sector; s * sector < r.end; ++s)
          if (!torvek::testing::bad_sector(c.model, s) &&
              a.compare(s * sector, sector, b, s * sector, sector) != 0)
            ++differ;
      state.counters["used_sectors_differing"] = static_cast<double>(differ);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  torvek::testing::TempDir dir;
  std::vector<Case> cases;
  for (auto kind : {torvek::fixtures::FsKind::fat32, torvek::fixtures::FsKind::ext4}) cases.push_back(make_case(kind, dir.path()));
  const int pairs = torvek::bench::bench_pairs();
  for (const Case& c : cases) {
    if (c.used.empty()) continue;
    torvek::bench::add_repeated_timed_by_hand(c.name + "/torvek_until_used_held", pairs,
                                              [&c](benchmark::State& s) { run_pair(s, c, true); });
    torvek::bench::add_repeated_timed_by_hand(c.name + "/ddrescue_n_to_end", pairs,
                                              [&c](benchmark::State& s) { run_pair(s, c, false); });
  }
  benchmark::RunSpecifiedBenchmarks();
  std::printf("goal: torvek_until_used_held at most %.2fx ddrescue_n_to_end (medians)\n", goal_ratio);
  benchmark::Shutdown();
  return 0;
}
