// What the rescue benchmarks share: the binary under test, the number of
// pairs to run, and a child run to its end with its wall time and peak
// memory.
#pragma once

#include <string>
#include <vector>

namespace torvek::bench {

// The binary of this build; TORVEK_BINARY in the environment names
// another (an older build, for figures before and after).
std::string torvek_binary();

// Runs of each program per case: TORVEK_BENCH_PAIRS, 3 unless set.
int bench_pairs();

struct MeasuredRun {
  bool ok = false;      // exited with status 0
  double seconds = 0;   // start to exit, by the wall clock
  long peak_kib = 0;    // the child's largest resident set
};

// Runs `words` (argv, the program looked up in PATH) with its standard
// streams on /dev/null.
MeasuredRun measured_run(const std::vector<std::string>& words);

}  // namespace torvek::bench
