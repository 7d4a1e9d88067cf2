// Accessors of VARIANTs through references and nested VARIANTs.
#include "variantaccessors.h"

#include "qeassert.h"

#include "win/oleauto.h"
#include "win/varconv.h"
#include "win/variant.h"
#include "zxdb_shared/zxdb_datehelpers.h"

namespace {

bool isReferenceToVariant(VARTYPE vt) noexcept {
    return vt == VT_VARIANT || vt == (VT_BYREF | VT_VARIANT);
}

// The value of a by-reference scalar, read through its pointer into a plain VARIANT; false for
// a null reference.
bool readThroughReference(const VARIANT& ref, VARIANT& out) noexcept {
    if (!ref.byref)
        return false;
    out.vt = VARTYPE(ref.vt & ~VT_BYREF);
    // A by-reference array holds the address of a SAFEARRAY pointer; one dereference gives the
    // array itself, still owned by whoever holds that pointer.
    if (ref.vt & VT_ARRAY) {
        out.parray = *ref.pparray;
        return true;
    }
    switch (out.vt) {
    // Cases are grouped by width, since the union members overlap: a VT_R4 is copied bit for bit
    // through lVal. Bytes beyond the width keep the zeros the caller put there.
    case VT_I1:
    case VT_UI1:
        out.bVal = *ref.pbVal;
        break;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        out.iVal = *ref.piVal;
        break;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
    case VT_R4:
        out.lVal = *ref.plVal;
        break;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
        out.llVal = *ref.pllVal;
        break;
    case VT_BSTR:
        out.bstrVal = *ref.pbstrVal;
        break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
        out.punkVal = *ref.ppunkVal;
        break;
    case VT_DECIMAL:
        out.decVal = *ref.pdecVal;
        // The DECIMAL just copied has overwritten the type, so it is set again.
        out.vt = VT_DECIMAL;
        break;
    default:
        // Nothing the engine reads: keep the reference itself.
        out = ref;
        break;
    }
    return true;
}

// A fresh VARIANT with every byte zero, so a failed conversion reads as 0.
VARIANT zeroVariant() noexcept {
    VARIANT v{};
    v.vt = VT_EMPTY;
    return v;
}

// Converts the value at the end of the chain to `target` and reads it with `read`; the value
// type's zero when the chain ends in a null address or the conversion fails.
template <class Read>
auto convertAndRead(const VARIANT& v, VARTYPE target, Read read) noexcept {
    VARIANT converted = zeroVariant();
    if (const VARIANT* end = VariantResolveNested(v))
        VariantChangeType(&converted, end, 0, target); // a failure leaves the zeros
    // Read before the clear, so the reader must return a plain value and no pointer into the
    // VARIANT.
    auto value = read(converted);
    VariantClear(&converted);
    return value;
}

} // namespace

const VARIANT* VariantResolveNested(const VARIANT& v) noexcept {
    const VARIANT* at = &v;
    for (int links = 0; at && isReferenceToVariant(at->vt); ++links) {
        // Reached when 64 links have been followed and the VARIANT there still points on. A
        // VARIANT that points to itself would otherwise keep the loop running forever.
        if (links == kMaxNestedVariantLinks)
            return nullptr;
        at = at->pvarVal;
    }
    return at;
}

VARIANT VariantViewValue(const VARIANT& v) noexcept {
    VARIANT out = zeroVariant();
    const VARIANT* end = VariantResolveNested(v);
    if (!end)
        return out;
    // This is a bitwise copy: strings, arrays and interfaces stay owned by the original, so the
    // view is valid only as long as that lives.
    if (!(end->vt & VT_BYREF))
        return *end;
    if (!readThroughReference(*end, out))
        out = zeroVariant();
    return out;
}

// VT_BYREF|VT_I4 and a nested VT_I4 both answer VT_I4, so tests built on this see through the
// wrapping.
VARTYPE VariantGetType(const VARIANT& v) noexcept {
    const VARIANT* end = VariantResolveNested(v);
    return end ? VARTYPE(end->vt & ~VT_BYREF) : VARTYPE(VT_EMPTY);
}

bool VariantIsArray(const VARIANT& v) noexcept {
    return (VariantGetType(v) & VT_ARRAY) != 0;
}

bool VariantIsDate(const VARIANT& v) noexcept {
    return VariantGetType(v) == VT_DATE;
}

bool VariantIsDecimal(const VARIANT& v) noexcept {
    return VariantGetType(v) == VT_DECIMAL;
}

bool VariantIsDouble(const VARIANT& v) noexcept {
    return VariantGetType(v) == VT_R8;
}

bool VariantIsError(const VARIANT& v) noexcept {
    return VariantGetType(v) == VT_ERROR;
}

bool VariantIsInteger(const VARIANT& v) noexcept {
    const VARTYPE vt = VariantGetType(v);
    // The range VT_I1 to VT_UINT is 16 to 23 and takes in the remaining integer types; VT_I2 (2)
    // and VT_I4 (3) lie outside it. VT_BOOL (11) does not count as an integer.
    return vt == VT_I2 || vt == VT_I4 || (vt >= VT_I1 && vt <= VT_UINT);
}

bool VariantIsObject(const VARIANT& v) noexcept {
    const VARTYPE vt = VariantGetType(v);
    return vt == VT_DISPATCH || vt == VT_UNKNOWN;
}

bool VariantIsString(const VARIANT& v) noexcept {
    return VariantGetType(v) == VT_BSTR;
}

bool VariantIsMissing(const VARIANT& v) noexcept {
    const VARTYPE vt = VariantGetType(v);
    // The error code may sit behind a reference, so it is read from the resolved view rather than
    // from v.
    return vt == VT_EMPTY || vt == VT_NULL ||
           (vt == VT_ERROR && VariantViewValue(v).scode == DISP_E_PARAMNOTFOUND);
}

bool VariantIsByteArray(const VARIANT& v) noexcept {
    const VARIANT* end = VariantResolveNested(v);
    // Compares the raw type, without stripping VT_BYREF as VariantGetType does, so a by-reference
    // byte array answers false.
    return end && end->vt == (VT_ARRAY | VT_UI1);
}

SAFEARRAY* VariantGetArray(const VARIANT& v) noexcept {
    QE_ASSERT(VariantIsArray(v));
    const VARIANT value = VariantViewValue(v);
    return (value.vt & VT_ARRAY) ? value.parray : nullptr;
}

VARTYPE VariantGetArrayType(const VARIANT& v) noexcept {
    QE_ASSERT(VariantIsArray(v));
    return VARTYPE(VariantGetType(v) & ~VT_ARRAY);
}

IUnknown* VariantGetInterface(const VARIANT& v) noexcept {
    const VARIANT value = VariantViewValue(v);
    return value.vt == VT_UNKNOWN || value.vt == VT_DISPATCH ? value.punkVal : nullptr;
}

int32_t VariantGetLong(const VARIANT& v) noexcept {
    QE_ASSERT(VariantIsInteger(v));
    // A value out of range reads as 0: a VT_UI4 of 4000000000 does not fit VT_I4. A result of 0
    // therefore does not tell a failure from a real zero.
    return convertAndRead(v, VT_I4, [](const VARIANT& c) { return int32_t(c.lVal); });
}

uint32_t VariantGetULong(const VARIANT& v) noexcept {
    QE_ASSERT(VariantIsInteger(v));
    return convertAndRead(v, VT_UI4, [](const VARIANT& c) { return uint32_t(c.ulVal); });
}

double VariantGetDouble(const VARIANT& v) noexcept {
    QE_ASSERT(VariantIsDouble(v));
    return convertAndRead(v, VT_R8, [](const VARIANT& c) { return c.dblVal; });
}

DATE VariantGetDate(const VARIANT& v) noexcept {
    QE_ASSERT(VariantIsDate(v));
    return convertAndRead(v, VT_DATE, [](const VARIANT& c) { return c.date; });
}

DECIMAL VariantGetDecimal(const VARIANT& v) noexcept {
    QE_ASSERT(VariantIsDecimal(v));
    return convertAndRead(v, VT_DECIMAL, [](const VARIANT& c) {
        DECIMAL d = c.decVal;
        d.wReserved = 0; // the VARIANT's type lives there
        return d;
    });
}

NQLib500::SWCharString VariantGetString(const VARIANT& v) {
    return NQLib500::SWCharString(VariantGetStringView(v));
}

std::u16string_view VariantGetStringView(const VARIANT& v) noexcept {
    QE_ASSERT(VariantIsString(v));
    const VARIANT value = VariantViewValue(v);
    if (value.vt != VT_BSTR || !value.bstrVal)
        return {};
    // The length comes from the BSTR's own prefix, so null characters inside the text are kept.
    return {value.bstrVal, SysStringLen(value.bstrVal)};
}

int32_t VariantGetSecondsOfDay(const VARIANT& v) noexcept {
    // Starts as no date and no time, so a conversion that fills nothing in leaves
    // DbDateTime_NoTime as the answer.
    DbDateTime time{DbDateTime_NoDate, DbDateTime_NoTime, 0};
    DbDateTimeFromOleDate(&time, VariantGetDate(v));
    return time.seconds;
}

bool VariantSupportsInterface(const VARIANT& v, REFIID iid) noexcept {
    IUnknown* object = VariantGetInterface(v);
    if (!object)
        return false;
    void* answer = nullptr;
    // A success code with a null pointer counts as unsupported too, which also keeps the Release
    // below off a null pointer.
    if (FAILED(object->QueryInterface(iid, &answer)) || !answer)
        return false;
    // QueryInterface added a reference that is not needed beyond the test.
    static_cast<IUnknown*>(answer)->Release();
    return true;
}
