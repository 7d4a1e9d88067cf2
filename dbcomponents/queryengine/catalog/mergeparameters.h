// The merges that bring a parameter collection in step with what a driver (or a semantic view)
// reports now: parameters whose name is still there are kept or compared, new ones added,
// vanished ones dropped, and the kind of change reported as QEChangeTypeEnum flags (added 1,
// removed 2, modified 4, reordered 8), ORed into the caller's value.
#ifndef ZXQE_CATALOG_MERGEPARAMETERS_H
#define ZXQE_CATALOG_MERGEPARAMETERS_H

#include "dbrecord.h"
#include "iqeparameters.h"

#include <cstdint>
#include <set>

class CQEParameters;
class CQESession;
class CQETable;

// Merges the driver's records into the collection the holder points at: an old parameter whose
// name has a record stays the same object (updated from a temporary made from the record), a
// record without one becomes a new parameter (the owning table's child when there is one), and
// the holder is given the new collection in place of the old one (which is retired: a caller
// still holding it keeps its parameters). The merge owns the records: every one is freed, also
// when the merge fails, which leaves the old collection in place. No session or no current
// collection: E_INVALIDARG (raised).
HRESULT MergeParameterList(DbRecordList<DbParameter>& records, CQESession* session,
                           CQETable* owningTable, CQEParameters*& holder, uint32_t& changes);

// Compares the new collection with the one the holder points at (each old parameter whose
// name is in the new collection is updated from it) and gives the holder the new collection:
// the new parameter objects replace the old ones. No new collection, no session or no current
// collection: E_INVALIDARG (raised).
HRESULT MergeParameterCollection(IQEParameters* newParameters, CQESession* session,
                                 CQEParameters*& holder, uint32_t& changes);

// Lets a collection the owner no longer uses go: its items, held without references, get one
// each (so that a caller still holding the collection never reaches a freed item), and the
// owner's reference is released.
template <class Face, class Collection>
void RetireCollection(Collection*& held) noexcept {
    Collection* old = held;
    held = nullptr;
    if (!old)
        return;
    if (!old->getOwnsRefs()) {
        for (size_t i = 0; i < old->size(); ++i)
            old->at(i)->AddRef();
        old->setOwnsRefs(true);
    }
    static_cast<Face*>(old)->Release();
}

// The change flags from the counts and the order: added above 0 gives 1, fewer new items than
// old ones plus the added gives 2, and the matched old items (in the order found) appearing in
// another relative order in the old collection gives 8.
template <class Collection, class Matched>
uint32_t MergeCountFlags(const Collection& old, size_t added, size_t newCount,
                         const Matched& matchedInNewOrder) {
    uint32_t flags = 0;
    if (added > 0)
        flags |= QEChange_Added;
    if (old.size() + added > newCount)
        flags |= QEChange_Removed;
    const std::set<const void*> matched(matchedInNewOrder.begin(), matchedInNewOrder.end());
    size_t next = 0;
    for (size_t i = 0; i < old.size() && next < matchedInNewOrder.size(); ++i) {
        auto* item = old.at(i);
        if (!matched.contains(item))
            continue;
        if (matchedInNewOrder[next] != item) {
            flags |= QEChange_Reordered;
            break;
        }
        ++next;
    }
    return flags;
}

#endif
