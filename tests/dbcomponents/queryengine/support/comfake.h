// ComFake<I, Bases...>: the COM plumbing of a test object over an engine interface I: a real
// reference count (the object deletes itself when the last reference goes), QueryInterface for
// IUnknown, IDispatch, IQEBase, I and the listed bases of I, and IDispatch and IQEBase methods
// that answer E_NOTIMPL. Tests derive their fakes and mocks from it and create them with new.
#ifndef ZX_TESTS_COMFAKE_H
#define ZX_TESTS_COMFAKE_H

#include "iqebase.h"

#include <atomic>

namespace zxtest {

template <class I, class... Bases>
class ComFake : public I {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IQEBase ||
            riid == ZX_IID_OF(I) || ((riid == ZX_IID_OF(Bases)) || ...)) {
            *ppv = static_cast<I*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_Session(IQESession**) override { return E_NOTIMPL; }

    // The references held now.
    ULONG refCount() const noexcept { return refs.load(); }

protected:
    ComFake() = default;
    virtual ~ComFake() = default;

private:
    std::atomic<ULONG> refs{0};
};

} // namespace zxtest

#endif
