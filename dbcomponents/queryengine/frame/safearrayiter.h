// Walks a one-dimensional SAFEARRAY element by element as VARIANTs. The data stays locked while
// the iterator lives. For an array of VARIANT, current() points straight into the array; other
// elements are loaded into the iterator's own VARIANT as a value of the element type (strings
// copied, interfaces with a reference of their own, decimals typed VT_DECIMAL).
//
//   for (SafeArrayIter it(array, VT_BSTR); !it.isAtEnd(); it.next())
//       use(*it.current());
#ifndef ZXQE_FRAME_SAFEARRAYITER_H
#define ZXQE_FRAME_SAFEARRAYITER_H

#include "win/oaidl.h"

#include <cstdint>

// True for the element types whose elements load into a VARIANT: VT_I2, VT_I4, VT_R4, VT_R8,
// VT_CY, VT_DATE, VT_BSTR, VT_DISPATCH, VT_ERROR, VT_BOOL, VT_VARIANT, VT_UNKNOWN, VT_DECIMAL,
// VT_I1, VT_UI1, VT_UI2, VT_UI4, VT_INT, VT_UINT. Not VT_I8, VT_UI8, records or arrays.
bool SafeArrayElementIsLoadable(VARTYPE elementType) noexcept;

class SafeArrayIter {
public:
    // The array is not owned; a null array has no elements. The element type is the caller's
    // word for what the array holds; an array whose element size does not match it has none.
    SafeArrayIter(SAFEARRAY* array, VARTYPE elementType) noexcept;
    ~SafeArrayIter();
    SafeArrayIter(const SafeArrayIter&) = delete;
    SafeArrayIter& operator=(const SafeArrayIter&) = delete;

    bool isAtEnd() const noexcept { return index_ >= count_; }
    // Moves to the next element and loads it (asserted when already at the end).
    void next() noexcept;
    // Loads the element at the current index: E_INVALIDARG outside the elements or without
    // data, E_UNEXPECTED (asserted) for an element type that does not load.
    HRESULT load() noexcept;

    // The VARIANT holding the current element; VT_EMPTY when it did not load.
    VARIANT* current() const noexcept { return current_; }
    // What loading the current element answered.
    HRESULT loadResult() const noexcept { return loadResult_; }
    int32_t count() const noexcept { return count_; }
    int32_t index() const noexcept { return index_; }

private:
    SAFEARRAY* array_;
    VARTYPE elementType_;
    int32_t count_ = 0;
    int32_t index_ = 0;
    BYTE* data_ = nullptr;
    VARIANT* current_;
    VARIANT own_;
    HRESULT loadResult_ = E_INVALIDARG;
};

#endif
