/*
 * Makes and destroys the heap sub-records that other records own, pairing each copy function with
 * a release that frees the contents before the record and nulls the owner's pointer.
 */
#include "ownedrecords.h"

#include "heap.h"

#include "zxdb_shared/zxdb_dbapi.h"
#include "zxdb_shared/zxdb_dbvalue.h"
#include "zxdb_shared/zxdb_propcoll.h"

namespace zxdb {

DbFieldInfo* newFieldCopy(const DbFieldInfo* source) {
    return heap::newCopy(source, CopyDbFieldInfo);
}

void releaseField(DbFieldInfo*& field) {
    if (field == nullptr)
        return;
    FreeDbFieldInfoStrings(field);
    heap::release(field);
}

DbValue* newValueCopy(const DbValue* source) {
    return heap::newRecord<DbValue>([&](DbValue* value) {
        // The value copy reports failure by result code, so running out of memory is turned into
        // an exception here; newRecord then frees the new record and the enclosing copy can
        // unwind.
        if (InitDbValueCopy(value, source) == DbErr_OutOfMemory)
            throw std::bad_alloc();
    });
}

void releaseValue(DbValue*& value) {
    if (value == nullptr)
        return;
    FreeDbValue(value);
    heap::release(value);
}

DbPropertyCollection* newCollectionCopy(const DbPropertyCollection* source) {
    return heap::newCopy(source, CopyDbPropertyCollection);
}

void releaseCollection(DbPropertyCollection*& collection) {
    if (collection == nullptr)
        return;
    FreeDbPropertyCollection(collection);
    heap::release(collection);
}

} // namespace zxdb
