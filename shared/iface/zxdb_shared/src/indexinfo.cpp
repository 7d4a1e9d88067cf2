// DbIndexInfo: one index of a table.
#include "freshrecord.h"
#include "heap.h"

#include "zxdb_shared/zxdb_dbapi.h"

namespace {

DbIndexInfo* initIndexInfo(DbIndexInfo* memory) {
    return zxdb::freshRecord(memory);
}

} // namespace

// The reset comes first, so memory must not be the source. A source with nFields of 0 leaves
// fieldNames null, whatever its own array pointer is.
extern "C" DbIndexInfo* CopyDbIndexInfo(DbIndexInfo* memory, const DbIndexInfo* source) {
    initIndexInfo(memory);
    if (source == nullptr)
        return memory;
    return zxdb::heap::fillOrRelease(
        memory,
        [&] {
            memory->indexName = zxdb::heap::duplicate(source->indexName);
            if (source->nFields != 0) {
                memory->fieldNames =
                    zxdb::heap::duplicateStringArray(source->fieldNames, source->nFields);
                // The count can follow the array here: duplicateStringArray frees its own partial
                // work when it throws, and no later step in this copy throws.
                memory->nFields = source->nFields;
            }
            memory->isPrimaryKey = source->isPrimaryKey;
            memory->hasUniqueValues = source->hasUniqueValues;
        },
        FreeDbIndexInfo);
}

extern "C" void FreeDbIndexInfo(DbIndexInfo* index) {
    if (index == nullptr)
        return;
    zxdb::heap::release(index->indexName);
    zxdb::heap::releaseStringArray(index->fieldNames, index->nFields);
    // With the pointers nulled and the count at zero, a second call finds nothing to free.
    index->nFields = 0;
}
