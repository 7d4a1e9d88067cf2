// The property that the latest-placed of several names finds.
#include "dbassert.h"

#include "zxdb_shared/zxdb_dbdllcommon.h"
#include "zxdb_shared/zxdb_propcoll.h"

extern "C" DbProperty* FindDbProperties(const DbPropertyCollection* collection,
                                        const DbChar* const* names, uint32_t count) {
    if (names == nullptr) {
        if (count > 0)
            ZXDB_REPORT("FALSE", "dbdllcommon");
        return nullptr;
    }
    DbProperty* best = nullptr;
    int32_t bestIndex = -1;
    for (uint32_t i = 0; i < count; ++i) {
        int32_t index = -1;
        DbProperty* found = FindDbPropertyRecursive(collection, names[i], false, &index);
        // The highest position in its own collection wins; a later name wins a tie.
        if (found != nullptr && index >= bestIndex) {
            best = found;
            bestIndex = index;
        }
    }
    return best;
}
