#pragma once
// Console output as usual, with each benchmark's time per iteration kept for ratio lines.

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
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The time of `name` over the time of `base`; nothing when either did not run.
  std::optional<double> ratio(const std::string& name, const std::string& base) const {
    auto top = times.find(name);
    auto bottom = times.find(base);
    if (top == times.end() || bottom == times.end() || bottom->second <= 0) return std::nullopt;
    return top->second / bottom->second;
  }

 private:
  std::map<std::string, double> times;
};
