// DbPropertyCollection: an ordered array of properties, found by name without regard to case.
#include "dbassert.h"
#include "freshrecord.h"
#include "heap.h"
#include "ownedrecords.h"
#include "textcase.h"

#include "zxdb_shared/zxdb_dbvalue.h"
#include "zxdb_shared/zxdb_propcoll.h"

#include <cstring>

namespace {

// Keeps an owned, ordered array of property pointers and offers adding, lookup, removal and
// copying on it. Lookups run through findByName, which FindDbPropertyIndex calls for the names and
// then for the localized names; the recursive search, TakeDbProperty and RemoveDbProperty build on
// that index. Additions go through AddDbPropertyCopy, which replaces the array by one a slot
// longer and fills the new entry last. The array and nProperties have to change together, since
// each loop here trusts the count.
bool isEmpty(const DbChar* text) {
    return text == nullptr || *text == 0;
}

DbProperty* newProperty() {
    return zxdb::heap::newRecord<DbProperty>(InitDbProperty);
}

// Fills a property made by InitDbProperty from `source`; the value is copied only when the
// source's holds content, so an empty source value leaves the copy's empty with type 255.
void fillFrom(DbProperty* property, const DbProperty* source) {
    // The strings are duplicated, so the copy stays valid after the source is freed.
    property->propertyName = zxdb::heap::duplicate(source->propertyName);
    property->localizedName = zxdb::heap::duplicate(source->localizedName);
    property->description = zxdb::heap::duplicate(source->description);
    property->valueType = source->valueType;
    property->attributes = source->attributes;
    if (source->childProperties != nullptr)
        property->childProperties = zxdb::newCollectionCopy(source->childProperties);
    const DbValue* value = source->value;
    // CopyDbValue writes into the value record the property already has, so the property must come
    // from newProperty. Out of memory becomes an exception here; other results are not passed on.
    if (value != nullptr && value->kind != DbValueKind_None && value->content != nullptr &&
        CopyDbValue(property->value, value) == DbErr_OutOfMemory)
        throw std::bad_alloc();
}

// The first index from 0 whose name (as `nameOf` reads it) equals `name` without regard to case.
template <class NameOf>
int32_t findByName(const DbPropertyCollection* collection, const DbChar* name, NameOf nameOf) {
    for (uint32_t i = 0; i < collection->nProperties; ++i) {
        const DbProperty* prop = collection->propertyArray[i];
        // A null entry is reported and skipped, and the index keeps counting, so the returned
        // position still fits propertyArray.
        if (!ZXDB_CHECK(prop != nullptr, "prop != NULL", "propcoll"))
            continue;
        const DbChar* candidate = nameOf(prop);
        if (candidate != nullptr && zxdb::textcase::equalNoCase(candidate, name))
            return static_cast<int32_t>(i);
    }
    return -1;
}

} // namespace

extern "C" DbPropertyCollection* InitDbPropertyCollection(DbPropertyCollection* memory) {
    return zxdb::freshRecord(memory);
}

// The count is set after the array exists. If copyRecordArray throws, memory is still the empty
// collection made by the first line, so there is nothing to undo here.
extern "C" DbPropertyCollection* CopyDbPropertyCollection(DbPropertyCollection* memory,
                                                          const DbPropertyCollection* source) {
    InitDbPropertyCollection(memory);
    if (source == nullptr || source->nProperties == 0)
        return memory;
    memory->propertyArray = zxdb::heap::copyRecordArray(source->propertyArray, source->nProperties,
                                                        CopyDbProperty, FreeDbProperty);
    memory->nProperties = source->nProperties;
    return memory;
}

// Appends a deep copy; the caller keeps its own property. Names are not compared, so a second
// property of the same name is added too, and lookups by that name go on finding the earlier one.
extern "C" bool AddDbPropertyCopy(DbPropertyCollection* collection, const DbProperty* property) {
    if (collection == nullptr || property == nullptr)
        return false;
    DbProperty* copy = newProperty();
    DbProperty** grown;
    // Until the new array holds it, the copy has no owner, so a failed allocation must free its
    // contents and then the record before the exception goes on.
    try {
        grown = zxdb::heap::allocateArray<DbProperty>(collection->nProperties + 1);
    } catch (...) {
        FreeDbProperty(copy);
        std::free(copy);
        throw;
    }
    // An empty collection may have a null array, which memcpy must not be given even for zero
    // bytes.
    if (collection->nProperties != 0)
        std::memcpy(grown, collection->propertyArray,
                    sizeof(DbProperty*) * collection->nProperties);
    grown[collection->nProperties] = copy;
    // Frees the old pointer block but not the properties, which the new array now holds. With two
    // entries before, grown has three slots: 0 and 1 carry the old pointers, 2 the copy, and the
    // count becomes 3.
    std::free(collection->propertyArray);
    collection->propertyArray = grown;
    ++collection->nProperties;
    // The copy belongs to the collection from here on, also when filling it fails.
    fillFrom(copy, property);
    return true;
}

extern "C" DbResult AddDbPropertyCopies(DbPropertyCollection* collection,
                                        const DbPropertyCollection* source) {
    if (collection == nullptr || source == nullptr || source->propertyArray == nullptr)
        return DbErr_NoError;
    for (uint32_t i = 0; i < source->nProperties; ++i) {
        const DbProperty* prop = source->propertyArray[i];
        if (ZXDB_CHECK(prop != nullptr, "prop != NULL", "propcoll"))
            AddDbPropertyCopy(collection, prop);
    }
    return DbErr_NoError;
}

// Releases the properties and the array but not the collection record, which stays usable. The
// count must fall to 0, since AddDbPropertyCopy copies nProperties entries from the old array.
extern "C" void ClearDbPropertyCollection(DbPropertyCollection* collection) {
    if (collection == nullptr)
        return;
    zxdb::heap::releaseRecordArray(collection->propertyArray, collection->nProperties,
                                   FreeDbProperty);
    collection->nProperties = 0;
}

extern "C" void FreeDbPropertyCollection(DbPropertyCollection* collection) {
    ClearDbPropertyCollection(collection);
}

// Returns -1 for a missing collection, an empty name or no match. If entry 0 has the localized
// name "Host" and entry 1 the property name "host", a search for "HOST" returns 1, because the
// localized names are tried in a second pass.
extern "C" int32_t FindDbPropertyIndex(const DbPropertyCollection* collection, const DbChar* name) {
    if (collection == nullptr || collection->propertyArray == nullptr || isEmpty(name))
        return -1;
    // Every name before any localized name.
    int32_t index =
        findByName(collection, name, [](const DbProperty* p) { return p->propertyName; });
    if (index < 0)
        index = findByName(collection, name, [](const DbProperty* p) { return p->localizedName; });
    return index;
}

// Searches depth first: a collection's own entries, then the children of entry 0 with everything
// below them, then those of entry 1. A deep match under entry 0 therefore wins over a shallower
// one under entry 1. The returned property still belongs to the collection that holds it.
extern "C" DbProperty* FindDbPropertyRecursive(const DbPropertyCollection* collection,
                                               const DbChar* name, bool topLevelOnly,
                                               int32_t* outIndex) {
    if (collection == nullptr)
        return nullptr;
    const int32_t index = FindDbPropertyIndex(collection, name);
    if (index >= 0) {
        // The index counts within the collection where the match lies, which may be a nested one,
        // so it must not be applied to the outer collection.
        if (outIndex != nullptr)
            *outIndex = index;
        return collection->propertyArray[index];
    }
    if (topLevelOnly) {
        // The 0 written here does not mean a match at position 0; the null result tells the two
        // apart. A failed search through the children leaves outIndex untouched instead.
        if (outIndex != nullptr)
            *outIndex = 0;
        return nullptr;
    }
    for (uint32_t i = 0; collection->propertyArray != nullptr && i < collection->nProperties; ++i) {
        const DbProperty* prop = collection->propertyArray[i];
        if (prop == nullptr || prop->childProperties == nullptr)
            continue;
        if (DbProperty* found =
                FindDbPropertyRecursive(prop->childProperties, name, false, outIndex))
            return found;
    }
    return nullptr;
}

// Hands the property over to the caller, who must free its contents and then the record, as
// RemoveDbProperty does. The alternative name is tried only when the first finds nothing.
extern "C" DbProperty* TakeDbProperty(DbPropertyCollection* collection, const DbChar* name,
                                      const DbChar* alternativeName) {
    int32_t index = FindDbPropertyIndex(collection, name);
    if (index < 0) {
        if (isEmpty(alternativeName))
            return nullptr;
        // The same name again would find nothing again.
        if (name != nullptr && zxdb::textcase::equalNoCase(name, alternativeName))
            return nullptr;
        index = FindDbPropertyIndex(collection, alternativeName);
        if (index < 0)
            return nullptr;
    }
    // The entries behind move down by one; the array keeps its allocation.
    DbProperty** array = collection->propertyArray;
    DbProperty* taken = array[index];
    // Cannot wrap below zero, since a found index means at least one entry. Taking B from A, B, C
    // leaves A, C, null and a count of 2.
    const uint32_t last = collection->nProperties - 1;
    for (uint32_t i = static_cast<uint32_t>(index); i < last; ++i)
        array[i] = array[i + 1];
    array[last] = nullptr;
    collection->nProperties = last;
    return taken;
}

extern "C" void RemoveDbProperty(DbPropertyCollection* collection, const DbChar* name,
                                 const DbChar* alternativeName) {
    if (DbProperty* taken = TakeDbProperty(collection, name, alternativeName)) {
        FreeDbProperty(taken);
        std::free(taken);
    }
}
