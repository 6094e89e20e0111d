// The durable dump against the plain tools that make a copy as durable,
// into a journaled ext4 of the benchmark's own, each pair in the same run:
// - `torvek dump` of a page-cached 1 GiB and 4 GiB image, beside
//   `tr -d '\032' <img >out && sync -f out` (bytes 26 dropped, synced);
// - `torvek dump` of a 256 MiB loop device, which it reads with direct
//   I/O, beside `dd bs=1M iflag=direct conv=fsync` of the same device;
// - the full-screen read of the 1 GiB image, the real binary on a
//   pseudo-terminal as a person runs it, right beside `torvek dump` of it:
//   the medians of the ratios of each pair, in wall time and in the CPU
//   time of the program and its threads. These two write into a journaled
//   ext4 whose image is in memory (/dev/shm): what they differ by is the
//   screen, and a disk's flushes, which both pay alike, would only add
//   their noise (single runs on a disk differ by 10-40%).
// Root only; long (some minutes), so it is run by hand:
// scripts/bench-durable.sh. Prints the medians and their ratios.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/ext4_mount.h"
#include "bench/gib_image.h"
#include "bench/pty_program.h"
#include "bench/ratio_reporter.h"

namespace {

using torvek::bench::add_repeated;
using torvek::bench::add_repeated_timed_by_hand;
using torvek::bench::ProgramEnd;
using torvek::bench::PtyProgram;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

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

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// One run of a program: its wall time as measured, and the CPU time of the
// program and its threads.
struct Timed {
  double seconds = 0;
  double cpu_seconds = 0;
};

// Timed from the start of the process to its end.
Timed dump_once(const std::string& source, const std::string& target) {
  const Clock::time_point start = Clock::now();
  const ProgramEnd end = torvek::bench::run_without_terminal(torvek_binary(), {"dump", source, target});
  const double seconds = seconds_since(start);
  if (end.status != 0) throw std::runtime_error("torvek dump failed");
  return {seconds, end.cpu_seconds};
}

void dump_binary(benchmark::State& state, const std::string& source, const std::string& target) {
  for (auto _ : state) {
    try {
      const Timed t = dump_once(source, target);
      state.SetIterationTime(t.seconds);
      state.counters["cpu_s"] = t.cpu_seconds;
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
    }
  }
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

// What a person types for a read of the whole image: A to read, C to
// write to (taken as it stands), 360 KB files, F2; then Enter in the size
// dialog for the whole drive, which the image's unknown layout brings up.
const char* const setup_keys = "ax\r360\033OQ";
const char* const whole_drive_key = "\r";
const char* const any_key = " ";
const char* const quit_key = "\033";  // Esc, on the setup screen the read comes back to

// One read on the full screen, timed from the key that starts it to the
// completion message on the terminal (the few milliseconds of start-up
// before the setup screen are left out; the dump's are in).
Timed full_screen_once(const GibImage& image, const std::string& target) {
  PtyProgram program(torvek_binary(), {"A=" + image.path, "C=" + target});
  if (!program.wait_for_text("Esc to quit.", 10s)) throw std::runtime_error("no setup screen");
  program.type(setup_keys);
  if (!program.wait_for_text("SIZE cannot be determined!", 10s)) throw std::runtime_error("no size dialog");
  const Clock::time_point start = Clock::now();
  program.type(whole_drive_key);
  if (!program.wait_for_text("DISK READ IS COMPLETED!", 300s)) throw std::runtime_error("the read did not end");
  const double seconds = seconds_since(start);
  program.type(any_key);
  program.type(quit_key);
  const ProgramEnd end = program.wait_for_end(30s);
  if (end.status != 0) throw std::runtime_error("torvek did not end with Esc");
  return {seconds, end.cpu_seconds};
}

// Deletes what a run before left in `folder` and syncs the file system,
// so that each run of a pair starts from the same empty folder: deleting
// a gibibyte of files written a moment ago costs more than deleting older
// ones, which made the second run of a pair the slower one.
void empty_folder(const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove(entry.path());
  if (!run_shell("sync -f " + quoted(folder))) throw std::runtime_error("cannot sync " + folder);
}

// The full screen and the dump of the same image one right after the
// other, in turns first, so that the machine's slow and fast spells fall
// on both alike; each repetition's figures are the ratios of its pair, and
// the reporter takes their medians. The time reported is the full
// screen's.
void full_screen_against_dump(benchmark::State& state, const GibImage& image, const std::string& screen_target,
                              const std::string& dump_target) {
  static int pairs = 0;
  const auto screen_run = [&] {
    empty_folder(screen_target);
    return full_screen_once(image, screen_target);
  };
  const auto dump_run = [&] {
    empty_folder(dump_target);
    return dump_once(image.path, dump_target);
  };
  for (auto _ : state) {
    try {
      const bool screen_first = pairs++ % 2 == 0;
      Timed screen, dump;
      if (screen_first) screen = screen_run();
      dump = dump_run();
      if (!screen_first) screen = screen_run();
      state.SetIterationTime(screen.seconds);
      state.counters["ratio"] = screen.seconds / dump.seconds;
      state.counters["cpu_ratio"] = screen.cpu_seconds / dump.cpu_seconds;
    } catch (const std::exception& e) {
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

void print_paired(const torvek::bench::RatioReporter& r, const char* what, const char* pair, double goal) {
  const double wall = r.counter(pair, "ratio"), cpu = r.counter(pair, "cpu_ratio");
  if (wall > 0 && cpu > 0)
    std::printf("%s: median of the ratios of %s, wall time %.3f (goal: at most %.2f), CPU time %.3f\n", what, pair,
                wall, goal, cpu);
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
  for (const char* target : {"/dump1", "/dump4", "/loop"}) std::filesystem::create_directory(fs + target);
  const torvek::bench::Ext4Mount in_memory(4, "/dev/shm");
  const std::string memory_fs = in_memory.path();
  if (in_memory.mounted())
    for (const char* target : {"/screen", "/dump"}) std::filesystem::create_directory(memory_fs + target);
  else
    std::printf("no full-screen benchmark: %s\n", in_memory.why_not().c_str());

  add_repeated_timed_by_hand("Dump1GiB", 5, [&](benchmark::State& s) { dump_binary(s, one.path, fs + "/dump1"); });
  add_repeated("TrSync1GiB", 5, [&](benchmark::State& s) { tr_sync(s, one.path, fs + "/tr1.out"); });
  add_repeated_timed_by_hand("Dump4GiB", 3, [&](benchmark::State& s) { dump_binary(s, four.path, fs + "/dump4"); });
  add_repeated("TrSync4GiB", 3, [&](benchmark::State& s) { tr_sync(s, four.path, fs + "/tr4.out"); });
  if (loop.device().empty()) {
    std::printf("no loop device benchmark: %s\n", loop.why_not().c_str());
  } else {
    add_repeated_timed_by_hand("DumpDirectLoop", 5,
                               [&](benchmark::State& s) { dump_binary(s, loop.device(), fs + "/loop"); });
    add_repeated("DdDirectLoop", 5, [&](benchmark::State& s) { dd_direct(s, loop.device(), fs + "/dd.out"); });
  }
  if (in_memory.mounted())
    add_repeated_timed_by_hand("FullScreenAgainstDump1GiB", 15, [&](benchmark::State& s) {
      full_screen_against_dump(s, one, memory_fs + "/screen", memory_fs + "/dump");
    });
  torvek::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print_ratio(reporter, "1 GiB into ext4", "Dump1GiB", "TrSync1GiB", 0.9);
  print_ratio(reporter, "4 GiB into ext4", "Dump4GiB", "TrSync4GiB", 0.9);
  print_ratio(reporter, "256 MiB direct-I/O loop device", "DumpDirectLoop", "DdDirectLoop", 1.1);
  print_paired(reporter, "full-screen read of 1 GiB against torvek dump", "FullScreenAgainstDump1GiB", 1.05);
  benchmark::Shutdown();
  return 0;
}
