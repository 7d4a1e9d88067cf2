/*
 * Keeps the fields of an error object and hands out copies of them through COM. The setters put
 * text into UTF-16 strings owned by the object, and the getters allocate a new BSTR on each call,
 * which the caller must free. The object lives by its reference count, starting with the one
 * reference CreateErrorInfo gives its caller.
 */
#include "errorinfoobject.h"

#include "win/oleauto.h"

#include <new>

namespace zx {
namespace {

// Empty text still yields an allocated BSTR of length zero, so a null result means only that the
// allocation failed.
HRESULT copyOut(const std::u16string& text, BSTR* out) {
    if (!out)
        return E_POINTER;
    *out = SysAllocStringLen(text.data(), UINT(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// A null text clears the field. The allocation failure is turned into an HRESULT here because a
// C++ exception must not leave a COM method.
HRESULT store(std::u16string& field, LPCOLESTR text) {
    try {
        if (text)
            field = text;
        else
            field.clear();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

} // namespace

HRESULT ErrorInfoObject::QueryInterface(REFIID riid, void** ppvObject) {
    if (!ppvObject)
        return E_POINTER;
    // IUnknown is the IErrorInfo face, so every query for it gives the same pointer.
    if (riid == IID_IUnknown || riid == IID_IErrorInfo)
        *ppvObject = static_cast<IErrorInfo*>(this);
    else if (riid == IID_ICreateErrorInfo)
        *ppvObject = static_cast<ICreateErrorInfo*>(this);
    else {
        *ppvObject = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG ErrorInfoObject::AddRef() {
    // Relaxed order is enough, as whoever adds a reference already holds one.
    return refs_.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG ErrorInfoObject::Release() {
    // Acquire-release order makes the writes other threads made before their own releases visible
    // to the thread that deletes.
    const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        delete this;
    // Returns the local copy, since the object may already be gone.
    return left;
}

HRESULT ErrorInfoObject::GetGUID(GUID* pGUID) {
    if (!pGUID)
        return E_POINTER;
    *pGUID = guid_;
    return S_OK;
}

HRESULT ErrorInfoObject::GetSource(BSTR* pBstrSource) {
    return copyOut(source_, pBstrSource);
}

HRESULT ErrorInfoObject::GetDescription(BSTR* pBstrDescription) {
    return copyOut(description_, pBstrDescription);
}

HRESULT ErrorInfoObject::GetHelpFile(BSTR* pBstrHelpFile) {
    return copyOut(helpFile_, pBstrHelpFile);
}

HRESULT ErrorInfoObject::GetHelpContext(DWORD* pdwHelpContext) {
    if (!pdwHelpContext)
        return E_POINTER;
    *pdwHelpContext = helpContext_;
    return S_OK;
}

HRESULT ErrorInfoObject::SetGUID(REFGUID rguid) {
    guid_ = rguid;
    return S_OK;
}

HRESULT ErrorInfoObject::SetSource(LPCOLESTR szSource) {
    return store(source_, szSource);
}

HRESULT ErrorInfoObject::SetDescription(LPCOLESTR szDescription) {
    return store(description_, szDescription);
}

HRESULT ErrorInfoObject::SetHelpFile(LPCOLESTR szHelpFile) {
    return store(helpFile_, szHelpFile);
}

HRESULT ErrorInfoObject::SetHelpContext(DWORD dwHelpContext) {
    helpContext_ = dwHelpContext;
    return S_OK;
}

} // namespace zx

extern "C" HRESULT CreateErrorInfo(ICreateErrorInfo** info) {
    if (!info)
        return E_INVALIDARG;
    auto* object = new (std::nothrow) zx::ErrorInfoObject;
    *info = object ? static_cast<ICreateErrorInfo*>(object) : nullptr;
    return object ? S_OK : E_OUTOFMEMORY;
}
