// Every sector of a 65,536-sector image read one by one through the host
// disk services, beside a plain read of the same file in 64 KiB blocks.
// Prints both times and their ratio.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <iostream>
#include <random>
#include <stdexcept>
#include <string>

#include "bench/ratio_reporter.h"
#include "platform/disk/host_disks.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/support/temp_dir.h"

namespace {

// Writes one image of pseudo-random bytes, then times two ways of reading it whole. Both
// benchmarks borrow the same Setup, which main builds first and keeps until they have run.
// RatioReporter collects the times, and main looks them up again by the two names below.
constexpr unsigned image_sectors = 65536;
constexpr std::size_t block = 64 * 1024;
const char* const reads_name = "SectorReads";
const char* const baseline_name = "BlockReads";

struct Setup {
  // Declared before image, whose initializer calls dir.file.
  torvek::testing::TempDir dir;
  std::string image = dir.file("disk.img");
  Setup() {
    // A fixed seed gives the same bytes on every run.
    std::mt19937 random(65536);
    std::string bytes(std::size_t{image_sectors} * torvek::sector_size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    torvek::fixtures::write_file(image, bytes);
  }
};

void sector_reads(benchmark::State& state, const Setup& setup) {
  torvek::DriveMap map;
  map['A'] = torvek::Drive{setup.image, torvek::DriveKind::image, {}};
  std::string buffer;
  for (auto _ : state) {
    // Opened anew in each pass, so the cost of opening is timed here as it is in block_reads.
    torvek::HostDisks disks(map);
    const std::unique_ptr<torvek::SectorDevice> device = disks.open_device('A');
    unsigned long sum = 0;
    for (unsigned s = 0; s < image_sectors; ++s) {
      // The 512-byte buffer is refilled before each read, and that work counts in the measured
      // time.
      buffer.assign(511, ' ');
      buffer += '\0';
      device->read(s, 1, buffer.data());
      // Takes a different byte from sector to sector: sector 513 adds byte 1.
      sum += static_cast<unsigned char>(buffer[s % 512]);
    }
    benchmark::DoNotOptimize(sum);
  }
}

void block_reads(benchmark::State& state, const Setup& setup) {
  std::string buffer(block, '\0');
  for (auto _ : state) {
    const int fd = ::open(setup.image.c_str(), O_RDONLY);
    if (fd < 0) throw std::runtime_error("cannot open the image");
    unsigned long sum = 0;
    // A return of 0 at the end of the file ends the loop.
    for (ssize_t n; (n = ::read(fd, buffer.data(), block)) > 0;) sum += static_cast<unsigned char>(buffer[0]);
    ::close(fd);
    benchmark::DoNotOptimize(sum);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const Setup setup;
  for (auto [name, run] : {std::pair{reads_name, &sector_reads}, std::pair{baseline_name, &block_reads}})
    benchmark::RegisterBenchmark(name, run, std::cref(setup))->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
  torvek::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double reads = reporter.seconds(reads_name);
  const double blocks = reporter.seconds(baseline_name);
  // Also keeps the division below from a zero divisor.
  if (reads > 0 && blocks > 0)
    std::cout << "sector reads " << reads * 1e3 << " ms, block reads " << blocks * 1e3
              << " ms, ratio " << reads / blocks << std::endl;
  benchmark::Shutdown();
  return 0;
}
