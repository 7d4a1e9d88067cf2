// DbTableInfo: the description of one table-like object. Older sizes down to 68 are accepted;
// the fields from offset 72 on are read by the source's size.
#include "dbassert.h"
#include "freshrecord.h"
#include "heap.h"
#include "ownedrecords.h"
#include "sizegate.h"

#include "zxdb_shared/zxdb_dbapi.h"

#include <cstring>

// These asserts pin the field ends that copyFields compares with the source's size, so a change of
// layout stops the build instead of shifting which sizes cover a field. A source of size 80 covers
// externalIndexes, which ends at 80, but not maintainPre9Behaviour, which ends at 82.
static_assert(ZXDB_FIELD_END(DbTableInfo, externalIndexes) == 80);
static_assert(ZXDB_FIELD_END(DbTableInfo, maintainPre9Behaviour) == 82);
static_assert(ZXDB_FIELD_END(DbTableInfo, fileName) == 96);
static_assert(ZXDB_FIELD_END(DbTableInfo, canFreeBinaryData) == 110);
static_assert(ZXDB_FIELD_END(DbTableInfo, qualifierDetails) == 120);
static_assert(ZXDB_FIELD_END(DbTableInfo, noOwner) == 122);
static_assert(ZXDB_FIELD_END(DbTableInfo, noCatalog) == 124);
static_assert(ZXDB_FIELD_END(DbTableInfo, properties) == 136);

namespace {

// Leaves properties null for the caller to fill. CopyDbTableInfo relies on this: a collection
// created here would be lost when the source's copy is stored over it.
DbTableInfo* initWithoutProperties(DbTableInfo* memory) {
    zxdb::freshRecord(memory);
    memory->tableType = QETableType_BaseTable;
    memory->canFreeBinaryData = 1;
    return memory;
}

// Expects a record fresh from initWithoutProperties: a field that the source's size does not cover
// is skipped and keeps its initial value. The fields up to isLinkable are read without a size
// test, so the source must hold at least those.
void copyFields(DbTableInfo* memory, const DbTableInfo* source) {
    using zxdb::heap::duplicate;
    memory->tableName = duplicate(source->tableName);
    memory->description = duplicate(source->description);
    memory->qualifiedName = duplicate(source->qualifiedName);
    // The count is kept even when the array is missing. It also serves qualifierDetails, which has
    // no count of its own, both in the copy below and in FreeDbTableInfo.
    const uint32_t nQualifiers = source->nQualifiers;
    memory->nQualifiers = nQualifiers;
    if (nQualifiers != 0) {
        // A missing array is reported; the copy then holds that many empty qualifiers.
        ZXDB_CHECK(source->qualifiers != nullptr, "otherTable->qualifiers != NULL", "dbapi");
        memory->qualifiers = zxdb::heap::duplicateStringArray(source->qualifiers, nQualifiers);
    }
    memory->tableType = source->tableType;
    memory->alias = duplicate(source->alias);
    memory->isFlat = source->isFlat;
    memory->isLinkable = source->isLinkable;

    // From here the tested ends rise with the offsets, so a source's size cuts the list at one
    // point: size 96 takes everything up to fileName and leaves the binary data and all later
    // fields at their defaults.
    if (zxdb::sizeCovers(source, ZXDB_FIELD_END(DbTableInfo, externalIndexes)))
        memory->externalIndexes = duplicate(source->externalIndexes);
    if (zxdb::sizeCovers(source, ZXDB_FIELD_END(DbTableInfo, maintainPre9Behaviour)))
        memory->maintainPre9Behaviour = source->maintainPre9Behaviour;
    if (zxdb::sizeCovers(source, ZXDB_FIELD_END(DbTableInfo, fileName)))
        memory->fileName = duplicate(source->fileName);
    if (zxdb::sizeCovers(source, ZXDB_FIELD_END(DbTableInfo, canFreeBinaryData))) {
        // The copy owns its own bytes whatever the source says: canFreeBinaryData stays 1.
        memory->binaryDataLength = source->binaryDataLength;
        // A block is made only for a non-null pointer with a non-zero length; otherwise binaryData
        // stays null.
        if (source->binaryDataLength != 0 && source->binaryData != nullptr) {
            memory->binaryData = zxdb::heap::allocate(source->binaryDataLength);
            std::memcpy(memory->binaryData, source->binaryData, source->binaryDataLength);
        }
    }
    if (zxdb::sizeCovers(source, ZXDB_FIELD_END(DbTableInfo, qualifierDetails)) &&
        nQualifiers != 0 && source->qualifierDetails != nullptr)
        memory->qualifierDetails =
            zxdb::heap::duplicateStringArray(source->qualifierDetails, nQualifiers);
    if (zxdb::sizeCovers(source, ZXDB_FIELD_END(DbTableInfo, noOwner)))
        memory->noOwner = source->noOwner;
    if (zxdb::sizeCovers(source, ZXDB_FIELD_END(DbTableInfo, noCatalog)))
        memory->noCatalog = source->noCatalog;
    // A source too short for this field and one with a null collection end alike: properties stays
    // null here and CopyDbTableInfo supplies a collection.
    if (zxdb::sizeCovers(source, ZXDB_FIELD_END(DbTableInfo, properties)) &&
        source->properties != nullptr)
        memory->properties = zxdb::newCollectionCopy(source->properties);
}

} // namespace

extern "C" DbTableInfo* InitDbTableInfo(DbTableInfo* memory) {
    initWithoutProperties(memory);
    memory->properties = zxdb::newCollectionCopy(nullptr);
    return memory;
}

// A null source gives the same defaults as InitDbTableInfo, property collection included.
// FreeDbTableInfo is passed along as the releaser, so it has to cope with a record that is only
// partly filled.
extern "C" DbTableInfo* CopyDbTableInfo(DbTableInfo* memory, const DbTableInfo* source) {
    initWithoutProperties(memory);
    return zxdb::heap::fillOrRelease(
        memory,
        [&] {
            if (source != nullptr)
                copyFields(memory, source);
            // A copied table always has a property collection.
            if (memory->properties == nullptr)
                memory->properties = zxdb::newCollectionCopy(nullptr);
        },
        FreeDbTableInfo);
}

// Releases what the record owns but not the record's own memory, which stays with the caller.
extern "C" void FreeDbTableInfo(DbTableInfo* table) {
    if (table == nullptr)
        return;
    zxdb::heap::release(table->tableName);
    zxdb::heap::release(table->description);
    zxdb::heap::release(table->qualifiedName);
    zxdb::heap::release(table->alias);
    zxdb::heap::releaseStringArray(table->qualifiers, table->nQualifiers);
    zxdb::heap::releaseStringArray(table->qualifierDetails, table->nQualifiers);
    // Cleared only after both arrays are gone, because each release above needs the count to know
    // how many strings to free.
    table->nQualifiers = 0;
    zxdb::heap::release(table->externalIndexes);
    zxdb::heap::release(table->fileName);
    // With the flag at 0 the bytes belong to someone else and are left alone. Records set up by
    // InitDbTableInfo or CopyDbTableInfo start with 1, so bytes stored in them are released here
    // unless the flag is changed.
    if (table->canFreeBinaryData != 0)
        zxdb::heap::release(table->binaryData);
    zxdb::releaseCollection(table->properties);
}

extern "C" void SetDbTableInfoAlias(DbTableInfo* table, const DbChar* alias) {
    if (table == nullptr)
        return;
    // The copy is made before the old alias is released, so a caller may pass the table's own
    // alias; in the other order the duplicate would read freed memory.
    DbChar* copy = zxdb::heap::duplicate(alias);
    zxdb::heap::release(table->alias);
    table->alias = copy;
}
