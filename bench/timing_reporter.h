#pragma once
// Console output as usual, with each benchmark's time per iteration kept for the lines printed
// after it (ratios, times): the median of its repetitions when it has them.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

class TimingReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal.
  TimingReporter()
      : benchmark::ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        times[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        medians[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The time of `name` over the time of `base`; nothing when either did not run.
  std::optional<double> ratio(const std::string& name, const std::string& base) const {
    std::optional<double> top = time(name), bottom = time(base);
    if (!top || !bottom || *bottom <= 0) return std::nullopt;
    return *top / *bottom;
  }

  // The time of `name` per iteration, in its benchmark's unit; nothing when it did not run.
  std::optional<double> time(const std::string& name) const {
    for (const std::map<std::string, double>* kept : {&medians, &times}) {
      auto found = kept->find(name);
      if (found != kept->end()) return found->second;
    }
    return std::nullopt;
  }

 private:
  std::map<std::string, double> times;
  std::map<std::string, double> medians;
};

// Runs the benchmarks registered so far with the command line's options into `reporter`; false
// when the command line holds an argument the library does not know.
inline bool runBenchmarks(int& argc, char** argv, TimingReporter& reporter) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return true;
}
