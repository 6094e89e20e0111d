// The phrase search over a whole 65,536-sector image for a phrase that is
// not on it, through the host disk services and the test console, beside a
// plain scan of the same file: 64 KiB reads and a search of an upper-cased
// copy of each block. Prints both times and their ratio.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

#include "browser/goto_search.h"
#include "bench/ratio_reporter.h"
#include "platform/disk/host_disks.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_console.h"

namespace {

constexpr long image_sectors = 65536;
constexpr std::size_t block_bytes = 64 * 1024;
const std::string phrase = "quantum flux";  // in no sector

// Text of mixed-case words and line ends, so the scan sees letters to fold
// and first letters of the phrase that lead nowhere.
std::string image_text() {
  static const char* const words[] = {"Quarry ", "salvage ", "Sector ", "floppy ", "qua ",
                                      "DATA ",   "flux\r\n",  "text ",   "Quantum", "disk "};
  std::string out;
  out.reserve(image_sectors * torvek::sector_size);
  for (std::size_t i = 0; out.size() < image_sectors * torvek::sector_size; ++i)
    out += words[(i * 7 + i / 3) % 10];
  out.resize(image_sectors * torvek::sector_size);
  return out;
}

struct Image {
  torvek::testing::TempDir dir;
  std::string path = dir.file("search.img");
  Image() {
    const std::string bytes = image_text();
    std::string upper = bytes;
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    if (upper.find("QUANTUM FLUX") != std::string::npos)
      throw std::logic_error("the image holds the phrase");
    torvek::fixtures::write_file(path, bytes);
  }
};

Image& image() {
  static Image img;
  return img;
}

void product_search(benchmark::State& state) {
  torvek::DriveMap map;
  map['A'] = torvek::Drive{image().path, torvek::DriveKind::image, {}};
  torvek::HostDisks disks(map);
  const std::unique_ptr<torvek::SectorDevice> device = disks.open_device('A');
  for (auto _ : state) {
    torvek::testing::TestConsole console;
    console.type(phrase).enter();
    long sector = 0;
    torvek::phrase_search(console, *device, sector, image_sectors - 1);
    if (sector != 0 || console.beeps() != 1) state.SkipWithError("the phrase was found");
    benchmark::DoNotOptimize(sector);
  }
}

void baseline_scan(benchmark::State& state) {
  std::string upper_phrase = phrase;
  for (char& c : upper_phrase)
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
  std::string block(block_bytes, '\0');
  std::string copy;
  for (auto _ : state) {
    const int fd = ::open(image().path.c_str(), O_RDONLY);
    bool found = false;
    for (;;) {
      const ssize_t got = ::read(fd, block.data(), block.size());
      if (got <= 0) break;
      copy.assign(block.data(), static_cast<std::size_t>(got));
      for (char& c : copy)
        if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
      found = found || copy.find(upper_phrase) != std::string::npos;
    }
    ::close(fd);
    if (found) state.SkipWithError("the phrase was found");
    benchmark::DoNotOptimize(found);
  }
}

BENCHMARK(product_search)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(baseline_scan)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  image();
  torvek::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double product = reporter.seconds("product_search");
  const double baseline = reporter.seconds("baseline_scan");
  if (product <= 0 || baseline <= 0) return 1;
  std::printf("phrase search %.2f ms, baseline %.2f ms, ratio %.2f (goal: at most 1.50)\n",
              product * 1e3, baseline * 1e3, product / baseline);
  return 0;
}
