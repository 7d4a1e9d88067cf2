// The driver records of the catalog, on the C heap, and their release (contents and record)
// for the DbFree entry points.
#ifndef ZXDB_SQLITE_CATALOGRECORDS_H
#define ZXDB_SQLITE_CATALOGRECORDS_H

#include "catalog.h"

#include "zxdb_shared/zxdb_records.h"

namespace zxsqlite {

// Qualified name as the engine keys it, the schema as the one qualifier of an attached
// database's table, alias = name, linkable.
DbTableInfo* makeTableRecord(const CatalogTable& table);
// A database field of `table` (the caller's record, not owned).
DbFieldInfo* makeFieldRecord(const CatalogColumn& column, DbTableInfo* table);
DbIndexInfo* makeIndexRecord(const CatalogIndex& index);
// Named "FK_<child>_<id>" and "PK_<parent>"; inner join on equality.
DbForeignKeyInfo* makeForeignKeyRecord(const CatalogForeignKey& key);
DbTableQualifier* makeQualifierRecord(const CatalogSchema& schema);

void releaseTableRecord(DbTableInfo* table) noexcept;
void releaseFieldRecord(DbFieldInfo* field) noexcept;
void releaseIndexRecord(DbIndexInfo* index) noexcept;
void releaseForeignKeyRecord(DbForeignKeyInfo* key) noexcept;
void releaseQualifierRecord(DbTableQualifier* qualifier) noexcept;

} // namespace zxsqlite

#endif
