// DbFieldInfo: the description of one field. Older sizes 72, 80 and 84 are accepted.
#include "freshrecord.h"
#include "heap.h"
#include "sizegate.h"

#include "zxdb_shared/zxdb_dbapi.h"

// These ends match the accepted sizes: a source of size 72 gives neither fieldId nor fieldLineage,
// one of 80 gives fieldId, and one of 84 gives both. Moving a field would break the size checks in
// CopyDbFieldInfo.
static_assert(ZXDB_FIELD_END(DbFieldInfo, precision) == 72);
static_assert(ZXDB_FIELD_END(DbFieldInfo, fieldId) == 80);
static_assert(ZXDB_FIELD_END(DbFieldInfo, fieldLineage) == 84);

extern "C" DbFieldInfo* InitDbFieldInfo(DbFieldInfo* memory) {
    zxdb::freshRecord(memory);
    memory->fieldKind = DbFieldKind_Database;
    memory->valueType = QEUnknownValue;
    return memory;
}

// The record is reset before the source is read, so the two must not be the same record, and
// strings already held in memory are overwritten without being freed.
extern "C" DbFieldInfo* CopyDbFieldInfo(DbFieldInfo* memory, const DbFieldInfo* source) {
    InitDbFieldInfo(memory);
    if (source == nullptr)
        return memory;
    return zxdb::heap::fillOrRelease(
        memory,
        [&] {
            // The table is assigned as it stands and FreeDbFieldInfoStrings leaves it alone, while
            // the strings are duplicated and belong to the copy.
            memory->table = source->table;
            memory->fieldKind = source->fieldKind;
            memory->fieldName = zxdb::heap::duplicate(source->fieldName);
            memory->expressionText = zxdb::heap::duplicate(source->expressionText);
            memory->summaryOperation = source->summaryOperation;
            memory->description = zxdb::heap::duplicate(source->description);
            memory->valueType = source->valueType;
            memory->fieldSize = source->fieldSize;
            memory->attributes = source->attributes;
            memory->precision = source->precision;
            if (zxdb::sizeCovers(source, ZXDB_FIELD_END(DbFieldInfo, fieldId)))
                memory->fieldId = zxdb::heap::duplicate(source->fieldId);
            if (zxdb::sizeCovers(source, ZXDB_FIELD_END(DbFieldInfo, fieldLineage)))
                memory->fieldLineage = source->fieldLineage;
        },
        FreeDbFieldInfoStrings);
}

// Also cleans up after a copy that throws: strings not yet duplicated are still null from the
// reset, and freeing null does nothing. The record itself is not freed.
extern "C" void FreeDbFieldInfoStrings(DbFieldInfo* field) {
    if (field == nullptr)
        return;
    zxdb::heap::release(field->fieldName);
    zxdb::heap::release(field->expressionText);
    zxdb::heap::release(field->description);
    zxdb::heap::release(field->fieldId);
}
