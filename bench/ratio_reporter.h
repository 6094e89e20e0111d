// Keeps each benchmark's real time per iteration as it is reported, so a
// benchmark program can print the ratio of the product's path to its
// baseline after the run.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace torvek::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // A benchmark run in repetitions counts by its median, which one run
  // slowed by the machine's other work does not move.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations <= 0) continue;
      const std::string& name = run.run_name.function_name;
      const double seconds = run.real_accumulated_time / run.iterations;
      if (run.run_type == Run::RT_Iteration && medians_.count(name) == 0) keep(name, seconds, run.counters);
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        keep(name, seconds, run.counters);
        medians_.insert(name);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Seconds per iteration; 0 when the benchmark did not run.
  double seconds(const std::string& name) const {
    const auto it = seconds_.find(name);
    return it == seconds_.end() ? 0.0 : it->second;
  }

  // A counter the benchmark set (its median over the repetitions); 0 when
  // there is none.
  double counter(const std::string& name, const std::string& key) const {
    const auto it = counters_.find(name);
    if (it == counters_.end()) return 0.0;
    const auto c = it->second.find(key);
    return c == it->second.end() ? 0.0 : c->second.value;
  }

 private:
  void keep(const std::string& name, double seconds, const benchmark::UserCounters& counters) {
    seconds_[name] = seconds;
    counters_[name] = counters;
  }

  std::map<std::string, double> seconds_;
  std::map<std::string, benchmark::UserCounters> counters_;
  std::set<std::string> medians_;
};

// A benchmark whose one iteration is a whole long run (a read, a copy),
// timed by the wall clock in milliseconds `repetitions` times, so that
// the reporter takes the median.
inline void add_repeated(const std::string& name, int repetitions, std::function<void(benchmark::State&)> run) {
  benchmark::RegisterBenchmark(name.c_str(), std::move(run))
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1)
      ->Repetitions(repetitions);
}

// The same, for a run that times itself (state.SetIterationTime), so that
// what comes before and after the part measured is left out.
inline void add_repeated_timed_by_hand(const std::string& name, int repetitions,
                                       std::function<void(benchmark::State&)> run) {
  benchmark::RegisterBenchmark(name.c_str(), std::move(run))
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(1)
      ->Repetitions(repetitions);
}

}  // namespace torvek::bench
