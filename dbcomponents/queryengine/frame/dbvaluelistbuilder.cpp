/*
 * Builds a driver value list that the builder owns until release(). create() must succeed first;
 * add() or convert() then fills the entries by index, and release() passes the finished list on.
 * If the builder is destroyed before that, its destructor frees the list with its contents.
 */
#include "dbvaluelistbuilder.h"

#include "variantaccessors.h"
#include "vtconvert.h"

#include "zxdb_shared/zxdb_dbvalue.h"

#include <cstdlib>

DbValueListBuilder::~DbValueListBuilder() {
    if (list_ != nullptr) {
        FreeDbValueList(list_);
        std::free(list_);
    }
}

DbResult DbValueListBuilder::create(int32_t count) {
    list_ = static_cast<DbValueList*>(std::calloc(1, sizeof(DbValueList)));
    if (list_ == nullptr)
        return DbErr_OutOfMemory;
    list_->size = sizeof(DbValueList);
    if (count > 0) {
        list_->values = static_cast<DbValue**>(std::calloc(size_t(count), sizeof(DbValue*)));
        // The header stays in list_ with a count of 0, so the destructor can still free it.
        if (list_->values == nullptr)
            return DbErr_OutOfMemory;
        list_->count = uint32_t(count);
    }
    return DbErr_NoError;
}

DbValue* DbValueListBuilder::add(uint32_t i) {
    auto* value = static_cast<DbValue*>(std::malloc(sizeof(DbValue)));
    if (value == nullptr)
        return nullptr;
    list_->values[i] = InitDbValue(value, QEUnknownValue);
    return value;
}

DbResult DbValueListBuilder::convert(uint32_t i, const VARIANT& element) {
    // The value enters the list before anything can fail, so the destructor frees it if the
    // conversion does not succeed.
    DbValue* value = add(i);
    if (value == nullptr)
        return DbErr_OutOfMemory;
    // A VARIANT that wraps another is looked through, so an array hidden one level down is refused
    // as well.
    const VARIANT* target = element.vt == VT_VARIANT ? VariantResolveNested(element) : &element;
    if (target != nullptr && (target->vt & VT_ARRAY) != 0)
        return DbErr_ConversionFailed; // lists are one level deep
    void* buffer = nullptr;
    uint32_t valueType = QEUnknownValue;
    const DbResult result = ConvertVariantToValue(element, buffer, valueType);
    if (result == DbErr_NoError)
        SetDbValueBuffer(value, valueType, buffer, false);
    return result;
}

// Every entry must have been filled before this call, since each one is dereferenced up to the
// first with a type.
uint32_t DbValueListBuilder::firstValueType() const {
    for (uint32_t i = 0; i < list_->count; ++i) {
        if (list_->values[i]->valueType != QEUnknownValue)
            return list_->values[i]->valueType;
    }
    return QEUnknownValue;
}

DbValueList* DbValueListBuilder::release() {
    DbValueList* list = list_;
    list_ = nullptr;
    return list;
}
