// The SQL of a query's fields: a database field as "alias"."name", an expression field as its
// text in parentheses, a summary as its aggregate (SUM, AVG, MAX, MIN, COUNT,
// COUNT(DISTINCT ...), and the driver's stdev_samp, stdev_pop, var_samp and var_pop). MAX and
// MIN of a date field aggregate its date key, so that mixed storage orders by date.
#ifndef ZXDB_SQLITE_FIELDWRITER_H
#define ZXDB_SQLITE_FIELDWRITER_H

#include "tablescope.h"

namespace zxsqlite {

class FieldWriter {
public:
    FieldWriter(const TableScope& scope, bool caseSensitive)
        : scope_(scope), caseSensitive_(caseSensitive) {}

    // The field itself, without its summary.
    SqlText column(const DbFieldInfo& field) const;
    // The field with its summary operation applied, when it has one.
    SqlText value(const DbFieldInfo& field) const;
    // `expression` wrapped in the date-key function of `valueType` (datekeyfunctions.h), or as
    // it is for a type that is not a date or time.
    static SqlText dateKey(const SqlText& expression, uint32_t valueType);

    static bool isText(uint32_t valueType) { return valueType == 11 || valueType == 13; }
    static bool isDate(uint32_t valueType) {
        return valueType == 9 || valueType == 10 || valueType == 15;
    }
    // Whether texts compare without regard to case (the default, as the engine's own test).
    bool ignoresCase() const { return !caseSensitive_; }

private:
    const TableScope& scope_;
    bool caseSensitive_;
};

} // namespace zxsqlite

#endif
