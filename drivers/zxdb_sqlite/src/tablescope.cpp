/*
 * Keeps the list of a query's tables and tells which of them a record or field means. Entries come
 * in through add, which refuses a missing or repeated alias and has the catalog resolve the
 * record. Lookups go through find, which reports a miss as null: ensure then adds the table, while
 * tableOf fails. forgetRecords drops the borrowed record pointers at the end.
 */
#include "tablescope.h"

#include "drivererror.h"

#include "zxdb_shared/zxdb_query.h"

namespace zxsqlite {

namespace {

Text aliasOf(const DbTableInfo& record) {
    TextView alias = viewOf(record.alias);
    return Text(alias.empty() ? viewOf(record.tableName) : alias);
}

} // namespace

TableScope::TableScope(const Catalog& catalog, const DbQueryDefinition& definition)
    : TableScope(catalog, definition.tables, definition.nTables) {}

TableScope::TableScope(const Catalog& catalog, DbTableInfo* const* tables, uint32_t count) {
    for (uint32_t i = 0; tables && i < count; ++i) {
        if (tables[i])
            add(catalog, *tables[i]);
    }
}

void TableScope::add(const Catalog& catalog, const DbTableInfo& record) {
    ScopeTable entry;
    entry.alias = aliasOf(record);
    if (entry.alias.empty())
        fail(DbErr_InvalidArgument, u"A table of the query has neither a name nor an alias.");
    // Aliases must differ by more than ASCII case: "Orders" and "orders" clash here.
    for (const auto& table : tables_) {
        if (equalsNoCase(table.alias, entry.alias))
            fail(DbErr_InvalidArgument,
                 u"Two tables of the query have the alias '" + entry.alias + u"'.");
    }
    entry.qualifiedName = Text(viewOf(record.qualifiedName));
    entry.table = catalog.resolve(record);
    entry.record = &record;
    // Stored last, so a failed check or resolve leaves the list as it was.
    tables_.push_back(std::move(entry));
}

const ScopeTable* TableScope::find(const DbTableInfo* record) const {
    // Without a record the answer is clear only when the query has exactly one table.
    if (!record)
        return tables_.size() == 1 ? &tables_[0] : nullptr;
    // Three full passes, strictest match first: if orders is joined to itself as a and b, both
    // entries share a qualified name, so the alias has to decide before that name is tried.
    for (const auto& table : tables_) {
        if (table.record == record)
            return &table;
    }
    Text alias = aliasOf(*record);
    for (const auto& table : tables_) {
        if (!alias.empty() && equalsNoCase(table.alias, alias))
            return &table;
    }
    TextView qualified = viewOf(record->qualifiedName);
    for (const auto& table : tables_) {
        if (!qualified.empty() && equalsNoCase(table.qualifiedName, qualified))
            return &table;
    }
    return nullptr;
}

const ScopeTable& TableScope::ensure(const Catalog& catalog, const DbTableInfo* record) {
    // Tested before find, which would take a null record for the sole table.
    if (!record)
        fail(DbErr_JoinTreeNotWellFormed, u"A table of the join tree has no table record.");
    if (const ScopeTable* table = find(record))
        return *table;
    add(catalog, *record);
    return tables_.back();
}

const ScopeTable& TableScope::tableOf(const DbFieldInfo& field) const {
    if (const ScopeTable* table = find(field.table))
        return *table;
    fail(DbErr_InvalidArgument,
         u"The field '" + Text(viewOf(field.fieldName)) + u"' belongs to no table of the query.");
}

SqlText TableScope::reference(const ScopeTable& table) {
    SqlText text;
    text.appendIdentifier(table.table.schema).append(u".").appendIdentifier(table.table.name);
    text.append(u" AS ").appendIdentifier(table.alias);
    return text;
}

void TableScope::forgetRecords() {
    // find compares only non-null records here, so a cleared entry cannot match a new record at an
    // old address.
    for (auto& table : tables_)
        table.record = nullptr;
}

} // namespace zxsqlite
