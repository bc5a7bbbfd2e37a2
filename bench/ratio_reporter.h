// Runs Google Benchmark and prints, after the usual table, the ratios between
// implementations measured in the same run. Benchmarks are named "<case>/<implementation>";
// each Ratio compares two implementations of every case that has both.
#pragma once

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace zelvora::bench {

struct Ratio {
    std::string numerator, denominator;
    double goal;  // the ratio should stay at or below this; 0 for no goal
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(1) ? OO_Defaults : OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            std::string name = run.run_name.function_name;
            size_t slash = name.rfind('/');
            if (slash == std::string::npos) continue;
            times_[name.substr(0, slash)][name.substr(slash + 1)] = run.GetAdjustedRealTime();
        }
    }

    // Prints the ratios; returns how many are above their goal.
    int PrintRatios(const std::vector<Ratio>& ratios) const {
        int missed = 0;
        for (const auto& [caseName, impls] : times_) {
            for (const Ratio& r : ratios) {
                auto n = impls.find(r.numerator), d = impls.find(r.denominator);
                if (n == impls.end() || d == impls.end() || d->second <= 0) continue;
                double value = n->second / d->second;
                bool ok = r.goal <= 0 || value <= r.goal;
                if (!ok) ++missed;
                std::printf("ratio %s %s/%s: %.2f", caseName.c_str(), r.numerator.c_str(), r.denominator.c_str(), value);
                if (r.goal > 0) std::printf(" (goal <= %.2f%s)", r.goal, ok ? "" : ", MISSED");
                std::printf("\n");
            }
        }
        return missed;
    }

    double Time(const std::string& caseName, const std::string& impl) const {
        auto c = times_.find(caseName);
        if (c == times_.end()) return 0;
        auto i = c->second.find(impl);
        return i == c->second.end() ? 0 : i->second;
    }

private:
    std::map<std::string, std::map<std::string, double>> times_;
};

}  // namespace zelvora::bench
