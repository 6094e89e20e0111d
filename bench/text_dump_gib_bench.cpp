// The cost of --text on a whole read: the dump of the 1 GiB image of mixed
// text, random and empty sectors with --text beside the plain dump of the
// same image into the same target. Each is run five times; prints the
// median times and their ratio (goal: at most 1.15). (--split is left
// out: on this image it makes a file of every 32 sectors, and its time is
// that of creating and syncing 65,536 files.)
#include <benchmark/benchmark.h>

#include <iostream>

#include "bench/gib_image.h"
#include "bench/ratio_reporter.h"

namespace {

using torvek::bench::GibImage;

constexpr int repetitions = 5;  // each one read of the whole image; the median counts

void add(const char* name, const torvek::DriveMap& map, bool text_only) {
  benchmark::RegisterBenchmark(name,
                               [&map, text_only](benchmark::State& state) {
                                 for (auto _ : state)
                                   if (!torvek::bench::dump_whole_drive(map, torvek::bench::gib_sectors, text_only))
                                     state.SkipWithError("the dump did not complete");
                               })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1)
      ->Repetitions(repetitions);
}

void print_ratio(const torvek::bench::RatioReporter& r, const char* product, const char* baseline) {
  const double p = r.seconds(product), b = r.seconds(baseline);
  if (p > 0 && b > 0)
    std::cout << product << " " << p * 1e3 << " ms, " << baseline << " " << b * 1e3 << " ms, ratio " << p / b
              << " (goal: at most 1.15)\n";
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const GibImage image;
  const torvek::DriveMap map = torvek::bench::drives_over(image.path, torvek::DriveKind::image, image.target);
  add("PlainDump", map, false);
  add("TextDump", map, true);
  torvek::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print_ratio(reporter, "TextDump", "PlainDump");
  benchmark::Shutdown();
  return 0;
}
