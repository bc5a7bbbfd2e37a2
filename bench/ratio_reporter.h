// Ratios between implementations measured in the same run.
//
// PairedRunner (use it for new benchmarks): the implementations of one case are measured in
// turns. Each first warms up (caches, page faults, lazily built inputs), then the case runs
// in rounds; in every round each implementation runs the same number of iterations, in an
// order that alternates from round to round. The ratio of two implementations is the median
// of their per-round ratios, printed with its spread (lowest and highest round), so a load
// that comes and goes on a shared machine moves both sides of a round together instead of
// skewing one of them. Time is CPU time of the process by default (another program's load
// takes none of it); Children is the CPU time of the child processes the bodies wait for
// (whole-program runs); Wall is for work that waits on other processes.
//
//   PairedRunner runner(argc, argv);
//   runner.Add("bmp/load4096x24", "ours", [] { ... });
//   runner.Add("bmp/load4096x24", "qimage", [] { ... });
//   runner.Run();
//   return runner.PrintRatios({{"ours", "qimage", 1.0}}) ? 1 : 0;
//
// Flags: --benchmark_filter=REGEX (cases whose "case/implementation" names match),
// --benchmark_min_time=SECONDS (time per implementation over all rounds, default 0.5),
// --rounds=N (default 9), --benchmark_list_tests.
//
// RatioReporter (older benchmarks): a Google Benchmark reporter that keeps the median of each
// "<case>/<implementation>" run and prints the ratios after the usual table.
#pragma once

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace zelvora::bench {

struct Ratio {
    std::string numerator, denominator;
    double goal;  // the ratio should stay at or below this; 0 for no goal
};

// The median of a list (the mean of the middle two for an even count); 0 for none.
inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

class PairedRunner {
public:
    enum class Clock { Cpu, Children, Wall };

    PairedRunner(int argc, char** argv, Clock clock = Clock::Cpu) : clock_(clock) {
        for (int i = 1; i < argc; ++i) {
            std::string a = argv[i];
            auto value = [&](const char* flag) -> const char* {
                size_t n = std::char_traits<char>::length(flag);
                return a.compare(0, n, flag) == 0 ? argv[i] + n : nullptr;
            };
            if (const char* v = value("--benchmark_filter=")) filter_ = v;
            else if (const char* v = value("--benchmark_min_time=")) minTime_ = std::max(0.0, std::atof(v));
            else if (const char* v = value("--rounds=")) rounds_ = std::max(1, std::atoi(v));
            else if (a == "--benchmark_list_tests" || a == "--benchmark_list_tests=true") listOnly_ = true;
        }
    }

    // Adds implementation `impl` of case `caseName`; one call of body is one iteration.
    void Add(const std::string& caseName, const std::string& impl, std::function<void()> body) {
        Case* c = nullptr;
        for (Case& existing : cases_)
            if (existing.name == caseName) c = &existing;
        if (!c) {
            cases_.push_back(Case{caseName, {}});
            c = &cases_.back();
        }
        c->sides.push_back(Side{impl, std::move(body), {}, 0});
    }

    // Optional work before and after the case runs (making its picture, releasing it).
    void Around(const std::string& caseName, std::function<void()> before, std::function<void()> after = {}) {
        around_[caseName] = {std::move(before), std::move(after)};
    }

    void Run() {
        std::regex filter(filter_.empty() ? "." : filter_);
        std::printf("%-44s %-10s %12s %22s %9s\n", "case", "impl", "median", "spread (low..high)", "iters");
        for (Case& c : cases_) {
            std::vector<Side*> sides;
            for (Side& s : c.sides)
                if (std::regex_search(c.name + "/" + s.name, filter)) sides.push_back(&s);
            if (sides.empty()) continue;
            if (listOnly_) {
                for (Side* s : sides) std::printf("%s/%s\n", c.name.c_str(), s->name.c_str());
                continue;
            }
            auto around = around_.find(c.name);
            if (around != around_.end() && around->second.first) around->second.first();
            Measure(sides);
            if (around != around_.end() && around->second.second) around->second.second();
            for (Side* s : sides) {
                auto [low, high] = Spread(s->perRound);
                std::printf("%-44s %-10s %12s %10s..%-10s %9d\n", c.name.c_str(), s->name.c_str(),
                            Human(Median(s->perRound)).c_str(), Human(low).c_str(), Human(high).c_str(),
                            s->iterations * int(s->perRound.size()));
            }
            std::fflush(stdout);
        }
    }

    // Median seconds per iteration; 0 when the case did not run.
    double Time(const std::string& caseName, const std::string& impl) const {
        const Side* s = Find(caseName, impl);
        return s ? Median(s->perRound) : 0;
    }

    struct Paired {
        double median = 0, low = 0, high = 0;
        bool valid = false;
    };

    // The per-round ratios of two implementations of a case: median and spread.
    Paired Compare(const std::string& caseName, const std::string& numerator, const std::string& denominator) const {
        const Side* n = Find(caseName, numerator);
        const Side* d = Find(caseName, denominator);
        Paired p;
        if (!n || !d || n->perRound.empty() || n->perRound.size() != d->perRound.size()) return p;
        std::vector<double> ratios;
        for (size_t r = 0; r < n->perRound.size(); ++r)
            if (d->perRound[r] > 0) ratios.push_back(n->perRound[r] / d->perRound[r]);
        if (ratios.empty()) return p;
        p.median = Median(ratios);
        std::tie(p.low, p.high) = Spread(ratios);
        p.valid = true;
        return p;
    }

    // Prints "ratio <case> num/den: M (spread L..H over R rounds)" for every case that has
    // both; returns how many are above their goal.
    int PrintRatios(const std::vector<Ratio>& ratios) const {
        std::printf("\n");
        int missed = 0;
        for (const Case& c : cases_)
            for (const Ratio& r : ratios) missed += PrintRatio(c.name, r) ? 0 : 1;
        return missed;
    }

    // Prints one ratio line; false when a goal is missed.
    bool PrintRatio(const std::string& caseName, const Ratio& r, const std::string& note = "") const {
        Paired p = Compare(caseName, r.numerator, r.denominator);
        if (!p.valid) return true;
        bool ok = r.goal <= 0 || p.median <= r.goal;
        std::printf("ratio %s %s/%s: %.3f (spread %.3f..%.3f over %zu rounds)", caseName.c_str(), r.numerator.c_str(),
                    r.denominator.c_str(), p.median, p.low, p.high, RoundsOf(caseName));
        if (r.goal > 0) std::printf(" (goal <= %.2f%s)", r.goal, ok ? "" : ", MISSED");
        std::printf("%s\n", note.c_str());
        return ok;
    }

    std::vector<std::string> CaseNames() const {
        std::vector<std::string> names;
        for (const Case& c : cases_) names.push_back(c.name);
        return names;
    }

private:
    struct Side {
        std::string name;
        std::function<void()> body;
        std::vector<double> perRound;  // seconds per iteration, one entry a round
        int iterations;                // per round
    };
    struct Case {
        std::string name;
        std::vector<Side> sides;
    };

    double Now() const {
        if (clock_ == Clock::Children) {
            rusage u{};
            getrusage(RUSAGE_CHILDREN, &u);
            return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
        }
        timespec t{};
        clock_gettime(clock_ == Clock::Cpu ? CLOCK_PROCESS_CPUTIME_ID : CLOCK_MONOTONIC, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }

    double TimeOf(Side& s, int iterations) const {
        double start = Now();
        for (int i = 0; i < iterations; ++i) s.body();
        return Now() - start;
    }

    void Measure(const std::vector<Side*>& sides) {
        // Warm-up: every side once, then until a tenth of the time budget has passed; the
        // fastest warm run sets how many iterations fill one round.
        const double budgetPerRound = minTime_ / rounds_;
        for (Side* s : sides) {
            double fastest = TimeOf(*s, 1);
            double spent = fastest;
            while (spent < minTime_ / 10 && spent < 5.0) {
                double t = TimeOf(*s, 1);
                fastest = std::min(fastest, t);
                spent += t;
            }
            s->iterations = fastest > 0 ? int(std::clamp(std::ceil(budgetPerRound / fastest), 1.0, 1e6)) : 1000;
            s->perRound.clear();
        }
        for (int r = 0; r < rounds_; ++r) {
            // Forward in even rounds, backward in odd ones: no side always runs first.
            for (size_t k = 0; k < sides.size(); ++k) {
                Side* s = sides[r % 2 ? sides.size() - 1 - k : k];
                s->perRound.push_back(TimeOf(*s, s->iterations) / s->iterations);
            }
        }
    }

    static std::pair<double, double> Spread(const std::vector<double>& v) {
        if (v.empty()) return {0, 0};
        auto [lo, hi] = std::minmax_element(v.begin(), v.end());
        return {*lo, *hi};
    }

    static std::string Human(double seconds) {
        char text[32];
        if (seconds >= 1) std::snprintf(text, sizeof text, "%.3f s", seconds);
        else if (seconds >= 1e-3) std::snprintf(text, sizeof text, "%.3f ms", seconds * 1e3);
        else std::snprintf(text, sizeof text, "%.3f us", seconds * 1e6);
        return text;
    }

    const Side* Find(const std::string& caseName, const std::string& impl) const {
        for (const Case& c : cases_)
            if (c.name == caseName)
                for (const Side& s : c.sides)
                    if (s.name == impl) return &s;
        return nullptr;
    }

    size_t RoundsOf(const std::string& caseName) const {
        for (const Case& c : cases_)
            if (c.name == caseName)
                for (const Side& s : c.sides)
                    if (!s.perRound.empty()) return s.perRound.size();
        return 0;
    }

    Clock clock_;
    std::string filter_;
    double minTime_ = 0.5;
    int rounds_ = 9;
    bool listOnly_ = false;
    std::vector<Case> cases_;
    std::map<std::string, std::pair<std::function<void()>, std::function<void()>>> around_;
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
