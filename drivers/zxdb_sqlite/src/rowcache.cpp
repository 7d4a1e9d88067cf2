/*
 * Stores all rows in one flat vector of owned sqlite3_value copies, row after row, which clear()
 * frees.
 */
#include "rowcache.h"

#include <sqlite3.h>

#include <new>

namespace zxsqlite {

void RowCache::append(sqlite3_stmt* statement) {
    // Reserving first means push_back cannot throw while a fresh copy has no owner.
    values_.reserve(values_.size() + size_t(columns_));
    for (int column = 0; column < columns_; ++column) {
        sqlite3_value* copy = sqlite3_value_dup(sqlite3_column_value(statement, column));
        if (!copy)
            throw std::bad_alloc();
        values_.push_back(copy);
    }
    ++rows_;
}

// With 3 columns, row 2, column 1 is entry 2 * 3 + 1 = 7. Neither index is checked.
Cell RowCache::cell(size_t row, int column) const {
    return Cell::ofValue(values_[row * size_t(columns_) + size_t(column)]);
}

void RowCache::clear() {
    for (sqlite3_value* value : values_)
        sqlite3_value_free(value);
    values_.clear();
    rows_ = 0;
}

} // namespace zxsqlite
