// What the plain getters of the engine's value objects share: a null out pointer raises
// E_POINTER and a referenced object that is not there raises E_FAIL, both without message,
// through the one raising path with the class's source-file text and its session.
#ifndef ZXQE_FRAME_QEGETTEROUT_H
#define ZXQE_FRAME_QEGETTEROUT_H

#include "bstrtext.h"
#include "qeerrorraise.h"

#include <string_view>

namespace zx::qe {

// A new BSTR of the text; E_OUTOFMEMORY is returned.
inline HRESULT TextOut(const char* sourceFile, CQESession* session, BSTR* out,
                       std::u16string_view text) noexcept {
    if (!out)
        return SetQEError(sourceFile, 0, E_POINTER, 0, session);
    return CopyToBstr(text, out);
}

template <class V, class S>
HRESULT ValueOut(const char* sourceFile, CQESession* session, V* out, S value) noexcept {
    if (!out)
        return SetQEError(sourceFile, 0, E_POINTER, 0, session);
    *out = V(value);
    return S_OK;
}

inline HRESULT BoolOut(const char* sourceFile, CQESession* session, VARIANT_BOOL* out,
                       bool value) noexcept {
    return ValueOut(sourceFile, session, out, value ? VARIANT_TRUE : VARIANT_FALSE);
}

// The object with a reference for the caller.
template <class I>
HRESULT ObjectOut(const char* sourceFile, CQESession* session, I** out, I* object) noexcept {
    if (!out)
        return SetQEError(sourceFile, 0, E_POINTER, 0, session);
    *out = nullptr;
    if (!object)
        return SetQEError(sourceFile, 0, E_FAIL, 0, session);
    object->AddRef();
    *out = object;
    return S_OK;
}

} // namespace zx::qe

#endif
