// What one key poll of the real terminal console costs while the program
// works (the screen changes between polls, as in the dump and the search),
// beside the cost of a steady-clock read in the same run.
//
// The console needs a terminal on standard input and output: the program
// makes a pseudo-terminal, puts it there and drains what curses writes to
// it; the results go to the standard output it was started with.
#include <benchmark/benchmark.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/terminal/terminal.h"

namespace {

torvek::TerminalConsole* console = nullptr;

void busy_poll(benchmark::State& state) {
  torvek::Screen& s = console->screen();
  for (auto _ : state) {
    ++s.revision;  // something was drawn: the caller works, it does not wait
    benchmark::DoNotOptimize(console->poll_key());
  }
}
BENCHMARK(busy_poll);

void steady_clock_read(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(std::chrono::steady_clock::now());
}
BENCHMARK(steady_clock_read);

void time_of_day(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(console->time_of_day());
}
BENCHMARK(time_of_day);

// Reads what curses writes to the terminal, so its writes never block.
class Drain {
 public:
  explicit Drain(int master) : master_(master), thread_([this] { run(); }) {}
  ~Drain() {
    stop_ = true;
    ::close(master_);
    thread_.join();
  }

 private:
  void run() {
    char buf[4096];
    while (!stop_ && ::read(master_, buf, sizeof buf) > 0) {
    }
  }
  int master_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  int master = -1, slave = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    std::perror("openpty");
    return 1;
  }
  const int results = ::dup(STDOUT_FILENO);
  std::ofstream out("/proc/self/fd/" + std::to_string(results));
  ::setenv("TERM", "xterm-256color", 0);
  benchmark::Initialize(&argc, argv);
  Drain drain(master);
  ::dup2(slave, STDIN_FILENO);
  ::dup2(slave, STDOUT_FILENO);
  {
    torvek::TerminalConsole terminal;
    console = &terminal;
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&out);
    reporter.SetErrorStream(&out);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    console = nullptr;
  }
  ::dup2(results, STDOUT_FILENO);
  return 0;
}
