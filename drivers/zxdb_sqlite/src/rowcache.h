// The rows a scrollable rowset has read, each value copied out of the statement, so that moving
// back, to the last row or to a bookmark costs no statement run.
#ifndef ZXDB_SQLITE_ROWCACHE_H
#define ZXDB_SQLITE_ROWCACHE_H

#include "cell.h"

#include <vector>

struct sqlite3_stmt;

namespace zxsqlite {

class RowCache {
public:
    explicit RowCache(int columns) : columns_(columns) {}
    ~RowCache() { clear(); }
    RowCache(const RowCache&) = delete;
    RowCache& operator=(const RowCache&) = delete;

    // Copies the current row of the statement.
    void append(sqlite3_stmt* statement);
    size_t size() const { return rows_; }
    // Row from 0.
    Cell cell(size_t row, int column) const;
    void clear();
    // Empty, for rows of `columns` values.
    void reset(int columns) {
        clear();
        columns_ = columns;
    }

private:
    int columns_;
    size_t rows_ = 0;
    std::vector<sqlite3_value*> values_;
};

} // namespace zxsqlite

#endif
