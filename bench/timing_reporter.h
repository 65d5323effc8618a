#pragma once
// Console output as usual, with each benchmark's time per iteration kept for ratio lines: the
// median of its repetitions when it has them.

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

class TimingReporter : public benchmark::ConsoleReporter {
 public:
  using benchmark::ConsoleReporter::ConsoleReporter;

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
    std::optional<double> top = timeOf(name), bottom = timeOf(base);
    if (!top || !bottom || *bottom <= 0) return std::nullopt;
    return *top / *bottom;
  }

 private:
  std::optional<double> timeOf(const std::string& name) const {
    for (const std::map<std::string, double>* kept : {&medians, &times}) {
      auto found = kept->find(name);
      if (found != kept->end()) return found->second;
    }
    return std::nullopt;
  }

  std::map<std::string, double> times;
  std::map<std::string, double> medians;
};
