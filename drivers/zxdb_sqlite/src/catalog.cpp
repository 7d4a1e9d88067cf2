#include "catalog.h"

#include "drivererror.h"
#include "sqltext.h"
#include "statement.h"
#include "tablename.h"

#include "zxdb_shared/zxdb_records.h"

#include <algorithm>

namespace zxsqlite {

namespace {

constexpr char16_t kTempSchema[] = u"temp";

// Views are tested first, so a view is reported as a view whatever its name begins with.
uint32_t tableTypeOf(TextView type, TextView name) {
    if (type == u"view")
        return 2; // QETableType_View
    if (startsWithNoCase(name, u"sqlite_"))
        return 3; // QETableType_SystemTable
    return 1;     // QETableType_BaseTable
}

// A schema name cannot be a bound parameter, so it is quoted into the text. The condition is
// appended as raw SQL: it must begin with a space, and a value from outside belongs in a parameter
// such as ?1.
Text schemaTableQuery(TextView schema, TextView condition) {
    Text sql = u"SELECT type, name FROM ";
    sql += quoteIdentifier(schema);
    sql += u".sqlite_schema WHERE type IN ('table', 'view')";
    sql += condition;
    return sql;
}

} // namespace

// The order is that of SQLite's database list, main before attached databases, and resolveName
// depends on it when several schemas hold the same name.
std::vector<CatalogSchema> Catalog::schemas() const {
    Statement query(db_, u"SELECT name, file FROM pragma_database_list ORDER BY seq");
    std::vector<CatalogSchema> schemas;
    while (query.step()) {
        Text name = query.columnText(0);
        if (equalsNoCase(name, kTempSchema))
            continue;
        schemas.push_back({std::move(name), query.columnText(1)});
    }
    return schemas;
}

std::optional<Text> Catalog::findSchema(TextView name) const {
    for (auto& schema : schemas()) {
        if (equalsNoCase(schema.name, name))
            return schema.name;
    }
    return std::nullopt;
}

std::vector<CatalogTable> Catalog::tables(TextView schema) const {
    Statement query(db_, schemaTableQuery(schema, u" ORDER BY name COLLATE NOCASE"));
    std::vector<CatalogTable> tables;
    while (query.step()) {
        Text name = query.columnText(1);
        // The type is worked out before the name is moved into the entry.
        uint32_t type = tableTypeOf(query.columnText(0), name);
        tables.push_back({Text(schema), std::move(name), type});
    }
    return tables;
}

// NOCASE folds only the ASCII letters, so names that differ in the case of other letters count as
// different.
std::optional<CatalogTable> Catalog::findTable(TextView schema, TextView name) const {
    Statement query(db_, schemaTableQuery(schema, u" AND name = ?1 COLLATE NOCASE"));
    query.bindText(1, name);
    if (!query.step())
        return std::nullopt;
    Text actual = query.columnText(1);
    uint32_t type = tableTypeOf(query.columnText(0), actual);
    return CatalogTable{Text(schema), std::move(actual), type};
}

// The whole name is tried in the main schema before it is split, so a table really called "a.b"
// wins over table b of schema a. A name of two parts is looked up in the named schema only. A
// single part is searched in every listed schema and the first hit counts. Names of more parts,
// and empty ones, fail.
CatalogTable Catalog::resolveName(TextView name) const {
    if (!name.empty()) {
        if (auto table = findTable(kMainSchema, name))
            return *table;
        if (auto parts = splitTableName(name)) {
            if (parts->size() == 2) {
                if (auto schema = findSchema((*parts)[0])) {
                    if (auto table = findTable(*schema, (*parts)[1]))
                        return *table;
                }
            } else if (parts->size() == 1) {
                for (auto& schema : schemas()) {
                    if (auto table = findTable(schema.name, (*parts)[0]))
                        return *table;
                }
            }
        }
    }
    fail(DbErr_InvalidArgument, u"There is no table or view named '" + Text(name) + u"'.");
}

// The last qualifier is taken as the schema: of "x" and "aux", only "aux" is looked up. A
// qualifier that leads nowhere is no error yet; the qualified name is tried next, or the bare
// table name when there is none.
CatalogTable Catalog::resolve(const DbTableInfo& table) const {
    TextView name = viewOf(table.tableName);
    if (table.nQualifiers > 0 && table.qualifiers && !name.empty()) {
        TextView qualifier = viewOf(table.qualifiers[table.nQualifiers - 1]);
        if (!qualifier.empty()) {
            if (auto schema = findSchema(qualifier)) {
                if (auto found = findTable(*schema, name))
                    return *found;
            }
        }
    }
    TextView qualified = viewOf(table.qualifiedName);
    return resolveName(qualified.empty() ? name : qualified);
}

std::vector<CatalogColumn> Catalog::columns(const CatalogTable& table) const {
    Statement query(db_, u"SELECT name, type, pk, hidden FROM pragma_table_xinfo(?1, ?2) "
                         u"ORDER BY cid");
    query.bindText(1, table.name);
    query.bindText(2, table.schema);
    std::vector<CatalogColumn> columns;
    while (query.step()) {
        if (query.columnInteger(3) == 1) // hidden columns of virtual tables
            continue;
        CatalogColumn column;
        column.name = query.columnText(0);
        column.declaredType = query.columnText(1);
        column.type = ColumnType::fromDeclaredType(column.declaredType);
        column.primaryKeyPosition = int32_t(query.columnInteger(2));
        columns.push_back(std::move(column));
    }
    return columns;
}

// Key order can differ from table order. For a table (a, b) with PRIMARY KEY (b, a), the columns
// arrive as a with position 2 and b with position 1, and the result is b, a. The pointers refer
// into the column list, which must not change while they are in use.
std::vector<Text> Catalog::primaryKeyColumns(const CatalogTable& table) const {
    std::vector<CatalogColumn> all = columns(table);
    std::vector<const CatalogColumn*> key;
    for (auto& column : all) {
        if (column.primaryKeyPosition > 0)
            key.push_back(&column);
    }
    std::sort(key.begin(), key.end(),
              [](auto* a, auto* b) { return a->primaryKeyPosition < b->primaryKeyPosition; });
    std::vector<Text> names;
    for (auto* column : key)
        names.push_back(column->name);
    return names;
}

std::vector<CatalogIndex> Catalog::indexes(const CatalogTable& table) const {
    std::vector<CatalogIndex> indexes;
    if (table.tableType == 2)
        return indexes;
    Statement list(db_, u"SELECT name, \"unique\", origin FROM pragma_index_list(?1, ?2) "
                        u"ORDER BY seq DESC");
    list.bindText(1, table.name);
    list.bindText(2, table.schema);
    bool havePrimaryKey = false;
    while (list.step()) {
        CatalogIndex index;
        index.name = list.columnText(0);
        index.unique = list.columnInteger(1) != 0;
        index.primaryKey = list.columnText(2) == u"pk";
        Statement info(db_, u"SELECT name FROM pragma_index_info(?1, ?2) ORDER BY seqno");
        info.bindText(1, index.name);
        info.bindText(2, table.schema);
        while (info.step()) {
            if (!info.columnIsNull(0)) // a column of an expression index has no name
                index.columns.push_back(info.columnText(0));
        }
        // An index made up only of expressions has no column name to report and is left out.
        if (index.columns.empty())
            continue;
        havePrimaryKey = havePrimaryKey || index.primaryKey;
        indexes.push_back(std::move(index));
    }
    // SQLite keeps no separate index for an INTEGER PRIMARY KEY, which is the rowid itself, so the
    // list lacks one. An entry is made up from the key columns and put first: table Orders gets
    // "PK_Orders", a name that no index in the database need have. Tables without a primary key
    // get none.
    if (!havePrimaryKey) {
        std::vector<Text> key = primaryKeyColumns(table);
        if (!key.empty()) {
            CatalogIndex index;
            index.name = u"PK_" + table.name;
            index.columns = std::move(key);
            index.primaryKey = true;
            index.unique = true;
            indexes.insert(indexes.begin(), std::move(index));
        }
    }
    return indexes;
}

// Works in two passes: the first gathers the rows of each key, the second finds the parents and
// completes the column pairs. Views have no foreign keys and return at once.
std::vector<CatalogForeignKey> Catalog::foreignKeys(const CatalogTable& child) const {
    std::vector<CatalogForeignKey> keys;
    if (child.tableType == 2)
        return keys;
    Statement query(db_, u"SELECT id, \"table\", \"from\", \"to\" "
                         u"FROM pragma_foreign_key_list(?1, ?2) ORDER BY id, seq");
    query.bindText(1, child.name);
    query.bindText(2, child.schema);
    // Runs parallel to the keys, one flag for each, and must grow with them.
    std::vector<bool> missingParentColumn;
    while (query.step()) {
        auto id = int32_t(query.columnInteger(0));
        // Each row is one column pair. Ordering by id keeps the rows of a key together, so
        // comparing with the last key is enough: a key over two columns gives two rows but one
        // entry.
        if (keys.empty() || keys.back().id != id) {
            CatalogForeignKey key;
            key.id = id;
            key.child = child;
            key.parent.schema = child.schema;
            key.parent.name = query.columnText(1);
            keys.push_back(std::move(key));
            missingParentColumn.push_back(false);
        }
        keys.back().childColumns.push_back(query.columnText(2));
        keys.back().parentColumns.push_back(query.columnText(3));
        // "to" is null when the constraint names only the parent table, which means the parent's
        // primary key.
        if (query.columnIsNull(3))
            missingParentColumn.back() = true;
    }
    std::vector<CatalogForeignKey> found;
    for (size_t i = 0; i < keys.size(); ++i) {
        // The parent is sought in the child's schema, as SQLite foreign keys do not cross
        // databases. A key whose parent does not exist is dropped.
        auto parent = findTable(keys[i].parent.schema, keys[i].parent.name);
        if (!parent)
            continue;
        keys[i].parent = *parent;
        if (missingParentColumn[i]) {
            // The implied columns pair up by position: (a, b) referring to a parent with the key
            // (x, y) gives a to x and b to y. With a different number of columns no pairing is
            // possible, and the key is left out.
            std::vector<Text> key = primaryKeyColumns(*parent);
            if (key.size() != keys[i].childColumns.size())
                continue;
            keys[i].parentColumns = std::move(key);
        }
        found.push_back(std::move(keys[i]));
    }
    return found;
}

} // namespace zxsqlite
