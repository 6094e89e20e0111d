// The dump of a whole 65,536-sector image through the host disk and file
// services, beside a plain copy of the same image that drops bytes 26: the
// least work any dump of it has to do. Prints both times and their ratio.
//
// The dump fsyncs each output file as it closes it, so that a file on a
// disk the user is asked to swap is really on that disk. A second baseline
// does the same copy into files of the dump's size, each fsynced, to show
// what that durability costs by itself.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>
#include <stdexcept>
#include <string>

#include "dump/dump.h"
#include "bench/ratio_reporter.h"
#include "platform/disk/host_disks.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_console.h"

namespace {

using torvek::testing::TempDir;

constexpr unsigned image_sectors = 65536;
constexpr std::size_t sector = 512;
constexpr std::size_t block = 64 * 1024;
const char* const dump_name = "Dump";
const char* const baseline_name = "CopyWithout26";
const char* const split_baseline_name = "CopyWithout26SyncedPer360K";
constexpr std::size_t file_bytes = 360 * 1024;

// Five of every eight sectors are text (with an end-of-file mark now and
// then), one is uniform, two are random binary.
std::string mixed_image() {
  std::mt19937 random(20261222);
  std::string image;
  image.reserve(image_sectors * sector);
  const std::string line = "The quick brown fox jumps over the lazy dog; line of a letter.\r\n";
  for (unsigned i = 0; i < image_sectors; ++i) {
    std::string s;
    switch (i % 8) {
      case 5:
        s.assign(sector, static_cast<char>(i % 3 == 0 ? 0 : 0xF6));
        break;
      case 6:
      case 7:
        for (std::size_t b = 0; b < sector; ++b) s += static_cast<char>(random() & 0xFF);
        break;
      default:
        while (s.size() < sector) s += line;
        s.resize(sector);
        if (i % 16 == 0) s[sector - 1] = 26;
    }
    image += s;
  }
  return image;
}

struct Setup {
  TempDir dir;
  std::string image = dir.file("disk.img");
  std::string target = dir.file("target");
  Setup() {
    std::filesystem::create_directory(target);
    torvek::fixtures::write_file(image, mixed_image());
  }
};

void dump_whole_image(benchmark::State& state, const Setup& setup) {
  torvek::DriveMap map;
  map['A'] = torvek::Drive{setup.image, torvek::DriveKind::image, {}};
  map['C'] = torvek::Drive{setup.target, torvek::DriveKind::directory, {}};
  const torvek::ReadOptions options{.range = {0, image_sectors - 1}};
  const torvek::ShownRead shown{.read_drive = 'A', .target_drive = 'C',
                                .last_sector = image_sectors - 1, .target_directory = setup.target};
  for (auto _ : state) {
    torvek::HostDisks disks(map);
    torvek::testing::TestConsole console;  // no keys: the completion wait ends the run
    try {
      torvek::dump_sectors(console, *disks.open_device('A'), *disks.open_target('C'), options, shown);
      state.SkipWithError("the dump did not wait at its completion message");
    } catch (const torvek::testing::ScriptExhausted&) {
    }
  }
}

void write_all(int fd, std::string_view bytes) {
  if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    throw std::runtime_error("write failed");
}

// Squeezes the bytes 26 out of a block in place, a run between two of
// them at a time.
std::string_view without_26(char* block_start, std::size_t size) {
  char* const end = block_start + size;
  char* kept_end = block_start;
  for (char* from = block_start; from < end;) {
    char* mark = static_cast<char*>(std::memchr(from, 26, static_cast<std::size_t>(end - from)));
    if (!mark) mark = end;
    if (kept_end != from) std::memmove(kept_end, from, static_cast<std::size_t>(mark - from));
    kept_end += mark - from;
    from = mark + 1;
  }
  return std::string_view(block_start, static_cast<std::size_t>(kept_end - block_start));
}

void copy_without_26(benchmark::State& state, const Setup& setup) {
  const std::string out_path = setup.dir.file("copy.dat");
  std::string buffer(block, '\0');
  for (auto _ : state) {
    const int in = ::open(setup.image.c_str(), O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) throw std::runtime_error("cannot open the copy's files");
    for (ssize_t n; (n = ::read(in, buffer.data(), block)) > 0;) {
      write_all(out, without_26(buffer.data(), static_cast<std::size_t>(n)));
    }
    ::fsync(out);
    ::close(out);
    ::close(in);
  }
}

void close_synced(int fd) {
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The same copy, closed and fsynced every 360 KiB of output like the dump's
// files.
void copy_without_26_split(benchmark::State& state, const Setup& setup) {
  std::string buffer(block, '\0');
  for (auto _ : state) {
    const int in = ::open(setup.image.c_str(), O_RDONLY);
    if (in < 0) throw std::runtime_error("cannot open the image");
    int out = -1;
    int file_number = 0;
    std::size_t in_file = file_bytes;
    for (ssize_t n; (n = ::read(in, buffer.data(), block)) > 0;) {
      std::string_view kept = without_26(buffer.data(), static_cast<std::size_t>(n));
      while (!kept.empty()) {
        if (in_file == file_bytes) {
          close_synced(out);
          const std::string path = setup.dir.file("split" + std::to_string(++file_number));
          out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
          if (out < 0) throw std::runtime_error("cannot open the copy's files");
          in_file = 0;
        }
        const std::size_t take = std::min(kept.size(), file_bytes - in_file);
        write_all(out, kept.substr(0, take));
        kept.remove_prefix(take);
        in_file += take;
      }
    }
    close_synced(out);
    ::close(in);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const Setup setup;
  const std::pair<const char*, void (*)(benchmark::State&, const Setup&)> runs[] = {
      {dump_name, &dump_whole_image},
      {baseline_name, &copy_without_26},
      {split_baseline_name, &copy_without_26_split}};
  for (auto [name, run] : runs)
    benchmark::RegisterBenchmark(name, run, std::cref(setup))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(3.0);
  torvek::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double dump = reporter.seconds(dump_name);
  const double copy = reporter.seconds(baseline_name);
  const double split = reporter.seconds(split_baseline_name);
  if (dump > 0 && copy > 0 && split > 0) {
    std::cout << "dump " << dump * 1e3 << " ms, baseline " << copy * 1e3 << " ms, ratio "
              << dump / copy << " (goal: at most 1.5)\n";
    std::cout << "baseline with the dump's fsync per 360 KiB file " << split * 1e3
              << " ms, ratio " << dump / split << std::endl;
  }
  benchmark::Shutdown();
  return 0;
}
