// torvek mount against reading the image itself, in the same run. A 256 MiB
// image whose map marks every byte finished is read whole in 1 MiB reads:
// - through the mount without --on-demand and with it (the same path for
//   finished sectors: every read reaches torvek, and goes out by splice);
// - from the image itself;
// each with the image in the page cache (the worst case for the mount:
// nothing left to measure but its own cost) and with the image's pages
// dropped first (posix_fadvise), as a rescued image on a disk is read the
// first time. The worst reads for the mount's own bookkeeping come last:
// 4 KiB at 65,536 random places, each a request of its own and a range of
// its own in IMAGE.accessed, through the mount and directly.
// Root and /dev/fuse needed; about a minute, so run by hand:
// build/bench/mount_bench. Prints the medians, the rate of each mount
// read as a share of the direct one's (goal: at least 0.90), and the
// spread of that share over the repetitions.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/ratio_reporter.h"
#include "tests/disk/disk_test_support.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/support/temp_dir.h"
#include "tests/support/torvek_process.h"

namespace {

using torvek::bench::add_repeated_timed_by_hand;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr std::size_t disk_bytes = 256 * 1024 * 1024;
constexpr std::size_t large_read = 1024 * 1024;
constexpr std::size_t small_read = 4096;
constexpr int small_reads = 65536;
constexpr int repetitions = 9;

std::string torvek_binary() {
  const char* given = std::getenv("TORVEK_BINARY");
  return given && *given ? given : TORVEK_BINARY;
}

// The kernel forgets the file's cached pages (clean ones: all of them).
void drop_cache(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

// Seconds to read the whole file in large reads; negative on a failure.
double read_whole(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  std::vector<char> buf(large_read);
  std::size_t total = 0;
  const auto start = Clock::now();
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0) {
      ::close(fd);
      return -1;
    }
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  ::close(fd);
  return total == disk_bytes ? seconds : -1;
}

// Seconds for small reads at places spread at random over the file.
double read_scattered(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char buf[small_read];
  std::uint32_t x = 2463534242u;
  const auto start = Clock::now();
  for (int i = 0; i < small_reads; ++i) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    const off_t at = static_cast<off_t>(x % (disk_bytes / small_read)) * static_cast<off_t>(small_read);
    if (::pread(fd, buf, small_read, at) != static_cast<ssize_t>(small_read)) {
      ::close(fd);
      return -1;
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  ::close(fd);
  return seconds;
}

// The source, the finished image and its map, and one torvek mount of
// them at a time, in either mode.
class Rig {
 public:
  Rig() {
    const std::string bytes = torvek::testing::patterned_bytes(disk_bytes, 7);
    torvek::fixtures::write_file(source_, bytes);
    torvek::fixtures::write_file(image_, bytes);
    char map[128];
    std::snprintf(map, sizeof map, "0 + 1\n0 0x%zX +\n", disk_bytes);
    torvek::fixtures::write_file(image_ + ".map", map);
    fs::create_directory(mountpoint_);
  }
  ~Rig() { unmount(); }

  const std::string& image() const { return image_; }
  std::string disk() const { return mountpoint_ + "/disk.img"; }

  // The mount in `on_demand` mode is up; false when it would not come.
  bool mount(bool on_demand) {
    if (process_ && on_demand_ == on_demand) return true;
    unmount();
    fs::remove(image_ + ".accessed");
    std::vector<std::string> args = {"mount", source_, image_, mountpoint_};
    if (on_demand) args.insert(args.begin() + 1, "--on-demand");
    process_ = std::make_unique<torvek::testing::TorvekProcess>(torvek_binary(), args, dir_.path());
    on_demand_ = on_demand;
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < end) {
      struct stat st {};
      if (::stat(disk().c_str(), &st) == 0 && static_cast<std::size_t>(st.st_size) == disk_bytes) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  void unmount() {
    if (!process_) return;
    std::system(("fusermount -u '" + mountpoint_ + "' 2>/dev/null").c_str());
    process_->status();
    process_.reset();
  }

 private:
  torvek::testing::TempDir dir_;
  std::string source_ = dir_.file("source.img");
  std::string image_ = dir_.file("copy.img");
  std::string mountpoint_ = dir_.file("m");
  std::unique_ptr<torvek::testing::TorvekProcess> process_;
  bool on_demand_ = false;
};

// Each repetition's seconds, by benchmark, for the spread of the ratios.
std::map<std::string, std::vector<double>> times;

enum class Cache { warm, cold };

// One pass of `read` over `path` per repetition, with what is to be cold
// dropped first.
void timed(benchmark::State& state, const std::string& name, const std::string& path,
           const std::vector<std::string>& to_drop, double (*read)(const std::string&)) {
  for (auto _ : state) {
    for (const std::string& p : to_drop) drop_cache(p);
    const double seconds = read(path);
    if (seconds < 0) {
      state.SkipWithError(("cannot read " + path).c_str());
      return;
    }
    state.SetIterationTime(seconds);
    times[name].push_back(seconds);
  }
}

void print_share(const torvek::bench::RatioReporter& r, const char* what, const std::string& mount,
                 const std::string& direct) {
  const double m = r.seconds(mount), d = r.seconds(direct);
  if (m <= 0 || d <= 0) return;
  const std::vector<double>& a = times[mount];
  const std::vector<double>& b = times[direct];
  double low = 1e9, high = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    low = std::min(low, b[i] / a[i]);
    high = std::max(high, b[i] / a[i]);
  }
  std::printf("%s: %s %.1f ms, %s %.1f ms: the mount reads at %.2f of the direct rate (goal: at least 0.90), "
              "pairs %.2f to %.2f\n",
              what, mount.c_str(), m * 1e3, direct.c_str(), d * 1e3, d / m, low, high);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0) {
    std::printf("no mount benchmark: a FUSE mount needs root and /dev/fuse\n");
    return 0;
  }
  Rig rig;
  const std::string image = rig.image(), disk = rig.disk();
  const auto through = [&rig](bool on_demand, benchmark::State& s) {
    if (!rig.mount(on_demand)) s.SkipWithError("torvek mount did not come up");
  };
  struct Case {
    const char* name;
    int mode;  // 0: the image itself, 1: the mount, 2: the on-demand mount
    Cache image_cache;
    double (*read)(const std::string&);
  };
  const Case cases[] = {
      {"ImageWarm", 0, Cache::warm, read_whole},
      {"MountWarmImage", 1, Cache::warm, read_whole},
      {"OnDemandWarmImage", 2, Cache::warm, read_whole},
      {"ImageCold", 0, Cache::cold, read_whole},
      {"MountColdImage", 1, Cache::cold, read_whole},
      {"OnDemandColdImage", 2, Cache::cold, read_whole},
      {"ImageScattered", 0, Cache::warm, read_scattered},
      {"MountScattered", 1, Cache::warm, read_scattered},
      {"OnDemandScattered", 2, Cache::warm, read_scattered},
  };
  for (const Case& c : cases) {
    add_repeated_timed_by_hand(c.name, repetitions, [&, c](benchmark::State& s) {
      if (c.mode != 0) through(c.mode == 2, s);
      std::vector<std::string> to_drop;
      if (c.image_cache == Cache::cold) to_drop.push_back(image);
      // The page cache holds the image before the pass that counts: one
      // read first.
      if (c.image_cache == Cache::warm) read_whole(image);
      timed(s, c.name, c.mode == 0 ? image : disk, to_drop, c.read);
    });
  }
  torvek::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  rig.unmount();
  print_share(reporter, "image in the page cache, through the mount", "MountWarmImage", "ImageWarm");
  print_share(reporter, "image in the page cache, --on-demand", "OnDemandWarmImage", "ImageWarm");
  print_share(reporter, "image read from its disk, through the mount", "MountColdImage", "ImageCold");
  print_share(reporter, "image read from its disk, --on-demand", "OnDemandColdImage", "ImageCold");
  print_share(reporter, "4 KiB at random places, through the mount", "MountScattered", "ImageScattered");
  print_share(reporter, "4 KiB at random places, --on-demand", "OnDemandScattered", "ImageScattered");
  benchmark::Shutdown();
  return 0;
}
