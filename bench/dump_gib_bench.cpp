// The dump of a whole 1 GiB image of mixed text, random and empty sectors
// through the host disk and file services, beside a plain copy of it in
// 1 MiB blocks that drops the bytes 26 into files of the dump's size, each
// fsynced as the dump's are. Then the same from a loop device over the
// image (root only), beside the copy reading the device as
// `dd bs=1M iflag=direct` does. Each is run five times; prints the median
// times and their ratios.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <string>

#include "bench/gib_image.h"
#include "bench/ratio_reporter.h"

namespace {

using torvek::bench::GibImage;
using torvek::bench::LoopDevice;

const char* const dump_image = "DumpImage";
const char* const copy_image = "CopyImage";
const char* const dump_device = "DumpDevice";
const char* const copy_device = "DirectCopyDevice";
const char* const dd_device = "DdDevice";
constexpr int repetitions = 5;  // each one read of the whole image; the median counts

void dump(benchmark::State& state, const std::string& source, torvek::DriveKind kind, const std::string& target) {
  const torvek::DriveMap map = torvek::bench::drives_over(source, kind, target);
  for (auto _ : state)
    if (!torvek::bench::dump_whole_drive(map, torvek::bench::gib_sectors))
      state.SkipWithError("the dump did not complete");
}

void copy(benchmark::State& state, const std::string& source, bool direct, const std::string& target) {
  for (auto _ : state) torvek::bench::copy_without_26(source, direct, target);
}

// The read alone, by dd itself, to show the copy reads no slower than it.
void dd(benchmark::State& state, const std::string& device) {
  const std::string command = "dd if=" + device + " of=/dev/null bs=1M iflag=direct status=none";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("dd failed");
}

void add(const char* name, std::function<void(benchmark::State&)> run) {
  torvek::bench::add_repeated(name, repetitions, std::move(run));
}

void print_ratio(const torvek::bench::RatioReporter& r, const char* what, const char* product, const char* baseline,
                 double goal) {
  const double p = r.seconds(product), b = r.seconds(baseline);
  if (p > 0 && b > 0)
    std::cout << what << ": dump " << p * 1e3 << " ms, baseline " << b * 1e3 << " ms, ratio " << p / b
              << " (goal: at most " << goal << ")\n";
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const GibImage image;
  add(dump_image, [&](benchmark::State& s) { dump(s, image.path, torvek::DriveKind::image, image.target); });
  add(copy_image, [&](benchmark::State& s) { copy(s, image.path, false, image.target); });
  const LoopDevice loop(image.path);
  if (loop.device().empty()) {
    std::cout << "no block device benchmark: " << loop.why_not() << '\n';
  } else {
    add(dump_device,
        [&](benchmark::State& s) { dump(s, loop.device(), torvek::DriveKind::block_device, image.target); });
    add(copy_device, [&](benchmark::State& s) { copy(s, loop.device(), true, image.target); });
    add(dd_device, [&](benchmark::State& s) { dd(s, loop.device()); });
  }
  torvek::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print_ratio(reporter, "1 GiB image", dump_image, copy_image, 1.1);
  print_ratio(reporter, "1 GiB loop device", dump_device, copy_device, 1.2);
  const double dd_seconds = reporter.seconds(dd_device);
  if (dd_seconds > 0) std::cout << "dd of the device alone " << dd_seconds * 1e3 << " ms" << std::endl;
  benchmark::Shutdown();
  return 0;
}
