/*
 * Saves a VARIANT as nested records and reads it back. The outer record carries the caller's tag,
 * and the one inside tells the kind: a single value, a range, or several values, each of which is
 * again a complete value and is handled by recursion. The reader picks its branch by the inner
 * tag, so both directions must agree on tags, names and order. Failures found here are thrown as
 * QEException.
 */
#include "qevaluearchive.h"

#include "iqerangevalue.h"
#include "qeloadstate.h"
#include "qepersisthelpers.h"
#include "qerangevalue.h"
#include "qerecordarchivebase.h"
#include "qesavestate.h"
#include "safearrayiter.h"
#include "variantaccessors.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "win/oleauto.h"
#include "win/safearray.h"

#include <new>
#include <vector>

namespace {

constexpr uint16_t kVersion = QERecordArchiveBase::kFirstVersion;

// A range's flag, true when it cannot be read.
template <auto getter>
bool inclusiveOf(IQERangeValue& range) {
    VARIANT_BOOL flag = VARIANT_TRUE;
    if (FAILED((range.*getter)(&flag)))
        return true;
    return flag != VARIANT_FALSE;
}

// The getter's result is not looked at: a bound whose getter fails without writing anything is
// saved as an empty variant.
template <auto getter>
CComVariant boundOf(IQERangeValue& range) {
    CComVariant bound;
    (range.*getter)(&bound);
    return bound;
}

void writeRange(IQERangeValue& range, QERecordArchiveBase& archive) {
    archive.beginRecord(kQETagRangeValue, 0, kVersion);
    // The bounds go without the object-id source.
    archive.writeVariant(u"StartValue", boundOf<&IQERangeValue::get_StartValue>(range), nullptr);
    archive.writeBool(u"StartInclusive", inclusiveOf<&IQERangeValue::get_StartInclusive>(range));
    archive.writeVariant(u"EndValue", boundOf<&IQERangeValue::get_EndValue>(range), nullptr);
    archive.writeBool(u"EndInclusive", inclusiveOf<&IQERangeValue::get_EndInclusive>(range));
    archive.endRecord();
}

void readRange(VARIANT& value, CQESession* session, QERecordArchiveBase& archive) {
    CComVariant start;
    CComVariant end;
    bool startInclusive = true;
    bool endInclusive = true;
    archive.readVariant(u"StartValue", start, nullptr);
    archive.readBool(u"StartInclusive", startInclusive);
    archive.readVariant(u"EndValue", end, nullptr);
    archive.readBool(u"EndInclusive", endInclusive);
    // The single reference from CreateInstance moves into the variant below without another
    // AddRef, so clearing the variant releases the range.
    CQERangeValue* range = nullptr;
    const HRESULT hr =
        CQERangeValue::CreateInstance(&range, session, &start, &end, startInclusive, endInclusive,
                                      false);
    if (FAILED(hr) || !range)
        throw QEException(FAILED(hr) ? hr : E_OUTOFMEMORY);
    value.vt = VT_DISPATCH;
    value.pdispVal = static_cast<IQERangeValue*>(range);
}

void readAlternatives(VARIANT& value, CQESession* session, QELoadState& state,
                      QERecordArchiveBase& archive) {
    const uint32_t count = archive.readCollection(kQETagValues);
    // The elements are gathered in self-clearing variants before the array exists, so an exception
    // in the middle of the collection releases those already read.
    std::vector<CComVariant> elements;
    try {
        for (uint32_t i = 0; i < count; ++i) {
            // A fresh element is VT_EMPTY, as ReadValueFromArchive expects of its target.
            elements.emplace_back();
            ReadValueFromArchive(elements.back(), session, state, archive, kQETagValue);
        }
    } catch (const std::bad_alloc&) {
        throw QEException(E_OUTOFMEMORY);
    }
    archive.endReadCollection();
    // A count of 0 still yields an array, one with no elements, so an empty list does not turn
    // into an empty variant.
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, ULONG(elements.size()));
    if (!array)
        throw QEException(E_OUTOFMEMORY);
    VARIANT* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, reinterpret_cast<void**>(&data)))) {
        SafeArrayDestroy(array);
        throw QEException(E_UNEXPECTED);
    }
    // Handed over without a copy: each slot takes the element's content.
    for (size_t i = 0; i < elements.size(); ++i) {
        data[i] = elements[i];
        // Without this, the vector's destructor would free content that the array now owns.
        elements[i].vt = VT_EMPTY;
    }
    // The access lock must be given back before the array is handed out, since a locked array
    // cannot be destroyed.
    SafeArrayUnaccessData(array);
    value.vt = VT_ARRAY | VT_VARIANT;
    value.parray = array;
}

} // namespace

// An array of 5 and a range gives the outer record, a multiple-values record and a collection of
// 2. The first element in it is a value record around a single value, the second a value record
// around a range.
void WriteValueToArchive(const VARIANT& value, CQESession* session, QESaveState& state,
                         QERecordArchiveBase& archive, const QEPersistTag& tag) {
    archive.beginRecord(tag, 0, kVersion);
    // A byte array is one piece of data and goes to the single-value branch, not element by
    // element.
    if (VariantIsArray(value) && !VariantIsByteArray(value)) {
        SafeArrayIter element(VariantGetArray(value), VariantGetArrayType(value));
        archive.beginRecord(kQETagMultipleValues, 0, kVersion);
        archive.beginCollection(kQETagValues, uint32_t(element.count() > 0 ? element.count() : 0),
                                kVersion);
        for (; !element.isAtEnd(); element.next()) {
            if (FAILED(element.loadResult()))
                throw QEException(element.loadResult());
            WriteValueToArchive(*element.current(), session, state, archive, kQETagValue);
        }
        archive.endCollection();
        archive.endRecord();
    } else if (CComQIPtr<IQERangeValue> range{VariantIsObject(value) ? VariantGetInterface(value)
                                                                      : nullptr}) {
        writeRange(*range, archive);
    } else {
        archive.beginRecord(kQETagSingleValue, 0, kVersion);
        // Here the save state goes along, unlike for the bounds of a range.
        archive.writeVariant(u"Value", value, &state);
        archive.endRecord();
    }
    archive.endRecord();
}

void ReadValueFromArchive(VARIANT& value, CQESession* session, QELoadState& state,
                          QERecordArchiveBase& archive, const QEPersistTag& tag) {
    // The target must be empty, because the branches set its type and pointer without clearing
    // what was there.
    QE_ASSERT(value.vt == VT_EMPTY);
    uint32_t id = 0;
    uint16_t version = kVersion;
    ExpectRecord(archive, tag, id, version);
    QEPersistTag inner{};
    // The outer tag must be the expected one, but the inner tag is taken as found, and one that
    // matches none of the three kinds throws E_UNEXPECTED.
    archive.readRecord(inner, id, version);
    if (TagsMatch(inner, kQETagSingleValue)) {
        archive.readVariant(u"Value", value, &state);
    } else if (TagsMatch(inner, kQETagRangeValue)) {
        readRange(value, session, archive);
    } else if (TagsMatch(inner, kQETagMultipleValues)) {
        readAlternatives(value, session, state, archive);
    } else {
        throw QEException(E_UNEXPECTED);
    }
    // The inner record is closed here for all three kinds, then the outer one. The helpers
    // therefore must not close it themselves, although writeRange does end its own record when
    // saving.
    archive.endReadRecord();
    archive.endReadRecord();
}
