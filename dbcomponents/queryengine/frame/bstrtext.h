// BSTRs at the COM boundary and the engine's wide strings.
#ifndef ZXQE_FRAME_BSTRTEXT_H
#define ZXQE_FRAME_BSTRTEXT_H

#include "nqlib/swcharstring.h"
#include "win/oleauto.h"

#include <string_view>

// The text of a BSTR, by its length (a null BSTR is empty).
inline std::u16string_view BstrView(BSTR text) noexcept {
    return text ? std::u16string_view(text, SysStringLen(text)) : std::u16string_view();
}

// A new BSTR holding the text in *out; E_OUTOFMEMORY when it cannot be allocated.
inline HRESULT CopyToBstr(std::u16string_view text, BSTR* out) noexcept {
    *out = SysAllocStringLen(text.data(), UINT(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

#endif
