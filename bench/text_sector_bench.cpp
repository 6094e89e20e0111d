// The text test over 32 MiB of text sectors, the worst case since every
// byte is looked at, beside the plainest pass over the same bytes: a count
// of the end-of-file marks, which the dump looks for in every kept sector
// anyway. Three kinds of sector: text with a code-page-437 word on every
// line, plain ASCII text (eight bytes at a time), and random bytes (binary
// at the first NUL). And the two whose bytes with bit 7 are looked at one
// by one, the slowest text there is: word-processor text, a mark at every
// word's end, and code-page-437 forms drawn in frames. Prints the times and
// each ratio to the count.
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

std::string filled_with(const std::string& line) {
  std::string s;
  s.reserve(sectors * sector_bytes);
  while (s.size() < sectors * sector_bytes) s += line;
  s.resize(sectors * sector_bytes);
  return s;
}

const std::string& text() {
  static const std::string image = filled_with("Dear Sir, Gr\x81\xE1" "e, the invoice of the 3rd of May is enclosed.\r\n");
  return image;
}

const std::string& ascii() {
  static const std::string image = filled_with("Dear Sir, the invoice of the 3rd of May is enclosed, as agreed.\r\n");
  return image;
}

const std::string& word_processor() {
  static const std::string image = filled_with("Dea\xF2 Si\xF2 th\xE5 invoic\xE5 o\xE6 th\xE5 3r\xE4 o\xE6 Ma\xF9 i\xF3 "
                                               "enclose\xE4 a\xF3 agree\xE4 in notes.\xE3\x8D\n");
  return image;
}

const std::string& framed() {
  static const std::string image = filled_with("\xBA Invoice 3 \xB3 May \xB3 enclosed   \xBA\r\n\xC7\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
                                               "\xC4\xC4\xC5\xC4\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC4\xB6\r\n");
  return image;
}

const std::string& random_bytes() {
  static const std::string image = [] {
    std::string s(sectors * sector_bytes, '\0');
    unsigned x = 1;
    for (char& c : s) c = static_cast<char>((x = x * 1103515245 + 12345) >> 16);
    return s;
  }();
  return image;
}

bool has_end_of_file_mark(std::string_view sector) {
  return std::count(sector.begin(), sector.end(), '\x1A') > 0;
}

template <bool (*test)(std::string_view), const std::string& (*bytes)()>
void over_every_sector(benchmark::State& state) {
  const std::string_view image = bytes();
  for (auto _ : state) {
    std::size_t yes = 0;
    for (std::size_t at = 0; at < image.size(); at += sector_bytes) yes += test(image.substr(at, sector_bytes));
    benchmark::DoNotOptimize(yes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.size()));
}

bool is_text(std::string_view sector) { return torvek::looks_like_text(sector); }

void text_test(benchmark::State& state) { over_every_sector<is_text, text>(state); }
void ascii_text_test(benchmark::State& state) { over_every_sector<is_text, ascii>(state); }
void random_text_test(benchmark::State& state) { over_every_sector<is_text, random_bytes>(state); }
void word_processor_text_test(benchmark::State& state) { over_every_sector<is_text, word_processor>(state); }
void framed_text_test(benchmark::State& state) { over_every_sector<is_text, framed>(state); }
void mark_count(benchmark::State& state) { over_every_sector<has_end_of_file_mark, text>(state); }

BENCHMARK(text_test)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(ascii_text_test)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(random_text_test)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(word_processor_text_test)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(framed_text_test)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(mark_count)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  text();
  ascii();
  random_bytes();
  word_processor();
  framed();
  torvek::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double baseline = reporter.seconds("mark_count");
  if (baseline <= 0) return 1;
  for (const char* name : {"text_test", "ascii_text_test", "random_text_test", "word_processor_text_test", "framed_text_test"}) {
    const double product = reporter.seconds(name);
    if (product <= 0) return 1;
    std::printf("%s %.2f ms, end-of-file mark count %.2f ms, ratio %.2f\n", name, product * 1e3, baseline * 1e3,
                product / baseline);
  }
  return 0;
}
