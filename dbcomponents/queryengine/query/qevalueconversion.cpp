/*
 * Translates engine VARIANTs into driver DbValue records and back, recursively in both directions.
 * On the way out, QEToDbConversion::convert picks one helper by the shape of the value, and array
 * elements and range ends go through convert again, so the record nests as the input does. The way
 * back switches on the record's kind, and list elements and range ends re-enter
 * ConvertDbValueToQEValue. Both public functions turn std::bad_alloc and CAtlException into an
 * HRESULT and empty the output when they catch one.
 */
#include "qevalueconversion.h"

#include "dbvaluelistbuilder.h"
#include "iqefield.h"
#include "iqeparameter.h"
#include "iqerangevalue.h"
#include "makedbfieldinfo.h"
#include "qeerrorraise.h"
#include "qeparameterdbvalue.h"
#include "qerangevalue.h"
#include "safearrayiter.h"
#include "variantaccessors.h"
#include "vtconvert.h"

#include "atl/atlexception.h"
#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "nqlib/swcharstring.h"
#include "win/globalmem.h"
#include "win/oleauto.h"
#include "win/safearray.h"
#include "zxdb_shared/zxdb_dbapi.h"
#include "zxdb_shared/zxdb_dbvalue.h"

#include <cstdlib>
#include <memory>
#include <new>

using NQLib500::SWCharString;

namespace {

constexpr const char* kSourceFile = "QERangeValue";

// A value on the C heap that goes with its content unless it is handed over.
struct HeapDbValueDeleter {
    // The content is freed first because it is reached through the block; the block itself came
    // from malloc in newDbValue, so it goes back through free.
    void operator()(DbValue* value) const noexcept {
        FreeDbValue(value);
        std::free(value);
    }
};
using HeapDbValue = std::unique_ptr<DbValue, HeapDbValueDeleter>;

// Gives a null pointer when malloc fails, so callers test the result before use.
HeapDbValue newDbValue() noexcept {
    auto* value = static_cast<DbValue*>(std::malloc(sizeof(DbValue)));
    return HeapDbValue(value ? InitDbValue(value, QEUnknownValue) : nullptr);
}

// The type is set after the clear, so an emptied value carries QEUnknownValue whatever type it had
// before.
void emptyDbValue(DbValue& value) noexcept {
    ClearDbValue(&value);
    value.valueType = QEUnknownValue;
}

// Carries the context of one conversion through the recursion. The three pointers are borrowed and
// must outlive the call; a null tableMap_ switches the field branch of convert off.
class QEToDbConversion {
public:
    QEToDbConversion(CQESession* session, const QETableToDbTableMap* tableMap,
                     IQEParameterValues* parameterValues) noexcept
        : session_(session), tableMap_(tableMap), parameterValues_(parameterValues) {}

    // Empties out before looking at the value, so each early return with S_OK means an empty
    // value. out must already be an initialised DbValue, because its old content is cleared.
    HRESULT convert(const VARIANT& value, DbValue& out) {
        emptyDbValue(out);
        // A byte array is also an array to VariantIsArray; without the second test its bytes would
        // become a list of alternatives instead of one blob.
        if (VariantIsArray(value) && !VariantIsByteArray(value))
            return convertArray(value, out);
        if (VariantIsObject(value)) {
            IUnknown* object = VariantGetInterface(value);
            if (!object)
                return S_OK;
            if (CComQIPtr<IQERangeValue> range{object})
                return convertRange(*range, out);
            if (CComQIPtr<IQEParameter> parameter{object})
                return convertParameter(parameter, out);
            // convertField dereferences tableMap_, so this test guards it; without a map the
            // object falls through to convertScalar.
            if (tableMap_) {
                if (CComQIPtr<IQEField> field{object})
                    return convertField(*field, out);
            }
        }
        return convertScalar(value, out);
    }

private:
    HRESULT convertArray(const VARIANT& value, DbValue& out) {
        SafeArrayIter element(VariantGetArray(value), VariantGetArrayType(value));
        const int32_t count = element.count();
        if (count <= 0)
            return S_OK;
        // A single alternative is unwrapped: an array holding just 5 gives the scalar 5, not a
        // list of one. As convert runs again on the element, an array in an array with one 5
        // inside gives 5 too.
        if (count == 1) {
            if (FAILED(element.loadResult()))
                return element.loadResult();
            return convert(*element.current(), out);
        }
        DbValueListBuilder list;
        if (list.create(count) != DbErr_NoError)
            return SetQEError(kSourceFile, 0, E_OUTOFMEMORY, 0, session_);
        // Each element is converted straight into its entry in the list. out receives its kind and
        // content only after the loop, so a failure part way leaves it empty.
        for (uint32_t i = 0; !element.isAtEnd(); element.next(), ++i) {
            if (FAILED(element.loadResult()))
                return element.loadResult();
            DbValue* entry = list.add(i);
            if (!entry)
                return SetQEError(kSourceFile, 0, E_OUTOFMEMORY, 0, session_);
            const HRESULT hr = convert(*element.current(), *entry);
            if (FAILED(hr))
                return hr;
        }
        // The type is read while the builder still holds the list; release then hands the list
        // over to out.
        out.valueType = list.firstValueType();
        out.kind = DbValueKind_List;
        out.content = list.release();
        return S_OK;
    }

    // Both ends get a DbValue of their own even when a bound is empty, so the range record has two
    // non-null pointers and an open end shows as kind None.
    HRESULT convertRange(IQERangeValue& range, DbValue& out) {
        const QERangeBounds bounds = ReadRangeBounds(range);
        HeapDbValue startValue = newDbValue();
        HeapDbValue endValue = newDbValue();
        if (!startValue || !endValue)
            return SetQEError(kSourceFile, 0, E_OUTOFMEMORY, 0, session_);
        HRESULT hr = convert(bounds.start, *startValue);
        if (SUCCEEDED(hr))
            hr = convert(bounds.end, *endValue);
        if (FAILED(hr))
            return hr;

        // This is the last step that can fail. Until it succeeds the two HeapDbValue owners still
        // hold the ends, so an early return frees them.
        auto* record = static_cast<DbRangeValue*>(std::malloc(sizeof(DbRangeValue)));
        if (!record)
            return SetQEError(kSourceFile, 0, E_OUTOFMEMORY, 0, session_);
        InitDbRangeValue(record);
        record->startInclusive = bounds.startInclusive ? 1 : 0;
        record->endInclusive = bounds.endInclusive ? 1 : 0;
        // The kind decides here, not the type: with an empty start and an end of 10, the start's
        // kind is None and the range takes the type of 10. Two empty ends give QEUnknownValue.
        out.valueType = startValue->kind != DbValueKind_None ? startValue->valueType
                        : endValue->kind != DbValueKind_None ? endValue->valueType
                                                             : uint32_t(QEUnknownValue);
        record->start = startValue.release();
        record->end = endValue.release();
        out.kind = DbValueKind_Range;
        out.content = record;
        return S_OK;
    }

    HRESULT convertParameter(IQEParameter* parameter, DbValue& out) {
        return ConvertIQEParameterToDbValue(parameter, out, session_, tableMap_, parameterValues_);
    }

    HRESULT convertField(IQEField& field, DbValue& out) {
        auto* record = static_cast<DbFieldInfo*>(std::malloc(sizeof(DbFieldInfo)));
        if (!record)
            return SetQEError(kSourceFile, 0, E_OUTOFMEMORY, 0, session_);
        // Initialised before MakeDbFieldInfo runs, so that after a failure FreeDbFieldInfoStrings
        // can work on a record that is only partly filled.
        InitDbFieldInfo(record);
        const HRESULT hr = MakeDbFieldInfo(&field, *record, *tableMap_);
        if (FAILED(hr)) {
            FreeDbFieldInfoStrings(record);
            std::free(record);
            return hr;
        }
        out.valueType = record->valueType;
        out.kind = DbValueKind_FieldInfo;
        out.content = record;
        return S_OK;
    }

    // An exhausted heap is caught here and turned into a driver result, so it is raised through
    // SetQEDbError in the same way as a failure the conversion returns.
    HRESULT convertScalar(const VARIANT& value, DbValue& out) {
        void* buffer = nullptr;
        uint32_t valueType = QEUnknownValue;
        DbResult result;
        try {
            result = VariantIsByteArray(value) ? blobOf(value, buffer, valueType)
                                               : ConvertVariantToValue(value, buffer, valueType);
        } catch (const std::bad_alloc&) {
            result = DbErr_OutOfMemory;
        }
        if (result != DbErr_NoError)
            return SetQEDbError(kSourceFile, 0, session_, result, nullptr, false);
        // Success with a null buffer stands for an empty value: out stays as convert emptied it,
        // and a type the conversion may have reported is dropped.
        if (buffer)
            SetDbValueBuffer(&out, valueType, buffer, false);
        return S_OK;
    }

    // A byte array is one value: a blob, whose buffer holds the handle of a global-memory copy
    // of the bytes. No bytes: no buffer.
    static DbResult blobOf(const VARIANT& value, void*& buffer, uint32_t& valueType) {
        HGLOBAL handle = nullptr;
        const DbResult result = ByteArrayVariantToHGlobal(value, handle);
        // An empty byte array comes through here as DbErr_NoError with buffer still null, which
        // convertScalar takes as an empty value.
        if (result != DbErr_NoError || !handle)
            return result;
        // The driver buffer is one level removed from the bytes: it points to a malloc block that
        // holds the handle. Until that block exists nothing owns the handle, so it is freed by
        // hand if malloc fails.
        auto* holder = static_cast<HGLOBAL*>(std::malloc(sizeof(HGLOBAL)));
        if (!holder) {
            GlobalFree(handle);
            return DbErr_OutOfMemory;
        }
        *holder = handle;
        buffer = holder;
        valueType = QEBlobValue;
        return DbErr_NoError;
    }

    CQESession* session_;
    const QETableToDbTableMap* tableMap_;
    IQEParameterValues* parameterValues_;
};

// out must hold nothing that needs freeing, as bstrVal is overwritten. The type is set only once
// the copy exists, so a failure never leaves a VT_BSTR without its string. Empty text gives an
// empty VT_BSTR, not VT_EMPTY.
HRESULT putText(VARIANT& out, std::u16string_view text) noexcept {
    out.bstrVal = SysAllocStringLen(text.data(), UINT(text.size()));
    if (!out.bstrVal)
        return E_OUTOFMEMORY;
    out.vt = VT_BSTR;
    return S_OK;
}

// Building a string view from a null pointer is undefined, so null text is mapped to an empty
// view.
std::u16string_view textOf(const DbChar* text) noexcept {
    return text ? std::u16string_view(text) : std::u16string_view();
}

// A missing table record, a null table name and an empty one all lead to the bare field name, so
// the text never starts with a dot.
HRESULT fieldText(const DbFieldInfo& field, VARIANT& out) {
    const std::u16string_view tableName = field.table ? textOf(field.table->tableName) : u"";
    if (tableName.empty())
        return putText(out, textOf(field.fieldName));
    SWCharString text(tableName);
    text.append(u'.');
    text.append(textOf(field.fieldName));
    return putText(out, text.view());
}

// A new VT_VARIANT vector starts with VT_EMPTY elements, so ConvertDbValueToQEValue can clear and
// fill each one in place. The first failing element ends the loop, and destroying the array clears
// those already filled.
HRESULT listArray(const DbValueList& list, VARIANT& out, CQESession* session) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, list.count);
    if (!array)
        return E_OUTOFMEMORY;
    VARIANT* elements = nullptr;
    if (FAILED(SafeArrayAccessData(array, reinterpret_cast<void**>(&elements)))) {
        SafeArrayDestroy(array);
        return E_UNEXPECTED;
    }
    HRESULT hr = S_OK;
    for (uint32_t i = 0; i < list.count && SUCCEEDED(hr); ++i)
        hr = ConvertDbValueToQEValue(list.values[i], elements[i], session);
    // The access lock has to go before either exit: SafeArrayDestroy refuses an array that is
    // still locked.
    SafeArrayUnaccessData(array);
    if (FAILED(hr)) {
        SafeArrayDestroy(array);
        return hr;
    }
    out.vt = VT_ARRAY | VT_VARIANT;
    out.parray = array;
    return S_OK;
}

HRESULT rangeValue(const DbRangeValue& range, VARIANT& out, CQESession* session) {
    CComVariant start;
    CComVariant end;
    HRESULT hr = ConvertDbValueToQEValue(range.start, start, session);
    if (SUCCEEDED(hr))
        hr = ConvertDbValueToQEValue(range.end, end, session);
    if (FAILED(hr))
        return hr;
    // Only a flag of exactly 1 counts as inclusive, which matches the 1 or 0 that convertRange
    // writes. The reference held in made passes to out without another AddRef.
    CQERangeValue* made = nullptr;
    hr = CQERangeValue::CreateInstance(&made, session, &start, &end, range.startInclusive == 1,
                                       range.endInclusive == 1, true);
    if (FAILED(hr))
        return hr;
    out.vt = VT_DISPATCH;
    out.pdispVal = static_cast<IQERangeValue*>(made);
    return S_OK;
}

} // namespace

HRESULT ConvertQEValueToDbValue(const VARIANT& value, DbValue& out, CQESession* session,
                                const QETableToDbTableMap* tableMap,
                                IQEParameterValues* parameterValues) {
    try {
        return QEToDbConversion(session, tableMap, parameterValues).convert(value, out);
    } catch (const std::bad_alloc&) {
        // A callee that was given out directly may have written to it before throwing, so it is
        // emptied again.
        emptyDbValue(out);
        return SetQEError(kSourceFile, 0, E_OUTOFMEMORY, 0, session);
    } catch (const CAtlException& failure) {
        emptyDbValue(out);
        return failure;
    }
}

HRESULT ConvertDbValueToQEValue(const DbValue* in, VARIANT& out, CQESession* session) {
    VariantClear(&out);
    // The cases below dereference content without a test of their own and rely on this one.
    if (!in || in->kind == DbValueKind_None || !in->content)
        return S_OK;
    try {
        switch (in->kind) {
        case DbValueKind_Scalar: {
            // A blob's buffer holds its handle, which the conversion takes itself.
            const void* buffer = in->valueType == QEBlobValue
                                     ? *static_cast<const HGLOBAL*>(in->content)
                                     : in->content;
            const DbResult result = ConvertValueToVariant(buffer, in->valueType, out);
            if (result != DbErr_NoError) {
                VariantClear(&out);
                return SetQEDbError(kSourceFile, 0, session, result, nullptr, false);
            }
            return S_OK;
        }
        case DbValueKind_FieldInfo:
            return fieldText(*static_cast<const DbFieldInfo*>(in->content), out);
        case DbValueKind_Parameter:
            return putText(out,
                           textOf(static_cast<const DbParameter*>(in->content)->parameterName));
        case DbValueKind_List:
            return listArray(*static_cast<const DbValueList*>(in->content), out, session);
        case DbValueKind_Range:
            return rangeValue(*static_cast<const DbRangeValue*>(in->content), out, session);
        default:
            return E_UNEXPECTED;
        }
    } catch (const std::bad_alloc&) {
        VariantClear(&out);
        return E_OUTOFMEMORY;
    } catch (const CAtlException& failure) {
        VariantClear(&out);
        return failure;
    }
}
