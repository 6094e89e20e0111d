// The text test over 32 MiB of text sectors, the worst case since every
// byte is looked at, beside the plainest pass over the same bytes: a count
// of the end-of-file marks, which the dump looks for in every kept sector
// anyway. Prints both times and their ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "bench/ratio_reporter.h"
#include "dump/text_sector.h"

namespace {

constexpr std::size_t sectors = 65536;
constexpr std::size_t sector_bytes = 512;

const std::string& text() {
  static const std::string image = [] {
    const std::string line = "Dear Sir, Gr\x81\xE1" "e, the invoice of the 3rd of May is enclosed.\r\n";
    std::string s;
    s.reserve(sectors * sector_bytes);
    while (s.size() < sectors * sector_bytes) s += line;
    s.resize(sectors * sector_bytes);
    return s;
  }();
  return image;
}

bool has_end_of_file_mark(std::string_view sector) {
  return std::count(sector.begin(), sector.end(), '\x1A') > 0;
}

template <bool (*test)(std::string_view)>
void over_every_sector(benchmark::State& state) {
  const std::string_view image = text();
  for (auto _ : state) {
    std::size_t yes = 0;
    for (std::size_t at = 0; at < image.size(); at += sector_bytes) yes += test(image.substr(at, sector_bytes));
    benchmark::DoNotOptimize(yes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.size()));
}

void text_test(benchmark::State& state) { over_every_sector<torvek::looks_like_text>(state); }
void mark_count(benchmark::State& state) { over_every_sector<has_end_of_file_mark>(state); }

BENCHMARK(text_test)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(mark_count)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  text();
  torvek::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double product = reporter.seconds("text_test");
  const double baseline = reporter.seconds("mark_count");
  if (product <= 0 || baseline <= 0) return 1;
  std::printf("text test %.2f ms, end-of-file mark count %.2f ms, ratio %.2f\n", product * 1e3, baseline * 1e3,
              product / baseline);
  return 0;
}
