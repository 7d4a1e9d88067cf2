// DbQueryOptions and the DbQueryModifications record it may own.
#include "freshrecord.h"
#include "heap.h"

#include "zxdb_shared/zxdb_dbapi.h"

#include <cstring>
#include <initializer_list>

extern "C" DbQueryOptions* InitDbQueryOptions(DbQueryOptions* memory) {
    return zxdb::freshRecord(memory);
}

extern "C" DbQueryModifications* InitDbQueryModifications(DbQueryModifications* memory) {
    std::memset(memory, 0, sizeof(DbQueryModifications));
    return memory;
}

// The pointer is cleared as well, so that the options never point at freed memory.
extern "C" void FreeDbQueryModifications(DbQueryOptions* options) {
    if (options == nullptr || options->queryModifications == nullptr)
        return;
    DbQueryModifications* modifications = options->queryModifications;
    for (DbChar** text : {&modifications->fromPrefix, &modifications->fromSuffix,
                          &modifications->wherePrefix, &modifications->whereSuffix,
                          &modifications->orderByPrefix, &modifications->orderBySuffix})
        zxdb::heap::release(*text);
    zxdb::heap::release(options->queryModifications);
}
