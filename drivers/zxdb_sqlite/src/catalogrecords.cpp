/*
 * Turns the catalog's tables, columns, indexes, foreign keys and databases into C-heap records for
 * the engine, and frees such records again. Each make function puts a fresh record under a Filling
 * guard, copies the texts into it and hands it out with done(); an exception on the way releases
 * the half-filled record. The release functions serve both that guard and callers who have
 * finished with a record.
 */
#include "catalogrecords.h"

#include "heaprecords.h"
#include "tablename.h"

#include "zxdb_shared/zxdb_dbapi.h"

#include <utility>

namespace zxsqlite {

namespace {

// A record being filled, released when filling throws.
template <class Record, void (*Release)(Record*)>
class Filling {
public:
    explicit Filling(Record* record) : record_(record) {}
    // After done() the pointer is null and nothing happens; when filling threw, the record is
    // still held and is freed here. Release then runs during unwinding, so it must not throw.
    ~Filling() {
        if (record_)
            Release(record_);
    }
    // Two guards over one record would release it twice.
    Filling(const Filling&) = delete;
    Filling& operator=(const Filling&) = delete;
    Record* operator->() const { return record_; }
    // The exchange leaves null behind, so the destructor no longer frees what the caller now owns.
    Record* done() { return std::exchange(record_, nullptr); }

private:
    Record* record_;
};

} // namespace

DbTableInfo* makeTableRecord(const CatalogTable& table) {
    Filling<DbTableInfo, releaseTableRecord> record(heapInitialized(InitDbTableInfo));
    record->tableName = heapText(table.name);
    record->qualifiedName = heapText(qualifiedTableName(table.schema, table.name));
    record->alias = heapText(table.name);
    record->tableType = table.tableType;
    record->isLinkable = 1;
    // A table of the main database gets no qualifier; a table "orders" of an attached database
    // "sales" gets the one qualifier "sales".
    if (!equalsNoCase(table.schema, kMainSchema)) {
        record->qualifiers = heapTextArray({table.schema});
        record->nQualifiers = 1;
    }
    return record.done();
}

DbFieldInfo* makeFieldRecord(const CatalogColumn& column, DbTableInfo* table) {
    Filling<DbFieldInfo, releaseFieldRecord> record(heapInitialized(InitDbFieldInfo));
    record->table = table;
    record->fieldKind = DbFieldKind_Database;
    record->fieldName = heapText(column.name);
    record->fieldId = heapText(column.name);
    // A column declared without a type keeps the description that InitDbFieldInfo set.
    if (!column.declaredType.empty())
        record->description = heapText(column.declaredType);
    record->valueType = column.type.valueType;
    record->fieldSize = column.type.fieldSize;
    record->attributes = column.type.attributes;
    record->precision = column.type.precision;
    return record.done();
}

DbIndexInfo* makeIndexRecord(const CatalogIndex& index) {
    Filling<DbIndexInfo, releaseIndexRecord> record(heapRecord<DbIndexInfo>());
    // heapRecord is given no Init function, unlike heapInitialized, so the size is set by hand.
    record->size = sizeof(DbIndexInfo);
    record->indexName = heapText(index.name);
    record->fieldNames = heapTextArray(index.columns);
    record->nFields = uint32_t(index.columns.size());
    record->isPrimaryKey = index.primaryKey ? 1 : 0;
    record->hasUniqueValues = index.unique ? 1 : 0;
    return record.done();
}

DbForeignKeyInfo* makeForeignKeyRecord(const CatalogForeignKey& key) {
    Filling<DbForeignKeyInfo, releaseForeignKeyRecord> record(heapRecord<DbForeignKeyInfo>());
    record->size = sizeof(DbForeignKeyInfo);
    // The id keeps several keys of one child apart: ids 0 and 1 of "orders" give "FK_orders_0" and
    // "FK_orders_1".
    record->foreignKeyName =
        heapText(u"FK_" + key.child.name + u"_" + decimalText(int64_t(key.id)));
    record->primaryKeyName = heapText(u"PK_" + key.parent.name);
    record->joinType = 1;     // QEInnerJoin
    record->linkOperator = 4; // QEEqualLink
    auto* columns = heapRecord<DbForeignKeyColumns>();
    // Attached before its own fields are filled, so that the guard's release can reach it through
    // the record if a later allocation throws.
    record->keyColumns = columns;
    columns->size = sizeof(DbForeignKeyColumns);
    columns->foreignKeyTableName = heapText(qualifiedTableName(key.child.schema, key.child.name));
    columns->primaryKeyTableName = heapText(qualifiedTableName(key.parent.schema, key.parent.name));
    columns->foreignKeyColumnNames = heapTextArray(key.childColumns);
    columns->primaryKeyColumnNames = heapTextArray(key.parentColumns);
    // One count serves both name lists, so childColumns and parentColumns must have equal length
    // and pair up by position.
    columns->nColumns = uint32_t(key.childColumns.size());
    return record.done();
}

DbTableQualifier* makeQualifierRecord(const CatalogSchema& schema) {
    Filling<DbTableQualifier, releaseQualifierRecord> record(heapInitialized(InitDbTableQualifier));
    record->qualifierName = heapText(schema.name);
    if (!schema.file.empty())
        record->qualifierText = heapText(schema.file);
    return record.done();
}

void releaseTableRecord(DbTableInfo* table) noexcept {
    FreeDbTableInfo(table);
    std::free(table);
}

void releaseFieldRecord(DbFieldInfo* field) noexcept {
    // Frees the strings only, since the table the field points to belongs to the caller.
    FreeDbFieldInfoStrings(field);
    std::free(field);
}

void releaseIndexRecord(DbIndexInfo* index) noexcept {
    FreeDbIndexInfo(index);
    std::free(index);
}

void releaseForeignKeyRecord(DbForeignKeyInfo* key) noexcept {
    FreeDbForeignKeyInfo(key);
    std::free(key);
}

void releaseQualifierRecord(DbTableQualifier* qualifier) noexcept {
    FreeDbTableQualifier(qualifier);
    std::free(qualifier);
}

} // namespace zxsqlite
