// What one key poll of the real terminal console costs while the program
// works (the screen changes between polls, as in the dump and the search),
// beside a steady-clock read and the copy of one sector's 512 bytes out of
// a read window, the least a sector of a dump costs, in the same run.
//
// The console needs a terminal on standard input and output: the program
// makes a pseudo-terminal, puts it there and drains what curses writes to
// it; the results go to the standard output it was started with.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "bench/ratio_reporter.h"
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

void sector_copy(benchmark::State& state) {
  std::string window(64 * 1024, 'x');
  std::string sector(512, '\0');
  std::size_t at = 0;
  for (auto _ : state) {
    std::memcpy(sector.data(), window.data() + at, sector.size());
    at = (at + sector.size()) % window.size();
    benchmark::DoNotOptimize(sector.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(sector_copy);

void time_of_day(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(console->time_of_day());
}
BENCHMARK(time_of_day);

// Reads what curses writes to the terminal, so its writes never block,
// until every descriptor of the terminal's other side is closed.
class Drain {
 public:
  explicit Drain(int master) : master_(master), thread_([this] { run(); }) {}
  ~Drain() {
    thread_.join();
    ::close(master_);
  }

 private:
  void run() {
    char buf[4096];
    while (::read(master_, buf, sizeof buf) > 0) {
    }
  }
  int master_;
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
    torvek::bench::RatioReporter reporter;
    reporter.SetOutputStream(&out);
    reporter.SetErrorStream(&out);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    console = nullptr;
    const double poll = reporter.seconds("busy_poll");
    const double clock = reporter.seconds("steady_clock_read");
    const double copy = reporter.seconds("sector_copy");
    if (poll > 0 && clock > 0 && copy > 0)
      out << "busy poll " << poll * 1e9 << " ns: " << poll / clock << " clock reads, " << poll / copy
          << " sector copies\n";
  }
  // The terminal's side closed everywhere: the drain sees its end.
  const int null = ::open("/dev/null", O_RDONLY);
  ::dup2(null, STDIN_FILENO);
  ::dup2(results, STDOUT_FILENO);
  ::close(slave);
  return 0;
}
