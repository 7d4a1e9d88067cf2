// The number an enumeration value holds, read as its 32 bits. Callers may pass any 32-bit
// number where the interfaces take an enumeration (a node type, an operator, a summary
// operation), and such a number is not always one of the enumeration's members: it is kept
// and compared as a number, never loaded as the enumeration type.
#ifndef ZXQE_FRAME_QEENUMNUMBER_H
#define ZXQE_FRAME_QEENUMNUMBER_H

#include "win/oaidl.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

template <class E>
requires std::is_enum_v<E> && (sizeof(E) == sizeof(int32_t))
int32_t EnumNumber(const E& value) noexcept {
    int32_t number;
    std::memcpy(&number, &value, sizeof number);
    return number;
}

// Calls an enumeration getter of the object and gives its answer as a number; on failure the
// number stays as it was.
template <class T, class E>
requires std::is_enum_v<E> && (sizeof(E) == sizeof(int32_t))
HRESULT GetEnumNumber(T& object, HRESULT (STDMETHODCALLTYPE T::*getter)(E*), int32_t& number) {
    E value{};
    const HRESULT hr = (object.*getter)(&value);
    if (SUCCEEDED(hr))
        number = EnumNumber(value);
    return hr;
}

// Writes the number into an enumeration out parameter as its 32 bits.
template <class E>
requires std::is_enum_v<E> && (sizeof(E) == sizeof(int32_t))
void SetEnumNumber(E* out, int32_t number) noexcept {
    std::memcpy(out, &number, sizeof number);
}

#endif
