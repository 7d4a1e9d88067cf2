// DbValue: the tagged value of the driver interface, and the DbValueList of a list value.
#include "dbassert.h"
#include "heap.h"
#include "valuebuffer.h"

#include "zxdb_shared/zxdb_dbapi.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"
#include "zxdb_shared/zxdb_dbvalue.h"

namespace {

// Overwrites the content without freeing it, so the value must be initialized or cleared
// beforehand. When the buffer is not copied, the value takes it over and ClearDbValue later frees
// it by its type.
void setBuffer(DbValue* value, uint32_t valueType, void* buffer, bool copyBuffer) {
    value->valueType = valueType;
    value->content = copyBuffer ? CopyDbValueBuffer(buffer, valueType) : buffer;
    // A scalar only with content: kind none never holds a buffer.
    value->kind = value->content != nullptr ? DbValueKind_Scalar : DbValueKind_None;
}

// Kind field information or parameter information holding a new copy of `record` (none for
// null) and its value type.
template <class Record, Record* (*Copy)(Record*, const Record*)>
DbResult setDescription(DbValue* value, uint32_t kind, const Record* record) {
    // The old content is freed before the record is copied, so the record must not be the one this
    // value holds.
    ClearDbValue(value);
    value->kind = kind;
    if (record == nullptr)
        return DbErr_NoError;
    try {
        value->content = zxdb::heap::newCopy(record, Copy);
    } catch (const std::bad_alloc&) {
        return DbErr_OutOfMemory;
    }
    // The type is taken over after the copy has succeeded. When memory runs out, the value keeps
    // its new kind with null content.
    value->valueType = record->valueType;
    return DbErr_NoError;
}

// Builds a deep copy in which each entry is a separate value. An empty list gets no entry array.
DbValueList* copyList(const DbValueList* source) {
    DbValueList* list = zxdb::heap::allocateRecord<DbValueList>();
    list->size = sizeof(DbValueList);
    try {
        if (source->count != 0) {
            list->values = zxdb::heap::allocateArray<DbValue>(source->count);
            // The count is set before the entries are filled, so that FreeDbValueList in the
            // handler below reaches those already made.
            list->count = source->count;
            for (uint32_t i = 0; i < source->count; ++i) {
                list->values[i] = zxdb::heap::allocateRecord<DbValue>();
                InitDbValue(list->values[i], QEUnknownValue);
                // Missing entries keep their position: a list of three whose second entry is null
                // copies to three values, the second empty and of unknown type.
                const DbValue* entry = source->values != nullptr ? source->values[i] : nullptr;
                if (CopyDbValue(list->values[i], entry) == DbErr_OutOfMemory)
                    throw std::bad_alloc();
            }
        }
    } catch (...) {
        FreeDbValueList(list);
        std::free(list);
        throw;
    }
    return list;
}

// The content of `source` copied for `destination`; throws std::bad_alloc when out of memory.
DbResult copyContent(DbValue* destination, const DbValue* source) {
    const void* content = source->content;
    // Missing content is not an error. CopyDbValue then still takes over the kind, so a list
    // without content stays a list.
    if (content == nullptr)
        return DbErr_NoError;
    switch (source->kind) {
    case DbValueKind_Scalar:
        destination->content = CopyDbValueBuffer(content, source->valueType);
        if (destination->content != nullptr)
            return DbErr_NoError;
        // A type without a buffer layout (reported by the buffer copy), else out of memory.
        return zxdb::bufferKind(source->valueType) == zxdb::BufferKind::None ? DbErr_Unexpected
                                                                             : DbErr_OutOfMemory;
    case DbValueKind_Range: {
        const auto* range = static_cast<const DbRangeValue*>(content);
        DbRangeValue* copy = zxdb::heap::allocateRecord<DbRangeValue>();
        const DbResult result =
            ConstructDbRangeValue(copy, source->valueType, range->start, range->startInclusive,
                                  range->end, range->endInclusive);
        // One end may already exist when the other fails, so the range is destroyed along with its
        // record.
        if (result != DbErr_NoError) {
            DestroyDbRangeValue(copy, true);
            return result;
        }
        destination->content = copy;
        return DbErr_NoError;
    }
    case DbValueKind_List:
        destination->content = copyList(static_cast<const DbValueList*>(content));
        return DbErr_NoError;
    case DbValueKind_FieldInfo:
        destination->content =
            zxdb::heap::newCopy(static_cast<const DbFieldInfo*>(content), CopyDbFieldInfo);
        return DbErr_NoError;
    case DbValueKind_Parameter:
        destination->content =
            zxdb::heap::newCopy(static_cast<const DbParameter*>(content), CopyDbParameter);
        return DbErr_NoError;
    // Kind none with content ends up here, since an empty value must not hold any.
    default:
        return DbErr_Unexpected;
    }
}

} // namespace

// Writes the fields without looking at the old ones, so it suits raw memory. A value that already
// holds content needs ClearDbValue, or that content is lost.
extern "C" DbValue* InitDbValue(DbValue* value, uint32_t valueType) {
    value->size = sizeof(DbValue);
    value->kind = DbValueKind_None;
    value->valueType = valueType;
    value->content = nullptr;
    return value;
}

extern "C" DbValue* InitDbValueWithBuffer(DbValue* value, uint32_t valueType, void* buffer,
                                          bool copyBuffer) {
    InitDbValue(value, valueType);
    setBuffer(value, valueType, buffer, copyBuffer);
    return value;
}

// The value is initialized first because CopyDbValue begins by clearing it, which reads the kind
// and the content.
extern "C" DbResult InitDbValueCopy(DbValue* value, const DbValue* source) {
    InitDbValue(value, QEUnknownValue);
    return CopyDbValue(value, source);
}

// The kind is set even without a field, giving field information with null content and unknown
// type.
extern "C" DbValue* InitDbValueFromFieldInfo(DbValue* value, const DbFieldInfo* field) {
    InitDbValue(value, QEUnknownValue);
    value->kind = DbValueKind_FieldInfo;
    if (field != nullptr) {
        value->content = zxdb::heap::newCopy(field, CopyDbFieldInfo);
        value->valueType = field->valueType;
    }
    return value;
}

// For a value already in use: the old content is freed first, so the buffer passed in must not be
// the one the value holds.
extern "C" void SetDbValueBuffer(DbValue* value, uint32_t valueType, void* buffer,
                                 bool copyBuffer) {
    ClearDbValue(value);
    setBuffer(value, valueType, buffer, copyBuffer);
}

extern "C" DbResult SetDbValueFieldInfo(DbValue* value, const DbFieldInfo* field) {
    return setDescription<DbFieldInfo, CopyDbFieldInfo>(value, DbValueKind_FieldInfo, field);
}

extern "C" DbResult SetDbValueParameter(DbValue* value, const DbParameter* parameter) {
    return setDescription<DbParameter, CopyDbParameter>(value, DbValueKind_Parameter, parameter);
}

// Source and destination must be different values, as the destination is cleared before the source
// is read. A null source leaves it empty with its previous value type.
extern "C" DbResult CopyDbValue(DbValue* destination, const DbValue* source) {
    ClearDbValue(destination);
    if (source == nullptr)
        return DbErr_NoError;
    destination->valueType = source->valueType;
    if (source->kind > DbValueKind_Parameter) {
        ZXDB_REPORT("FALSE", "dbvalue");
        return DbErr_Unexpected;
    }
    DbResult result;
    try {
        result = copyContent(destination, source);
    } catch (const std::bad_alloc&) {
        result = DbErr_OutOfMemory;
    }
    // The kind is still none from the clearing, so nulling the content leaves a consistent empty
    // value. The value type of the source remains.
    if (result != DbErr_NoError) {
        destination->content = nullptr;
        return result;
    }
    // The kind is written last, so the destination claims content of a kind only after the copy
    // has succeeded.
    destination->kind = source->kind;
    return DbErr_NoError;
}

// Frees the content by its kind and leaves an empty value that can be used again. The value type
// is kept, which newEnd in dbrangevalue.cpp relies on.
extern "C" void ClearDbValue(DbValue* value) {
    if (value == nullptr)
        return;
    void* content = value->content;
    switch (value->kind) {
    case DbValueKind_None:
        ZXDB_CHECK(content == nullptr, "value->content == NULL", "dbvalue");
        break;
    case DbValueKind_Scalar:
        // The buffer is freed according to the value type, so the type must not be changed while a
        // scalar holds content.
        FreeDbValueBuffer(content, value->valueType);
        break;
    case DbValueKind_Range:
        if (content != nullptr)
            DestroyDbRangeValue(static_cast<DbRangeValue*>(content), true);
        break;
    case DbValueKind_List:
        if (content != nullptr) {
            FreeDbValueList(static_cast<DbValueList*>(content));
            std::free(content);
        }
        break;
    case DbValueKind_FieldInfo:
        FreeDbFieldInfoStrings(static_cast<DbFieldInfo*>(content));
        std::free(content);
        break;
    case DbValueKind_Parameter:
        FreeDbParameter(static_cast<DbParameter*>(content));
        std::free(content);
        break;
    default:
        ZXDB_REPORT("FALSE", "dbvalue");
        break;
    }
    value->kind = DbValueKind_None;
    value->content = nullptr;
}

// Does the same as ClearDbValue; the record itself stays with the caller.
extern "C" void FreeDbValue(DbValue* value) {
    ClearDbValue(value);
}

// Releases the entries and their array but not the list record, which copyList and ClearDbValue
// free themselves. Lists inside lists are reached through ClearDbValue.
extern "C" void FreeDbValueList(DbValueList* list) {
    if (list == nullptr)
        return;
    zxdb::heap::releaseRecordArray(list->values, list->count, ClearDbValue);
    list->count = 0;
}
