/*
 * Adds four aggregate functions to a SQLite connection, all of them sharing one step function and
 * one running state per group. SQLite calls step for each row and the chosen instance of finish
 * once at the end. The template flags of finish select the divisor and the square root.
 */
#include "varianceaggregates.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdint>

namespace zxsqlite {

namespace {

// SQLite hands this out zero-filled on the first step of a group and runs no constructor, so all
// zeros has to be a valid empty state.
struct Running {
    int64_t count;
    double mean;
    double squares; // sum of squared differences from the mean
};

void step(sqlite3_context* context, int, sqlite3_value** arguments) {
    if (sqlite3_value_numeric_type(arguments[0]) == SQLITE_NULL)
        return;
    auto* running = static_cast<Running*>(sqlite3_aggregate_context(context, sizeof(Running)));
    if (!running) {
        sqlite3_result_error_nomem(context);
        return;
    }
    double x = sqlite3_value_double(arguments[0]);
    running->count += 1;
    double delta = x - running->mean;
    running->mean += delta / double(running->count);
    // Uses the old and the new distance from the mean, so the mean is updated first. For 2 and 4,
    // the second step has delta 2 and mean 3 and adds 2 * 1, giving squares 2: var_pop 1, var_samp
    // 2.
    running->squares += delta * (x - running->mean);
}

template <bool Sample, bool Root>
void finish(sqlite3_context* context) {
    // Size 0 asks for the existing state without creating one; null means no value was counted.
    auto* running = static_cast<Running*>(sqlite3_aggregate_context(context, 0));
    // A single value leaves the sample forms with divisor 0, hence NULL, while the population
    // forms give 0.
    int64_t divisor = running ? running->count - (Sample ? 1 : 0) : 0;
    if (divisor <= 0) {
        sqlite3_result_null(context);
        return;
    }
    double variance = running->squares / double(divisor);
    sqlite3_result_double(context, Root ? std::sqrt(variance) : variance);
}

struct Aggregate {
    const char* name;
    void (*final)(sqlite3_context*);
};

constexpr Aggregate kAggregates[] = {
    {"stdev_samp", finish<true, true>},
    {"stdev_pop", finish<false, true>},
    {"var_samp", finish<true, false>},
    {"var_pop", finish<false, false>},
};

} // namespace

int registerVarianceAggregates(sqlite3* db) {
    for (const auto& aggregate : kAggregates) {
        int rc = sqlite3_create_function_v2(db, aggregate.name, 1,
                                            SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                            nullptr, nullptr, step, aggregate.final, nullptr);
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

} // namespace zxsqlite
