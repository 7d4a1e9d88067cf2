// Entry points of the catalog: qualifiers, tables, fields, indexes, foreign keys, aliases,
// qualified names, server functions and expressions.
#include "catalogrecords.h"
#include "connection.h"
#include "entrypointguard.h"
#include "entrypoints.h"
#include "expressionparser.h"
#include "heaprecords.h"
#include "serverfunctions.h"
#include "tablename.h"

#include "zxdb_shared/zxdb_dbdllcommon.h"

using namespace zxsqlite;

namespace {

// Throws DbErr_InvalidArgument for a null pointer, so it belongs inside a guardedCall body, which
// turns the throw into a result. `what` completes the message: u"table" gives "No table was
// given."
template <class Pointer>
void require(Pointer pointer, const char16_t* what) {
    if (!pointer)
        fail(DbErr_InvalidArgument, u"No " + Text(what) + u" was given.");
}

// Checks both places before writing to either. From then on a throw or an early return leaves the
// caller with a null array and a count of 0 rather than stale values.
template <class Record>
void clearList(Record*** outArray, uint32_t* outCount) {
    require(outArray, u"place for the list");
    require(outCount, u"place for the count");
    *outArray = nullptr;
    *outCount = 0;
}

// SQLite compares schema and table names without regard to case, so a key that names "Orders"
// matches a table created as "orders".
bool sameTable(const CatalogTable& a, const CatalogTable& b) {
    return equalsNoCase(a.schema, b.schema) && equalsNoCase(a.name, b.name);
}

} // namespace

DbResult DbFetchTableQualifiers(DbConnectionHandle connection, const DbTableListOptions* options,
                                const DbTableQualifier* parent, DbTableQualifier*** outArray,
                                uint32_t* outCount, DbErrorInfo** err) {
    return guardedCall(err, [&] {
        clearList(outArray, outCount);
        Catalog catalog = Connection::fromHandle(connection).catalog();
        // Databases hold tables, not further qualifiers; with the main database alone the
        // tables stand at the top.
        std::vector<CatalogSchema> schemas = catalog.schemas();
        if (parent || schemas.size() < 2)
            return DbErr_NoError;
        // A missing or empty pattern lets each schema through; otherwise it is tested against the
        // schema's name.
        const DbChar* pattern = options ? options->matchOwnerName : nullptr;
        // Owns the records until release hands over the array, so a throw while a later record is
        // made does not leak the earlier ones. The release function named here is the one
        // DbFreeTableQualifiers uses, and the two must stay the same.
        OwnedList<DbTableQualifier, releaseQualifierRecord> list;
        for (const CatalogSchema& schema : schemas) {
            if (pattern && *pattern &&
                !MatchLikePattern(schema.name.c_str(), pattern, false, u'_', u'%', u'\\'))
                continue;
            list.add(makeQualifierRecord(schema));
        }
        *outArray = list.release(outCount);
        return DbErr_NoError;
    });
}

DbResult DbFetchTableList(DbConnectionHandle connection, const DbTableListOptions* options,
                          const DbTableQualifier* parent, uint8_t directOnly,
                          DbTableInfo*** outArray, uint32_t* outCount, DbErrorInfo** err) {
    return guardedCall(err, [&] {
        clearList(outArray, outCount);
        Catalog catalog = Connection::fromHandle(connection).catalog();
        std::vector<Text> schemas;
        if (parent) {
            // A parent that matches no schema leaves the vector empty, and the call succeeds with
            // an empty list.
            if (auto schema = catalog.findSchema(viewOf(parent->qualifierName)))
                schemas.push_back(*schema);
        } else {
            std::vector<CatalogSchema> all = catalog.schemas();
            // With databases attached every table stands under its database's qualifier, so
            // nothing lies directly at the top; the main database alone has no qualifier.
            if (directOnly && all.size() >= 2)
                return DbErr_NoError;
            for (auto& schema : all)
                schemas.push_back(schema.name);
        }
        // Missing options or a maximum of 0 mean no limit. The limit holds for the whole answer,
        // not for one schema: with 10, and 7 tables taken from the first schema, the second can
        // add 3. Tables that the options filter out do not use it up.
        size_t limit = options && options->maxNTables > 0 ? size_t(options->maxNTables) : SIZE_MAX;
        OwnedList<DbTableInfo, releaseTableRecord> list;
        for (const Text& schema : schemas) {
            for (const CatalogTable& table : catalog.tables(schema)) {
                if (list.size() == limit)
                    break;
                if (MatchTableListOptions(options, table.tableType, table.name.c_str(),
                                          table.schema.c_str()))
                    list.add(makeTableRecord(table));
            }
        }
        *outArray = list.release(outCount);
        return DbErr_NoError;
    });
}

// Finds one table by its name. The place is cleared first, so a name that cannot be resolved
// leaves null there. The record is released with DbFreeTableInfo, and the options have no effect.
DbResult DbFetchTableInfoEx(DbConnectionHandle connection, const DbChar* tableName,
                            const DbTableInfoOptions*, DbTableInfo** outTable, DbErrorInfo** err) {
    return guardedCall(err, [&] {
        require(outTable, u"place for the table");
        *outTable = nullptr;
        Catalog catalog = Connection::fromHandle(connection).catalog();
        *outTable = makeTableRecord(catalog.resolveName(viewOf(tableName)));
        return DbErr_NoError;
    });
}

// Lists the columns of a table, which is looked up again in the catalog from the caller's record.
// Parameters and their values are ignored.
DbResult DbFetchTableFields(DbConnectionHandle connection, const DbTableInfo* table, uint32_t,
                            DbParameter**, DbValue**, uint32_t* outCount, DbFieldInfo*** outArray,
                            DbErrorInfo** err) {
    return guardedCall(err, [&] {
        clearList(outArray, outCount);
        require(table, u"table");
        Catalog catalog = Connection::fromHandle(connection).catalog();
        OwnedList<DbFieldInfo, releaseFieldRecord> list;
        for (const CatalogColumn& column : catalog.columns(catalog.resolve(*table)))
            list.add(makeFieldRecord(column, const_cast<DbTableInfo*>(table)));
        *outArray = list.release(outCount);
        return DbErr_NoError;
    });
}

// The count stands before the array in this signature, while clearList takes the array first.
DbResult DbFetchTableIndexes(DbConnectionHandle connection, const DbTableInfo* table,
                             uint32_t* outCount, DbIndexInfo*** outArray, DbErrorInfo** err) {
    return guardedCall(err, [&] {
        clearList(outArray, outCount);
        require(table, u"table");
        Catalog catalog = Connection::fromHandle(connection).catalog();
        OwnedList<DbIndexInfo, releaseIndexRecord> list;
        for (const CatalogIndex& index : catalog.indexes(catalog.resolve(*table)))
            list.add(makeIndexRecord(index));
        *outArray = list.release(outCount);
        return DbErr_NoError;
    });
}

// Either table may be null and then sets no restriction: a primary table alone gives the keys that
// point to it, a foreign table alone the keys it holds, both the keys between them, and neither
// the keys of every schema.
DbResult DbGetForeignKeyInfo(DbConnectionHandle connection, const DbTableInfo* primaryKeyTable,
                             const DbTableInfo* foreignKeyTable, uint32_t* outCount,
                             DbForeignKeyInfo*** outArray, DbErrorInfo** err) {
    return guardedCall(err, [&] {
        clearList(outArray, outCount);
        Catalog catalog = Connection::fromHandle(connection).catalog();
        std::optional<CatalogTable> parent;
        if (primaryKeyTable)
            parent = catalog.resolve(*primaryKeyTable);
        // The tables whose keys are read. Keys are listed by their child table, so finding those
        // that point to a parent means going through the candidates in its schema.
        std::vector<CatalogTable> children;
        if (foreignKeyTable) {
            children.push_back(catalog.resolve(*foreignKeyTable));
        } else {
            // SQLite keeps a key in the schema of both of its tables.
            for (auto& schema : catalog.schemas()) {
                if (parent && !equalsNoCase(schema.name, parent->schema))
                    continue;
                for (auto& table : catalog.tables(schema.name))
                    children.push_back(std::move(table));
            }
        }
        OwnedList<DbForeignKeyInfo, releaseForeignKeyRecord> list;
        for (const CatalogTable& child : children) {
            for (const CatalogForeignKey& key : catalog.foreignKeys(child)) {
                // A child may hold keys to several parents. If orders refers to customers and
                // products and the primary table is customers, one record is added.
                if (!parent || sameTable(key.parent, *parent))
                    list.add(makeForeignKeyRecord(key));
            }
        }
        *outArray = list.release(outCount);
        return DbErr_NoError;
    });
}

DbResult DbCheckValidAlias(DbConnectionHandle, const DbTableInfo*, DbChar** outAlias,
                           DbErrorInfo** err) {
    return guardedCall(err, [&] {
        // Every alias is valid: the driver always quotes it.
        require(outAlias, u"place for the alias");
        *outAlias = nullptr;
        return DbErr_NoError;
    });
}

// Builds the name as text and does not look the table up, so the name of a table that does not
// exist is accepted. An empty table name is refused.
DbResult DbBuildFullyQualifiedTableName(DbConnectionHandle, const DbChar*, const DbChar* schema,
                                        const DbChar* table, DbChar** outText, DbErrorInfo** err) {
    return guardedCall(err, [&] {
        require(outText, u"place for the name");
        *outText = nullptr;
        if (viewOf(table).empty())
            fail(DbErr_InvalidArgument, u"No table name was given.");
        // SQLite has no catalogs; a schema is a database of the connection.
        *outText = heapText(qualifiedTableName(viewOf(schema), viewOf(table)));
        return DbErr_NoError;
    });
}

DbResult DbGetServerFunctionInfo(DbConnectionHandle, uint32_t selection,
                                 DbServerFunctionList** outList, DbErrorInfo** err) {
    return guardedCall(err, [&] {
        require(outList, u"place for the functions");
        *outList = nullptr;
        *outList = makeServerFunctionList(selection);
        return DbErr_NoError;
    });
}

// ioField is passed on by reference for the parser to work on. parseExpression hands back no
// result that is looked at here, so a failure has to reach the caller as a throw.
DbResult DbParseExpressionOnServer(DbConnectionHandle connection, DbFieldInfo* ioField,
                                   uint32_t nTables, DbTableInfo** tables, DbErrorInfo** err) {
    return guardedCall(err, [&] {
        require(ioField, u"expression field");
        parseExpression(Connection::fromHandle(connection), *ioField, nTables, tables);
        return DbErr_NoError;
    });
}
