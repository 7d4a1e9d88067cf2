// Queries written by hand in SQL, run with libsqlite3 directly on a database, their rows as the
// comparable texts of sqlitedriver.h.
#ifndef ZXDB_TESTS_HANDSQL_H
#define ZXDB_TESTS_HANDSQL_H

#include <string>
#include <vector>

namespace sqlitetest {

using Rows = std::vector<std::vector<std::string>>;

// A database attached to the one a hand-written query runs on, under a schema name.
struct AttachedDatabase {
    std::string schema;
    std::string file;
};

Rows handRows(const std::string& sql, const std::string& database,
              const std::vector<AttachedDatabase>& attached = {});
// Runs statements that change a database (to prepare a test's own database file).
void handExecute(const std::string& sql, const std::string& database);

} // namespace sqlitetest

#endif
