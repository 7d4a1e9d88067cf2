// Reading, walking, converting and building one-dimensional SAFEARRAYs.
#ifndef ZXQE_FRAME_SAFEARRAYHELPERS_H
#define ZXQE_FRAME_SAFEARRAYHELPERS_H

#include "nqlib/swcharstring.h"
#include "win/oaidl.h"

#include <cstdint>
#include <span>

// Upper bound - lower bound + 1 of dimension 1; -1 for a null array, an array that does not have
// exactly one dimension, a bound that cannot be read, or a count beyond 32 bits.
int32_t SafeArrayGetCount(SAFEARRAY* array) noexcept;

// The first concrete type in the array: for an element that is itself an array, its element
// type unless that is VT_VARIANT or VT_EMPTY, else the same search in that array; for any other
// element its VariantGetType. The first answer other than VT_VARIANT, VT_EMPTY and VT_NULL wins;
// VT_VARIANT when there is none.
VARTYPE SafeArrayGetValueType(SAFEARRAY* array, VARTYPE elementType) noexcept;

// Replaces the array by an array of VARIANT (lower bound 0) holding the same values; the array
// given is destroyed on success and stays in place on failure. Null array: E_POINTER. An array
// of VARIANT or without elements: S_OK, nothing changes. An element type that does not load
// (VT_I8, VT_UI8, records): E_UNEXPECTED, nothing changes.
HRESULT SafeArrayToVariantArray(SAFEARRAY*& array, VARTYPE elementType) noexcept;
// The same conversion into a new array, leaving the source as it is (for arrays that belong to
// someone else); an array of VARIANT is copied deeply. *result is null on failure.
HRESULT SafeArrayCopyToVariantArray(SAFEARRAY* array, VARTYPE elementType,
                                    SAFEARRAY** result) noexcept;

using SafeArrayElementCallback = HRESULT (*)(VARIANT* element, void* context);

// Calls the callback once per element in index order: an element of an array of VARIANT in
// place, any other as a temporary VARIANT loaded as SafeArrayIter loads it. Null array or
// callback: E_POINTER; count below 0, data not reachable or an element type that does not load:
// E_UNEXPECTED. A failing callback ends the walk with its result when stopOnFailure is set;
// otherwise the walk goes on and the call answers S_OK.
HRESULT SafeArrayForEach(SAFEARRAY* array, VARTYPE elementType, SafeArrayElementCallback callback,
                         void* context, bool stopOnFailure) noexcept;

// A VT_UNKNOWN array, lower bound 0, one element per item in order, each with a reference of
// its own. Empty list: E_INVALIDARG; array not created or its data not reachable: E_OUTOFMEMORY
// and *result null.
HRESULT MakeUnknownSafeArray(std::span<IUnknown* const> items, SAFEARRAY** result) noexcept;
// The same with VT_BSTR elements, each a new copy of its text.
HRESULT MakeStringSafeArray(std::span<const NQLib500::SWCharString> items,
                            SAFEARRAY** result) noexcept;

#endif
