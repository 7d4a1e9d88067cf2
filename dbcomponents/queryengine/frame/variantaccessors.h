// Looking into a VARIANT whatever its wrapping. Besides the platform's by-reference forms
// (VT_BYREF), the engine nests VARIANTs: a VARIANT whose type is exactly VT_VARIANT holds in its
// pointer field the address of another VARIANT, which it does not own. Every accessor here
// follows such a chain (and a VT_BYREF|VT_VARIANT reference) to the VARIANT at its end; a null
// address, or a chain longer than kMaxNestedVariantLinks, counts as VT_EMPTY: tests give false,
// getters 0, an empty string or null.
#ifndef ZXQE_FRAME_VARIANTACCESSORS_H
#define ZXQE_FRAME_VARIANTACCESSORS_H

#include "nqlib/swcharstring.h"
#include "win/oaidl.h"

#include <cstdint>
#include <string_view>

// Chains longer than this (a cycle, for one) are treated as ending in a null address.
inline constexpr int kMaxNestedVariantLinks = 64;

// The VARIANT at the end of the chain of nested VARIANTs; null when the chain ends in a null
// address.
const VARIANT* VariantResolveNested(const VARIANT& v) noexcept;

// A non-owning copy of the value at the end of the chain with VT_BYREF resolved: the scalar
// itself, or the BSTR, interface or SAFEARRAY pointer without a copy or a reference of its own.
// VT_EMPTY for a null address or a null reference. Never clear it.
VARIANT VariantViewValue(const VARIANT& v) noexcept;

// The VARTYPE with VT_BYREF removed, at the end of the chain.
VARTYPE VariantGetType(const VARIANT& v) noexcept;

bool VariantIsArray(const VARIANT& v) noexcept;
bool VariantIsDate(const VARIANT& v) noexcept;
bool VariantIsDecimal(const VARIANT& v) noexcept;
// VT_R8 only; VT_R4 is not a double here.
bool VariantIsDouble(const VARIANT& v) noexcept;
bool VariantIsError(const VARIANT& v) noexcept;
// VT_I2, VT_I4, VT_I1, VT_UI1, VT_UI2, VT_UI4, VT_I8, VT_UI8, VT_INT, VT_UINT.
bool VariantIsInteger(const VARIANT& v) noexcept;
bool VariantIsObject(const VARIANT& v) noexcept;
bool VariantIsString(const VARIANT& v) noexcept;
// VT_EMPTY, VT_NULL, or the error of an argument left out (DISP_E_PARAMNOTFOUND): no value given.
bool VariantIsMissing(const VARIANT& v) noexcept;
// Exactly VT_ARRAY|VT_UI1 at the end of the chain; arrays held by reference do not count.
bool VariantIsByteArray(const VARIANT& v) noexcept;

// The SAFEARRAY of an array VARIANT (by value, by reference or nested); null when there is none.
SAFEARRAY* VariantGetArray(const VARIANT& v) noexcept;
// The element type of an array VARIANT.
VARTYPE VariantGetArrayType(const VARIANT& v) noexcept;
// The IUnknown or IDispatch pointer of an object VARIANT; null for anything else. No reference
// is added.
IUnknown* VariantGetInterface(const VARIANT& v) noexcept;

// The value converted with the platform's VariantChangeType to VT_I4, VT_UI4, VT_R8, VT_DATE or
// VT_DECIMAL; 0 when it does not convert. Each asserts its type test (VariantIsInteger for the
// first two, then VariantIsDouble, VariantIsDate, VariantIsDecimal).
int32_t VariantGetLong(const VARIANT& v) noexcept;
uint32_t VariantGetULong(const VARIANT& v) noexcept;
double VariantGetDouble(const VARIANT& v) noexcept;
DATE VariantGetDate(const VARIANT& v) noexcept;
DECIMAL VariantGetDecimal(const VARIANT& v) noexcept;

// The text of a VT_BSTR (by value, by reference or nested); empty for a null BSTR or reference.
// Asserts VariantIsString.
NQLib500::SWCharString VariantGetString(const VARIANT& v);
// The same text without a copy, valid while the BSTR lives.
std::u16string_view VariantGetStringView(const VARIANT& v) noexcept;

// The seconds since midnight of the date (VariantGetDate) as the driver date-time gives them.
int32_t VariantGetSecondsOfDay(const VARIANT& v) noexcept;

// True when the VARIANT is an object with a non-null interface that answers QueryInterface for
// the IID.
bool VariantSupportsInterface(const VARIANT& v, REFIID iid) noexcept;

#endif
