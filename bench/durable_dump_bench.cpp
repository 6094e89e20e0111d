// The durable dump against the plain tools that make a copy as durable,
// into a journaled ext4 of the benchmark's own, each pair in the same run:
// - `torvek dump` of a page-cached 1 GiB and 4 GiB image, beside
//   `tr -d '\032' <img >out && sync -f out` (bytes 26 dropped, synced);
// - `torvek dump` of a 256 MiB loop device, which it reads with direct
//   I/O, beside `dd bs=1M iflag=direct conv=fsync` of the same device;
// - the full-screen read of the 1 GiB image (the program's screen on the
//   test console) beside `torvek dump` of it.
// Root only; long (some minutes), so it is run by hand:
// scripts/bench-durable.sh. Prints the medians and their ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>

#include "bench/ext4_mount.h"
#include "bench/gib_image.h"
#include "bench/ratio_reporter.h"

namespace {

using torvek::bench::add_repeated;

using torvek::bench::GibImage;
using torvek::bench::run_shell;

constexpr std::uint64_t mib_sectors = 2048;
constexpr std::uint64_t ext4_gibibytes = 16;  // room for every output of the run at once

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// The binary of this build; TORVEK_BINARY in the environment names
// another (a copy of an older build, for figures before and after).
std::string torvek_binary() {
  const char* given = std::getenv("TORVEK_BINARY");
  return given && *given ? given : TORVEK_BINARY;
}

void dump_binary(benchmark::State& state, const std::string& source, const std::string& target) {
  const std::string command = quoted(torvek_binary()) + " dump " + quoted(source) + " " + quoted(target) + " >/dev/null";
  for (auto _ : state)
    if (!run_shell(command)) state.SkipWithError("torvek dump failed");
}

void tr_sync(benchmark::State& state, const std::string& image, const std::string& out) {
  const std::string command = "tr -d '\\032' <" + quoted(image) + " >" + quoted(out) + " && sync -f " + quoted(out);
  for (auto _ : state)
    if (!run_shell(command)) state.SkipWithError("tr or sync failed");
}

void dd_direct(benchmark::State& state, const std::string& device, const std::string& out) {
  const std::string command =
      "dd if=" + quoted(device) + " of=" + quoted(out) + " bs=1M iflag=direct conv=fsync status=none";
  for (auto _ : state)
    if (!run_shell(command)) state.SkipWithError("dd failed");
}

void full_screen(benchmark::State& state, const GibImage& image, const std::string& target) {
  const torvek::DriveMap map = torvek::bench::drives_over(image.path, torvek::DriveKind::image, target);
  for (auto _ : state) {
    try {
      if (!torvek::bench::dump_whole_drive(map, image.sectors)) state.SkipWithError("the read did not complete");
    } catch (const std::exception& e) {  // a failure of the services; the mount must still be undone
      state.SkipWithError(e.what());
    }
  }
}

void print_ratio(const torvek::bench::RatioReporter& r, const char* what, const char* product, const char* baseline,
                 double goal) {
  const double p = r.seconds(product), b = r.seconds(baseline);
  if (p > 0 && b > 0)
    std::printf("%s: %s %.1f ms, %s %.1f ms, ratio %.3f (goal: at most %.2f)\n", what, product, p * 1e3, baseline,
                b * 1e3, p / b, goal);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const torvek::bench::Ext4Mount ext4(ext4_gibibytes);
  if (!ext4.mounted()) {
    std::printf("no durable dump benchmark: %s\n", ext4.why_not().c_str());
    return 0;
  }
  const std::string fs = ext4.path();
  const GibImage one(1024 * mib_sectors), four(4096 * mib_sectors), small(256 * mib_sectors);
  const torvek::bench::LoopDevice loop(small.path);
  for (const GibImage* image : {&one, &four, &small}) torvek::bench::warm_cache(image->path);
  for (const char* target : {"/dump1", "/dump4", "/loop", "/screen"}) std::filesystem::create_directory(fs + target);

  add_repeated("Dump1GiB", 5, [&](benchmark::State& s) { dump_binary(s, one.path, fs + "/dump1"); });
  add_repeated("TrSync1GiB", 5, [&](benchmark::State& s) { tr_sync(s, one.path, fs + "/tr1.out"); });
  add_repeated("Dump4GiB", 3, [&](benchmark::State& s) { dump_binary(s, four.path, fs + "/dump4"); });
  add_repeated("TrSync4GiB", 3, [&](benchmark::State& s) { tr_sync(s, four.path, fs + "/tr4.out"); });
  if (loop.device().empty()) {
    std::printf("no loop device benchmark: %s\n", loop.why_not().c_str());
  } else {
    add_repeated("DumpDirectLoop", 5, [&](benchmark::State& s) { dump_binary(s, loop.device(), fs + "/loop"); });
    add_repeated("DdDirectLoop", 5, [&](benchmark::State& s) { dd_direct(s, loop.device(), fs + "/dd.out"); });
  }
  add_repeated("FullScreen1GiB", 5, [&](benchmark::State& s) { full_screen(s, one, fs + "/screen"); });
  torvek::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print_ratio(reporter, "1 GiB into ext4", "Dump1GiB", "TrSync1GiB", 0.9);
  print_ratio(reporter, "4 GiB into ext4", "Dump4GiB", "TrSync4GiB", 0.9);
  print_ratio(reporter, "256 MiB direct-I/O loop device", "DumpDirectLoop", "DdDirectLoop", 1.1);
  print_ratio(reporter, "full-screen read of 1 GiB", "FullScreen1GiB", "Dump1GiB", 1.05);
  benchmark::Shutdown();
  return 0;
}
