// What the benchmark programs share: a reporter that prints, after the usual table, how the
// time of one benchmark compares with another's measured in the same run, and a fixed-count
// mode for instruction counts under callgrind.
#ifndef ZX_BENCH_BENCHRATIOS_H
#define ZX_BENCH_BENCHRATIOS_H

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace zxbench {

// Benchmarks are named by function and, where they have them, arguments ("Name/3").
struct Ratio {
    std::string numerator;
    std::string denominator;
};

// The console's table, then "numerator / denominator: x.xx" for each ratio whose two
// benchmarks ran (single-threaded runs; the median when there are repetitions).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::vector<Ratio> ratios)
        : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_None),
          ratios_(std::move(ratios)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || !run.run_name.threads.empty())
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median)
                continue;
            const std::string& args = run.run_name.args;
            Seen& seen = seen_[run.run_name.function_name + (args.empty() ? "" : "/" + args)];
            // A median outweighs the single repetitions it was made from.
            if (median || !seen.median)
                seen = Seen{secondsPerIteration(run), median};
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n");
        for (const Ratio& ratio : ratios_) {
            const auto top = seen_.find(ratio.numerator);
            const auto bottom = seen_.find(ratio.denominator);
            if (top == seen_.end() || bottom == seen_.end() || bottom->second.seconds <= 0)
                continue;
            std::printf("%s / %s: %.2f\n", ratio.numerator.c_str(), ratio.denominator.c_str(),
                        top->second.seconds / bottom->second.seconds);
        }
        std::fflush(stdout);
    }

private:
    struct Seen {
        double seconds = 0;
        bool median = false;
    };

    static double secondsPerIteration(const Run& run) {
        return run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }

    std::vector<Ratio> ratios_;
    std::map<std::string, Seen> seen_;
};

// ZXBENCH_COUNT=N asks for the fixed-count mode: each operation runs N times between two marker
// functions, so that under
//   valgrind --tool=callgrind --zero-before='zxbench::counted_Run*'
//            --dump-before='zxbench::counted_End*' <program>
// each dump holds one operation and its instructions per call are the dump's total divided by
// N (the instructions of every thread). 0 without it.
inline int64_t fixedCount() {
    const char* text = std::getenv("ZXBENCH_COUNT");
    return text ? std::atoll(text) : 0;
}

// Runs op n times inside counted_Run, the function that callgrind is told to zero before; the
// call of counted_End that follows is the one it dumps before. The dumps come in the order of
// the calls, which stderr names.
#if defined(__clang__)
#define ZXBENCH_COUNTED __attribute__((noinline))
#else
#define ZXBENCH_COUNTED __attribute__((noipa))
#endif
ZXBENCH_COUNTED inline void counted_Run(void (*op)(void*), void* context, int64_t n) {
    for (int64_t i = 0; i < n; ++i)
        op(context);
}
ZXBENCH_COUNTED inline void counted_End() {
    std::fflush(stderr);
}

inline int nextDump() {
    static int dump = 0;
    return ++dump;
}

template <class Op>
void countCalls(const char* name, int64_t n, Op op) {
    std::fprintf(stderr, "callgrind dump %d: %s x %lld\n", nextDump(), name,
                 static_cast<long long>(n));
    counted_Run([](void* context) { (*static_cast<Op*>(context))(); }, &op, n);
    counted_End();
}

// Runs the benchmarks with the reporter, or, in the fixed-count mode, count(n) instead.
template <class Count>
int runBenchmarks(int argc, char** argv, std::vector<Ratio> ratios, Count&& count) {
    if (const int64_t n = fixedCount(); n > 0) {
        count(n);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter(std::move(ratios));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace zxbench

#endif
