// The getters of the plain value properties that the engine's value objects share. A null out
// pointer is raised as E_POINTER (no message text) with the object's session and source text;
// an object property that is not set is raised as E_FAIL and leaves the out pointer as it was.
#ifndef ZXQE_FRAME_QEPLAINPROPERTIES_H
#define ZXQE_FRAME_QEPLAINPROPERTIES_H

#include "bstrtext.h"
#include "qeerrorraise.h"

#include "atl/comptr.h"
#include "nqlib/swcharstring.h"
#include "win/oleauto.h"
#include "win/variant.h"

#include <string_view>

class CQESession;

// The object a getter answers for: what its failures are raised with.
struct QEPropertyOwner {
    const char* sourceFile;
    CQESession* session;

    HRESULT raise(HRESULT hr) const noexcept { return SetQEError(sourceFile, 0, hr, 0, session); }
};

// VARIANT_TRUE or VARIANT_FALSE.
inline HRESULT GetFlagProperty(const QEPropertyOwner& owner, bool value, VARIANT_BOOL* out) {
    if (!out)
        return owner.raise(E_POINTER);
    *out = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// A number or enumeration as stored.
template <class T, class Out>
HRESULT GetPlainProperty(const QEPropertyOwner& owner, T value, Out* out) {
    if (!out)
        return owner.raise(E_POINTER);
    *out = Out(value);
    return S_OK;
}

// A new BSTR copy of the text (an empty BSTR for an empty text).
inline HRESULT GetTextProperty(const QEPropertyOwner& owner, std::u16string_view text, BSTR* out) {
    if (!out)
        return owner.raise(E_POINTER);
    return CopyToBstr(text, out);
}

// The text of a BSTR put: a null BSTR stores the empty text.
inline void PutTextProperty(NQLib500::SWCharString& text, BSTR value) {
    text.assign(BstrView(value));
}

// A copy of the value, by-reference contents followed.
inline HRESULT GetVariantProperty(const QEPropertyOwner& owner, const VARIANT& value,
                                  VARIANT* out) {
    if (!out)
        return owner.raise(E_POINTER);
    VariantInit(out);
    return VariantCopyInd(out, &value);
}

// The object with a reference for the caller.
template <class I>
HRESULT GetObjectProperty(const QEPropertyOwner& owner, I* held, I** out) {
    if (!out)
        return owner.raise(E_POINTER);
    if (!held)
        return owner.raise(E_FAIL);
    held->AddRef();
    *out = held;
    return S_OK;
}

#endif
