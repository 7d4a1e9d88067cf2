// DbForeignKeyInfo and its key-column record DbForeignKeyColumns.
#include "freshrecord.h"
#include "heap.h"

#include "zxdb_shared/zxdb_dbapi.h"

namespace {

// Both arrays are released with nColumns before it is zeroed, because the count says how many
// strings each one holds. Only the contents go; the record itself is left to the caller.
void releaseKeyColumns(DbForeignKeyColumns* columns) {
    zxdb::heap::release(columns->foreignKeyTableName);
    zxdb::heap::release(columns->primaryKeyTableName);
    zxdb::heap::releaseStringArray(columns->foreignKeyColumnNames, columns->nColumns);
    zxdb::heap::releaseStringArray(columns->primaryKeyColumnNames, columns->nColumns);
    columns->nColumns = 0;
}

} // namespace

extern "C" DbForeignKeyColumns* CopyDbForeignKeyColumns(DbForeignKeyColumns* memory,
                                                        const DbForeignKeyColumns* source) {
    zxdb::freshRecord(memory);
    if (source == nullptr)
        return memory;
    return zxdb::heap::fillOrRelease(
        memory,
        [&] {
            memory->foreignKeyTableName = zxdb::heap::duplicate(source->foreignKeyTableName);
            memory->primaryKeyTableName = zxdb::heap::duplicate(source->primaryKeyTableName);
            const uint32_t n = source->nColumns;
            if (n != 0) {
                // The count is set before the arrays are made. If the second duplication throws
                // with n = 3, releaseKeyColumns then frees all three names of the first array;
                // with the count still 0 it would free the array and leak the names.
                memory->nColumns = n;
                memory->foreignKeyColumnNames =
                    zxdb::heap::duplicateStringArray(source->foreignKeyColumnNames, n);
                memory->primaryKeyColumnNames =
                    zxdb::heap::duplicateStringArray(source->primaryKeyColumnNames, n);
            }
        },
        releaseKeyColumns);
}

// A failure partway goes to FreeDbForeignKeyInfo, which copes with a half-filled record because
// the reset nulled its pointers. When the key-column copy throws, newCopy frees that record itself
// and keyColumns is still null, so nothing is freed twice.
extern "C" DbForeignKeyInfo* CopyDbForeignKeyInfo(DbForeignKeyInfo* memory,
                                                  const DbForeignKeyInfo* source) {
    zxdb::freshRecord(memory);
    return zxdb::heap::fillOrRelease(
        memory,
        [&] {
            if (source != nullptr) {
                memory->primaryKeyName = zxdb::heap::duplicate(source->primaryKeyName);
                memory->foreignKeyName = zxdb::heap::duplicate(source->foreignKeyName);
                memory->joinType = source->joinType;
                memory->linkOperator = source->linkOperator;
            }
            // Always a key-column record: an empty one without a source's.
            memory->keyColumns = zxdb::heap::newCopy(
                source != nullptr ? source->keyColumns : nullptr, CopyDbForeignKeyColumns);
        },
        FreeDbForeignKeyInfo);
}

extern "C" void FreeDbForeignKeyInfo(DbForeignKeyInfo* key) {
    if (key == nullptr)
        return;
    zxdb::heap::release(key->primaryKeyName);
    zxdb::heap::release(key->foreignKeyName);
    if (key->keyColumns != nullptr) {
        // The contents go first, since this record holds the pointers to its strings and arrays.
        releaseKeyColumns(key->keyColumns);
        zxdb::heap::release(key->keyColumns);
    }
}
