// The engine's description of a column's values: value type, field size, attributes and
// precision, from the type a column declares in SQLite or from the storage class of a value.
#ifndef ZXDB_SQLITE_COLUMNTYPE_H
#define ZXDB_SQLITE_COLUMNTYPE_H

#include "text16.h"

namespace zxsqlite {

struct ColumnType {
    uint32_t valueType = 11; // QEStringValue
    uint32_t fieldSize = 0;
    uint32_t attributes = 0;
    uint32_t precision = 0;

    // By the declared type: "INTEGER", "VARCHAR(40)", "DECIMAL(10,2)", "DATETIME" ... as the
    // named types of the driver, and any other name by SQLite's affinity rules (a name holding
    // INT is an integer, CHAR, CLOB or TEXT a string, BLOB a blob, REAL, FLOA or DOUB a number,
    // anything else a number). No declared type gives a string.
    static ColumnType fromDeclaredType(TextView declaredType);
    // By the storage class of a value (SQLITE_INTEGER ...); NULL gives a string.
    static ColumnType fromStorageClass(int storageClass);
    // By an engine value type, with its natural size.
    static ColumnType fromValueType(uint32_t valueType);
};

} // namespace zxsqlite

#endif
