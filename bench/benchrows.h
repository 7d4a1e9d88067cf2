// The number of rows the benchmarks work on: 1,000,000, or ZXBENCH_ROWS, which gives fewer (or
// more), as for a run under callgrind.
#ifndef ZX_BENCH_BENCHROWS_H
#define ZX_BENCH_BENCHROWS_H

#include <cstdint>
#include <cstdlib>

inline int64_t BenchRowCount() {
    static const int64_t rows = [] {
        const char* text = std::getenv("ZXBENCH_ROWS");
        const int64_t given = text ? std::atoll(text) : 0;
        return given > 0 ? given : int64_t(1'000'000);
    }();
    return rows;
}

#endif
