// The error object that CreateErrorInfo makes: written through ICreateErrorInfo, read through
// IErrorInfo.
#ifndef ZX_PLATFORM_ERRORINFOOBJECT_H
#define ZX_PLATFORM_ERRORINFOOBJECT_H

#include "win/errorinfo.h"

#include <atomic>
#include <string>

namespace zx {

// One object with two COM faces, which share a single reference count and are reached from each
// other through QueryInterface. The fields have no lock, so a writer and a reader on different
// threads must be kept apart by their callers; only the count is atomic.
class ErrorInfoObject final : public IErrorInfo, public ICreateErrorInfo {
public:
    ErrorInfoObject() = default;
    ErrorInfoObject(const ErrorInfoObject&) = delete;
    ErrorInfoObject& operator=(const ErrorInfoObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE GetGUID(GUID* pGUID) override;
    HRESULT STDMETHODCALLTYPE GetSource(BSTR* pBstrSource) override;
    HRESULT STDMETHODCALLTYPE GetDescription(BSTR* pBstrDescription) override;
    HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* pBstrHelpFile) override;
    HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* pdwHelpContext) override;

    HRESULT STDMETHODCALLTYPE SetGUID(REFGUID rguid) override;
    HRESULT STDMETHODCALLTYPE SetSource(LPCOLESTR szSource) override;
    HRESULT STDMETHODCALLTYPE SetDescription(LPCOLESTR szDescription) override;
    HRESULT STDMETHODCALLTYPE SetHelpFile(LPCOLESTR szHelpFile) override;
    HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD dwHelpContext) override;

private:
    // Private, so that outside code can neither delete the object nor place it on the stack; its
    // end comes through Release.
    ~ErrorInfoObject() = default;

    // Starts at 1 for the creator, who therefore calls no AddRef.
    std::atomic<ULONG> refs_{1};
    GUID guid_{};
    std::u16string source_;
    std::u16string description_;
    std::u16string helpFile_;
    DWORD helpContext_ = 0;
};

} // namespace zx

#endif
