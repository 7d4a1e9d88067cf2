// The tables of one query, each resolved to its database object and given the alias under
// which the command names it. Fields and join leaves name their table by a record pointer that
// may belong to another copy of the definition, so a table is found by its record, else by its
// alias, else by its qualified name. The records are the caller's and are used only while the
// command is being generated; afterwards the scope works by alias alone.
#ifndef ZXDB_SQLITE_TABLESCOPE_H
#define ZXDB_SQLITE_TABLESCOPE_H

#include "catalog.h"
#include "sqltext.h"

#include <deque>

namespace zxsqlite {

struct ScopeTable {
    Text alias;
    Text qualifiedName; // as the record gave it
    CatalogTable table;
    const DbTableInfo* record = nullptr;
};

class TableScope {
public:
    TableScope() = default;
    // The definition's tables in order; two tables of one alias fail with
    // DbErr_InvalidArgument, and so does a table the database does not hold.
    TableScope(const Catalog& catalog, const DbQueryDefinition& definition);
    TableScope(const Catalog& catalog, DbTableInfo* const* tables, uint32_t count);

    const std::deque<ScopeTable>& tables() const { return tables_; }
    // The table of a record, adding it when it is not among the definition's (a join leaf
    // may name one).
    const ScopeTable& ensure(const Catalog& catalog, const DbTableInfo* record);
    // The table of a field's record; a field without one belongs to the only table. Fails with
    // DbErr_InvalidArgument when the table is not in the query.
    const ScopeTable& tableOf(const DbFieldInfo& field) const;
    // `"schema"."name" AS "alias"`.
    static SqlText reference(const ScopeTable& table);

    // Forgets the caller's records once the call is over.
    void forgetRecords();

private:
    const ScopeTable* find(const DbTableInfo* record) const;
    void add(const Catalog& catalog, const DbTableInfo& record);

    std::deque<ScopeTable> tables_; // stable references while tables are added
};

} // namespace zxsqlite

#endif
