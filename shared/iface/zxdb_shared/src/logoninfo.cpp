// DbLogonInfo: what a logon needs and returns. Binary data is read from size 30, the value
// from size 40.
#include "dbassert.h"
#include "freshrecord.h"
#include "heap.h"
#include "ownedrecords.h"
#include "sizegate.h"

#include "zxdb_shared/zxdb_dbapi.h"

#include <cstring>

// Callers with a record of 30 bytes end at canFreeBinaryData, so the value must be reached only
// after the check for 40.
static_assert(ZXDB_FIELD_END(DbLogonInfo, canFreeBinaryData) == 30);
static_assert(ZXDB_FIELD_END(DbLogonInfo, value) == 40);

namespace {

// Leaves logonProperties null so that each caller attaches a collection exactly once; making one
// here would leak it when a copy replaces it.
DbLogonInfo* initWithoutProperties(DbLogonInfo* memory) {
    zxdb::freshRecord(memory);
    memory->canFreeBinaryData = 1;
    return memory;
}

void copyFields(DbLogonInfo* memory, const DbLogonInfo* source) {
    // An empty collection when the source has none.
    memory->logonProperties = zxdb::newCollectionCopy(source->logonProperties);
    if (zxdb::sizeCovers(source, ZXDB_FIELD_END(DbLogonInfo, canFreeBinaryData))) {
        memory->binaryDataLength = source->binaryDataLength;
        if (source->binaryDataLength != 0 && source->binaryData != nullptr) {
            // The copy owns this new block, so canFreeBinaryData keeps the 1 set at initialisation
            // and the source's flag is not taken over. A source flag of 0 would otherwise keep
            // FreeDbLogonInfo from freeing the block.
            memory->binaryData = zxdb::heap::allocate(source->binaryDataLength);
            std::memcpy(memory->binaryData, source->binaryData, source->binaryDataLength);
        }
    }
    // An empty value when the source has none.
    if (zxdb::sizeCovers(source, ZXDB_FIELD_END(DbLogonInfo, value)))
        memory->value = zxdb::newValueCopy(source->value);
}

} // namespace

extern "C" DbLogonInfo* InitDbLogonInfo(DbLogonInfo* memory) {
    initWithoutProperties(memory);
    memory->logonProperties = zxdb::newCollectionCopy(nullptr);
    ZXDB_CHECK(memory->logonProperties != nullptr, "logonProperties != NULL", "dbapi");
    return memory;
}

extern "C" DbLogonInfo* CopyDbLogonInfo(DbLogonInfo* memory, const DbLogonInfo* source) {
    initWithoutProperties(memory);
    if (source == nullptr) {
        memory->logonProperties = zxdb::newCollectionCopy(nullptr);
        return memory;
    }
    // Parts that copyFields had not reached are still null, so FreeDbLogonInfo can release a
    // half-filled record.
    return zxdb::heap::fillOrRelease(
        memory, [&] { copyFields(memory, source); }, FreeDbLogonInfo);
}

extern "C" void FreeDbLogonInfo(DbLogonInfo* logon) {
    if (logon == nullptr)
        return;
    zxdb::releaseCollection(logon->logonProperties);
    // With the flag at 0 the pointer stays as it is and the block remains for its owner to free.
    if (logon->canFreeBinaryData != 0)
        zxdb::heap::release(logon->binaryData);
    zxdb::releaseValue(logon->value);
}
