// The phrase search over a whole 1 GiB image for a phrase that is not on
// it, through the host disk services and the test console, beside
// `grep -c -i -F` of the same file (in the C locale, so that it folds the
// same letters), on four contents: dense English text; the mix of text,
// random bytes and holes the dump benchmarks read; text that the phrase's
// first word fills, so grep verifies a near-match at nearly every word;
// and text built against this search's own filter, the phrase's two
// rarest letters in place at every line and the bytes between them wrong.
// The two run back to back in each pair, in turns which goes first, so a
// burst of the machine's other work falls on both; prints each content's
// median ratio of the pairs and their spread.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/ext4_mount.h"
#include "bench/gib_image.h"
#include "bench/ratio_reporter.h"
#include "browser/goto_search.h"
#include "platform/disk/host_disks.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_console.h"

namespace {

using torvek::bench::absent_phrase;
using torvek::bench::gib_sectors;

constexpr int pairs = 7;
constexpr std::size_t block_bytes = 1024 * 1024;
constexpr std::uint64_t image_bytes = gib_sectors * 512;

std::string upper_case(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  return s;
}

// Prose of common English words, some capitalised, with punctuation and
// lines of about 70 bytes: a disk of documents.
std::string dense_block(unsigned variant) {
  static const char* const words[] = {
      "the",     "of",    "and",    "to",       "in",     "a",        "is",      "that",   "for",    "it",
      "as",      "was",   "with",   "be",       "by",     "on",       "not",     "he",     "this",   "are",
      "or",      "his",   "from",   "at",       "which",  "but",      "have",    "an",     "had",    "they",
      "you",     "were",  "their",  "one",      "all",    "we",       "can",     "her",    "has",    "there",
      "been",    "if",    "more",   "when",     "will",   "would",    "who",     "so",     "no",     "report",
      "disk",    "quite", "quarter", "question", "fluent", "fluid",    "quantity", "file",  "system", "money",
      "letters", "since", "number", "between",  "Monday", "December", "office",  "people", "under",  "water"};
  std::mt19937 random(variant + 100);
  std::string out;
  out.reserve(block_bytes + 100);
  std::size_t line = 0;
  while (out.size() < block_bytes) {
    std::string w = words[random() % std::size(words)];
    if (random() % 8 == 0) w[0] = static_cast<char>(w[0] - ('a' - 'A') * (w[0] >= 'a'));
    out += w;
    line += w.size() + 1;
    const unsigned r = random() % 16;
    if (line > 70) {
      out += r == 0 ? ".\r\n\r\n" : "\r\n";
      line = 0;
    } else {
      out += r == 0 ? ". " : r == 1 ? ", " : " ";
    }
  }
  out.resize(block_bytes);
  return out;
}

// The phrase's first word at every other word, and its second mistyped.
std::string near_match_block(unsigned variant) {
  static const char* const words[] = {"quantum ", "Quantum ", "QUANTUM ", "flue ", "flu ", "fluid ", "fluent\n"};
  std::mt19937 random(variant + 200);
  std::string out;
  out.reserve(block_bytes + 16);
  while (out.size() < block_bytes) {
    out += words[random() % 3];
    out += words[3 + random() % 4];
  }
  out.resize(block_bytes);
  return out;
}

// The phrase's rarest letters, its Q and its X, eleven bytes apart at
// every line, and a wrong byte between them.
std::string against_filter_block(unsigned variant) {
  std::mt19937 random(variant + 300);
  std::string out;
  out.reserve(block_bytes + 16);
  while (out.size() < block_bytes) {
    std::string line = random() % 2 ? "Quantum flux" : "QUANTUM FLUX";
    line[1 + random() % 10] = '-';
    out += line;
    out += random() % 2 ? " " : "\n";
  }
  out.resize(block_bytes);
  return out;
}

// 1 GiB of the variants in turn.
void write_image(const std::string& path, const std::function<std::string(unsigned)>& block) {
  const std::string phrase = upper_case(absent_phrase);
  std::vector<std::string> variants;
  for (unsigned v = 0; v < 8; ++v) {
    variants.push_back(block(v));
    // A block is whole sectors, so no sector spans two of them.
    if (upper_case(variants.back()).find(phrase) != std::string::npos)
      throw std::logic_error("the image text holds the search phrase");
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  for (std::uint64_t at = 0, n = 0; at < image_bytes; at += block_bytes, ++n) {
    const std::string& b = variants[n % variants.size()];
    if (::pwrite(fd, b.data(), b.size(), static_cast<off_t>(at)) != static_cast<ssize_t>(b.size()))
      throw std::runtime_error("cannot write " + path);
  }
  ::close(fd);
}

double seconds_of(const std::function<bool()>& run) {
  const auto start = std::chrono::steady_clock::now();
  if (!run()) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool search(const std::string& path, const std::string& target) {
  const torvek::DriveMap map = torvek::bench::drives_over(path, torvek::DriveKind::image, target);
  torvek::HostDisks disks(map);
  const std::unique_ptr<torvek::SectorDevice> device = disks.open_device('A');
  torvek::testing::TestConsole console;
  console.type(absent_phrase).enter();
  std::int64_t sector = 0;
  torvek::phrase_search(console, *device, sector, static_cast<std::int64_t>(gib_sectors) - 1);
  return sector == 0 && console.beeps() == 1;
}

// grep counts no line and exits with 1, which is what is expected here.
bool grep(const std::string& path) {
  return torvek::bench::run_shell(std::string("LC_ALL=C grep -c -i -F '") + absent_phrase + "' '" + path +
                                      "' >/dev/null",
                                  1);
}

struct Content {
  const char* name;
  std::function<std::string(const torvek::testing::TempDir&)> make;  // the image's path
};

std::map<std::string, std::vector<double>> ratios;

void pair_run(benchmark::State& state, const Content& content) {
  torvek::testing::TempDir dir;
  const std::string path = content.make(dir);
  const std::string target = dir.file("target");
  std::filesystem::create_directory(target);
  torvek::bench::warm_cache(path);
  int turn = 0;
  for (auto _ : state) {
    double ours = 0, theirs = 0;
    if (turn++ % 2 == 0) {
      ours = seconds_of([&] { return search(path, target); });
      theirs = seconds_of([&] { return grep(path); });
    } else {
      theirs = seconds_of([&] { return grep(path); });
      ours = seconds_of([&] { return search(path, target); });
    }
    if (ours < 0 || theirs < 0) {
      state.SkipWithError("the phrase was found, or grep failed");
      return;
    }
    state.SetIterationTime(ours);
    ratios[content.name].push_back(ours / theirs);
  }
}

std::string made_of(const torvek::testing::TempDir& dir, const std::function<std::string(unsigned)>& block) {
  const std::string path = dir.file("search.img");
  write_image(path, block);
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The mix's image object lives as long as the benchmark that reads it.
  std::unique_ptr<torvek::bench::GibImage> mix;
  const std::vector<Content> contents = {
      {"dense_text", [](const auto& dir) { return made_of(dir, dense_block); }},
      {"mix", [&](const auto&) {
         mix = std::make_unique<torvek::bench::GibImage>();
         return mix->path;
       }},
      {"near_matches", [](const auto& dir) { return made_of(dir, near_match_block); }},
      {"against_our_filter", [](const auto& dir) { return made_of(dir, against_filter_block); }},
  };
  for (const Content& c : contents)
    benchmark::RegisterBenchmark((std::string("SearchBesideGrep/") + c.name).c_str(), pair_run, std::cref(c))
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(pairs);
  torvek::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const Content& c : contents) {
    std::vector<double> r = ratios[c.name];
    if (r.empty()) continue;
    std::sort(r.begin(), r.end());
    std::printf("1 GiB phrase search beside grep -c -i -F, %s: median ratio %.3f of %zu pairs, %.3f to %.3f "
                "(goal: at most 1.0)\n",
                c.name, r[r.size() / 2], r.size(), r.front(), r.back());
  }
  mix.reset();
  benchmark::Shutdown();
  return 0;
}
