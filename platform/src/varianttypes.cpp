/*
 * Decides which VARTYPEs are legal and follows a VARIANT to the value it stands for.
 * resolveVariant validates the type at each step of the chain and returns a view into the caller's
 * storage, copying nothing, so the view holds only while that storage does.
 */
#include "varianttypes.h"

namespace zx::oa {

bool isIntegerType(VARTYPE vt) {
    return vt == VT_I2 || vt == VT_I4 || (vt >= VT_I1 && vt <= VT_UINT);
}

bool isArrayElementType(VARTYPE vt) {
    return vt == VT_VARIANT || (vt != VT_EMPTY && vt != VT_NULL && isScalarType(vt));
}

bool isValidVariantType(VARTYPE vt) {
    // isScalarType refuses VT_VARIANT, so the nested form is accepted first.
    if (vt == VT_VARIANT)
        return true;
    const VARTYPE base = VARTYPE(vt & ~(VT_BYREF | VT_ARRAY));
    if ((vt & ~(VT_BYREF | VT_ARRAY | VT_TYPEMASK)) != 0)
        return false;
    if (vt & VT_ARRAY)
        return isArrayElementType(base);
    if (vt & VT_BYREF)
        return base == VT_VARIANT || (base != VT_EMPTY && base != VT_NULL && isScalarType(base));
    return isScalarType(base);
}

bool ownsNothingSlow(VARTYPE vt) {
    // The types are compared whole, so VT_BYREF|VT_BSTR is not taken for an owned string; an
    // invalid type returns false and so reaches VariantClear, which reports it.
    if (vt == VT_BSTR || vt == VT_DISPATCH || vt == VT_UNKNOWN || (vt & VT_ARRAY))
        return false;
    return isValidVariantType(vt);
}

size_t valueSize(VARTYPE vt) {
    switch (vt) {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
        return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
        return 8;
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return sizeof(void*);
    case VT_DECIMAL:
        return sizeof(DECIMAL);
    case VT_VARIANT:
        return sizeof(VARIANT);
    default:
        return 0;
    }
}

HRESULT resolveVariant(const VARIANT* v, VariantView& out) {
    // The limit ends a cycle: a VARIANT that refers to itself is followed 64 times and then gives
    // E_INVALIDARG.
    for (int depth = 0; depth < kMaxReferenceDepth; ++depth) {
        const VARTYPE vt = v->vt;
        if (!isValidVariantType(vt))
            return DISP_E_BADVARTYPE;
        if (vt == VT_VARIANT || vt == (VT_BYREF | VT_VARIANT)) {
            if (!v->pvarVal) {
                if (vt == VT_VARIANT) {
                    out = VariantView{};
                    return S_OK;
                }
                return E_INVALIDARG;
            }
            v = v->pvarVal;
            continue;
        }
        if (vt & VT_BYREF) {
            if (!v->byref)
                return E_INVALIDARG;
            // VT_ARRAY stays in the type: VT_BYREF|VT_ARRAY|VT_I4 becomes VT_ARRAY|VT_I4.
            out = VariantView{VARTYPE(vt & ~VT_BYREF), v->byref};
        } else {
            out = VariantView{vt, valueAddress(*v, vt)};
        }
        return S_OK;
    }
    return E_INVALIDARG;
}

} // namespace zx::oa
