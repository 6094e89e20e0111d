/*
 * Starts a program with posix_spawnp, waits for it with wait4, and turns the result into a wall
 * time, a peak memory figure and a success flag. Two small helpers read the binary's path and the
 * pair count from the environment, and fall back to built-in values.
 */
#include "bench/measured_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace torvek::bench {

std::string torvek_binary() {
  const char* given = std::getenv("TORVEK_BINARY");
  return given && *given ? given : TORVEK_BINARY;
}

int bench_pairs() {
  const char* v = std::getenv("TORVEK_BENCH_PAIRS");
  // atoi gives 0 for text that is no number, so "abc", "0" and "-2" all end as 3, while "5" gives
  // 5.
  return v && std::atoi(v) > 0 ? std::atoi(v) : 3;
}

MeasuredRun measured_run(const std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  MeasuredRun run;
  // Taken before the spawn, so the cost of starting the process counts in the time.
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // A failed start leaves the defaults: ok false and both figures 0.
  if (spawned != 0) return run;
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peak_kib = usage.ru_maxrss;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

}  // namespace torvek::bench
