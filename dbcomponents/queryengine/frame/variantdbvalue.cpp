// VARIANTs to DbValues: a scalar, or a list from an array of VARIANT.
#include "vtconvert.h"

#include "dbvaluelistbuilder.h"
#include "qeassert.h"
#include "safearrayhelpers.h"
#include "variantaccessors.h"

#include "win/safearray.h"
#include "zxdb_shared/zxdb_dbvalue.h"

#include <cstdlib>

namespace {

constexpr VARTYPE kList = VT_ARRAY | VT_VARIANT;

const VARIANT* resolved(const VARIANT& v) noexcept {
    return v.vt == VT_VARIANT ? VariantResolveNested(v) : &v;
}

// The elements of a locked array's data, in index order.
DbResult convertElements(SAFEARRAY* array, DbValueListBuilder& list, int32_t count) {
    VARIANT* elements = nullptr;
    if (FAILED(SafeArrayAccessData(array, reinterpret_cast<void**>(&elements))))
        return DbErr_Unexpected;
    DbResult result = DbErr_NoError;
    // Stops at the first element that fails to convert; the array is still unlocked below before
    // that result is returned.
    for (int32_t i = 0; i < count && result == DbErr_NoError; ++i)
        result = list.convert(uint32_t(i), elements[i]);
    SafeArrayUnaccessData(array);
    return result;
}

} // namespace

DbResult ConvertVariantToDbValue(const VARIANT& v, DbValue& value) {
    ClearDbValue(&value);
    const VARIANT* target = resolved(v);
    // Only an exact array of VARIANT becomes a list. Any other array, such as one of VT_UI1, goes
    // on to ConvertVariantToValue and fails there with DbErr_ConversionFailed.
    if (target != nullptr && target->vt == kList)
        return ConvertVariantArrayToDbValue(*target, value);
    void* buffer = nullptr;
    uint32_t valueType = QEUnknownValue;
    // Takes v rather than target, which may be null: ConvertVariantToValue follows the chain
    // itself and treats a null end as an empty VARIANT, giving a null buffer and QEUnknownValue.
    const DbResult result = ConvertVariantToValue(v, buffer, valueType);
    if (result == DbErr_NoError)
        SetDbValueBuffer(&value, valueType, buffer, false);
    return result;
}

DbResult ConvertVariantArrayToDbValue(const VARIANT& v, DbValue& value) {
    ClearDbValue(&value);
    QE_ASSERT(v.vt == kList);
    if (v.vt != kList)
        return DbErr_ConversionFailed;
    const int32_t count = SafeArrayGetCount(v.parray);
    if (count < 0)
        return DbErr_Unexpected; // no array, or not one of one dimension
    DbValueListBuilder list;
    DbResult result = list.create(count);
    if (result == DbErr_NoError && count > 0)
        result = convertElements(v.parray, list, count);
    // The value has only been cleared so far, so a failed element leaves it empty, without a
    // partial list.
    if (result != DbErr_NoError)
        return result;
    const uint32_t listType = list.firstValueType();
    if (listType != QEUnknownValue)
        value.valueType = listType;
    // The kind and the content are set together, once nothing can fail any more; release() hands
    // the finished list from the builder to the value.
    value.kind = DbValueKind_List;
    value.content = list.release();
    return DbErr_NoError;
}
