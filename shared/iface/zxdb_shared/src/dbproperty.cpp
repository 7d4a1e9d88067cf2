// DbProperty: one named, typed property with its value and, optionally, child properties.
#include "dbassert.h"
#include "freshrecord.h"
#include "heap.h"
#include "ownedrecords.h"

#include "zxdb_shared/zxdb_dbvalue.h"
#include "zxdb_shared/zxdb_propcoll.h"

namespace {

// Releases the contents and leaves the record to the caller. It also serves as the clean-up when a
// copy fails halfway.
void releaseContents(DbProperty* property) {
    zxdb::heap::release(property->propertyName);
    zxdb::heap::release(property->localizedName);
    zxdb::heap::release(property->description);
    zxdb::releaseValue(property->value);
    zxdb::releaseCollection(property->childProperties);
}

} // namespace

// A property gets an empty value object from the start, not a null pointer, because CopyDbProperty
// copies into that object.
extern "C" DbProperty* InitDbProperty(DbProperty* memory) {
    zxdb::freshRecord(memory);
    memory->valueType = QEUnknownValue;
    memory->value = zxdb::newValueCopy(nullptr);
    ZXDB_CHECK(memory->value != nullptr, "value != NULL", "dbproperty");
    return memory;
}

// A null source gives a freshly initialized property. Otherwise the strings, the value and the
// children are duplicated, so the two properties can be freed independently.
extern "C" DbProperty* CopyDbProperty(DbProperty* memory, const DbProperty* source) {
    InitDbProperty(memory);
    if (source == nullptr)
        return memory;
    return zxdb::heap::fillOrRelease(
        memory,
        [&] {
            memory->propertyName = zxdb::heap::duplicate(source->propertyName);
            memory->localizedName = zxdb::heap::duplicate(source->localizedName);
            memory->description = zxdb::heap::duplicate(source->description);
            memory->valueType = source->valueType;
            memory->attributes = source->attributes;
            // The value with its value type, also when it is empty.
            if (CopyDbValue(memory->value, source->value) == DbErr_OutOfMemory)
                throw std::bad_alloc();
            // Without a source collection the copy's pointer stays as initialized, so having no
            // collection remains distinct from having an empty one.
            if (source->childProperties != nullptr)
                memory->childProperties = zxdb::newCollectionCopy(source->childProperties);
        },
        releaseContents);
}

extern "C" void FreeDbProperty(DbProperty* property) {
    if (property != nullptr)
        releaseContents(property);
}

// A null property or child does nothing and counts as success. The child is copied, so the caller
// keeps its own.
extern "C" DbResult AddDbChildPropertyCopy(DbProperty* property, const DbProperty* child) {
    if (property == nullptr || child == nullptr)
        return DbErr_NoError;
    // The collection is created with the first child, so properties without children carry none.
    if (property->childProperties == nullptr)
        property->childProperties = zxdb::newCollectionCopy(nullptr);
    AddDbPropertyCopy(property->childProperties, child);
    return DbErr_NoError;
}
