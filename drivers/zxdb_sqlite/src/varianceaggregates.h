// The aggregates stdev_samp, stdev_pop, var_samp and var_pop (sample and population standard
// deviation and variance) that SQLite lacks, computed in one pass with Welford's method; NULLs
// are skipped, and too few values give NULL.
#ifndef ZXDB_SQLITE_VARIANCEAGGREGATES_H
#define ZXDB_SQLITE_VARIANCEAGGREGATES_H

struct sqlite3;

namespace zxsqlite {

int registerVarianceAggregates(sqlite3* db);

} // namespace zxsqlite

#endif
