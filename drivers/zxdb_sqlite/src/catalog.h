// What a connection's databases hold: the main database and the attached ones (the "temp"
// database is left out), their tables and views, columns, indexes and foreign keys. Every
// lookup is a query with bound parameters over SQLite's schema tables and table-valued pragmas;
// a schema name appears in SQL only as one that pragma_database_list gave, quoted.
#ifndef ZXDB_SQLITE_CATALOG_H
#define ZXDB_SQLITE_CATALOG_H

#include "columntype.h"

#include <optional>
#include <vector>

struct sqlite3;

namespace zxsqlite {

struct CatalogSchema {
    Text name;
    Text file;
};

struct CatalogTable {
    Text schema;
    Text name;
    uint32_t tableType = 1; // QETableTypeEnum
};

struct CatalogColumn {
    Text name;
    Text declaredType;
    ColumnType type;
    int32_t primaryKeyPosition = 0; // 1-based position in the primary key, 0 when not in it
};

struct CatalogIndex {
    Text name;
    std::vector<Text> columns;
    bool primaryKey = false;
    bool unique = false;
};

struct CatalogForeignKey {
    int32_t id = 0;
    CatalogTable child;
    CatalogTable parent;
    std::vector<Text> childColumns;
    std::vector<Text> parentColumns;
};

class Catalog {
public:
    explicit Catalog(sqlite3* db) : db_(db) {}

    std::vector<CatalogSchema> schemas() const;
    // The schema's own spelling; null when there is none of that name.
    std::optional<Text> findSchema(TextView name) const;
    std::vector<CatalogTable> tables(TextView schema) const;
    std::optional<CatalogTable> findTable(TextView schema, TextView name) const;

    // A table by the name the engine or a user gives: a table of the main database of exactly
    // that name first, then "schema.name" and the quoted forms, then a plain name in the
    // databases in order. Fails with DbErr_InvalidArgument when there is none.
    CatalogTable resolveName(TextView name) const;
    // The table a driver table record names: its qualifier and name, else its qualified name
    // (also an overridden one), else its name.
    CatalogTable resolve(const DbTableInfo& table) const;

    std::vector<CatalogColumn> columns(const CatalogTable& table) const;
    // The table's indexes; a rowid table's INTEGER PRIMARY KEY, which SQLite keeps without an
    // index, is reported as the primary-key index "PK_<table>".
    std::vector<CatalogIndex> indexes(const CatalogTable& table) const;
    // The keys by which `child` refers to other tables, parent columns filled in from the
    // parent's primary key where the key names none; keys to tables that do not exist are
    // left out.
    std::vector<CatalogForeignKey> foreignKeys(const CatalogTable& child) const;

private:
    std::vector<Text> primaryKeyColumns(const CatalogTable& table) const;

    sqlite3* db_;
};

} // namespace zxsqlite

#endif
