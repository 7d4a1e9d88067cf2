// Which VARTYPEs a VARIANT or a SAFEARRAY may hold, their element sizes, and the resolution of a
// VARIANT to the value it stands for through VT_BYREF and nested VARIANTs.
#ifndef ZX_PLATFORM_VARIANTTYPES_H
#define ZX_PLATFORM_VARIANTTYPES_H

#include "win/oaidl.h"

#include <cstddef>
#include <cstring>

namespace zx::oa {

/// A VARIANT may nest references this deep before it counts as malformed (it may be a cycle).
constexpr int kMaxReferenceDepth = 64;

/// The scalar value types a VARIANT holds by value (VT_EMPTY .. VT_UINT, without VT_RECORD).
inline bool isScalarType(VARTYPE vt) {
    return (vt <= VT_DECIMAL && vt != VT_VARIANT) || (vt >= VT_I1 && vt <= VT_UINT);
}
/// The integer types VT_I1 .. VT_UINT, VT_I2 and VT_I4.
bool isIntegerType(VARTYPE vt);
/// Element types of a SAFEARRAY (or of a VT_ARRAY VARIANT).
bool isArrayElementType(VARTYPE vt);
/// A type a VARIANT may carry, with its flags. Plain VT_VARIANT is the nested form: the address
/// of another VARIANT that the holder does not own.
bool isValidVariantType(VARTYPE vt);
/// A valid type whose VARIANT holds nothing that VariantClear would free: a value that is not a
/// string, an object or an array, or a reference of any kind.
bool ownsNothingSlow(VARTYPE vt);
inline bool ownsNothing(VARTYPE vt) {
    if (vt < VT_BSTR)
        return true; // VT_EMPTY .. VT_DATE
    return vt != VT_BSTR && ownsNothingSlow(vt);
}
/// Bytes of one value of a scalar or element type; 0 for other types.
size_t valueSize(VARTYPE vt);

/// The value a VARIANT stands for: its type without VT_BYREF and the address of its storage
/// (for VT_ARRAY types, of the SAFEARRAY pointer).
struct VariantView {
    VARTYPE vt = VT_EMPTY;
    const void* data = nullptr;
};

/// Where a VARIANT that holds a value of type vt by value keeps it: a DECIMAL fills the whole
/// VARIANT (its first word is the type), every other value starts at the eighth byte.
inline const void* valueAddress(const VARIANT& v, VARTYPE vt) {
    return vt == VT_DECIMAL ? static_cast<const void*>(&v.decVal)
                            : static_cast<const void*>(&v.llVal);
}

/// The value of type T stored at data (a VariantView's, which need not be aligned for T).
template <class T>
T load(const void* data) {
    T v;
    std::memcpy(&v, data, sizeof v);
    return v;
}

/// Follows VT_BYREF and nested VARIANTs; a null nested address is VT_EMPTY. E_INVALIDARG for a
/// null reference or a chain that does not end; DISP_E_BADVARTYPE for a type not allowed.
HRESULT resolveVariant(const VARIANT* v, VariantView& out);
/// resolveVariant, with the common case of a scalar held by value inline.
inline HRESULT resolveVariantFast(const VARIANT* v, VariantView& out) {
    const VARTYPE vt = v->vt;
    if (isScalarType(vt)) {
        out = VariantView{vt, valueAddress(*v, vt)};
        return S_OK;
    }
    return resolveVariant(v, out);
}

/// Clears dest and moves value into it; when dest cannot be cleared (a locked array) value is
/// cleared instead and the failure returned.
HRESULT clearAndReplaceVariant(VARIANT* dest, VARIANT& value);
inline HRESULT replaceVariant(VARIANT* dest, VARIANT& value) {
    // A plain value or a reference owns nothing that clearing would free.
    if (ownsNothing(dest->vt)) {
        *dest = value;
        return S_OK;
    }
    return clearAndReplaceVariant(dest, value);
}

} // namespace zx::oa

#endif
