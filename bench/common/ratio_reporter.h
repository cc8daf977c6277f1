// Console output as usual, then each named pair as our time over theirs: the median when
// a benchmark is repeated, else its one result. A name is the benchmark's with its
// arguments ("OwnTga/0").
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(std::vector<std::pair<std::string, std::string>> pairs) : pairs_(std::move(pairs)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      std::string name = r.run_name.function_name;
      if (!r.run_name.args.empty()) name += "/" + r.run_name.args;
      if (r.run_type == Run::RT_Aggregate) {
        if (r.aggregate_name == "median") medians_[name] = r.GetAdjustedRealTime();
      } else {
        singles_[name] = r.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nour time / their time (below 1: ours is faster)\n");
    for (const auto& [ours, theirs] : pairs_) {
      const double a = Find(ours), b = Find(theirs);
      if (a > 0 && b > 0) std::printf("  %-26s / %-22s %6.2f\n", ours.c_str(), theirs.c_str(), a / b);
    }
  }

 private:
  double Find(const std::string& name) const {
    if (auto it = medians_.find(name); it != medians_.end()) return it->second;
    if (auto it = singles_.find(name); it != singles_.end()) return it->second;
    return 0;
  }

  std::vector<std::pair<std::string, std::string>> pairs_;
  std::map<std::string, double> medians_, singles_;
};
