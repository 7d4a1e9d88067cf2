// The class library's exception: carries the HRESULT of a failure that the frame cannot
// return (a constructor, an operator). Code at a COM boundary catches it and returns the code.
#ifndef ZX_ATL_ATLEXCEPTION_H
#define ZX_ATL_ATLEXCEPTION_H

#include "win/hresult.h"

class CAtlException {
public:
    constexpr CAtlException(HRESULT hr = E_FAIL) noexcept : m_hr(hr) {}
    constexpr operator HRESULT() const noexcept { return m_hr; }

    HRESULT m_hr;
};

[[noreturn]] inline void AtlThrow(HRESULT hr) {
    throw CAtlException(hr);
}

#endif
