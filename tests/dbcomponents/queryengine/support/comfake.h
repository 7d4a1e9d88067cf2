// The COM plumbing of test objects over an interface I:
// - ComUnknownFake<I, Bases...>: a real reference count (the object deletes itself when the
//   last reference goes) and QueryInterface for IUnknown, I, the listed bases of I, and
//   IDispatch and IQEBase when I derives from them;
// - ComDispatchFake<I, Bases...>: adds IDispatch methods that answer E_NOTIMPL;
// - ComFake<I, Bases...>, over an engine interface: adds IQEBase's Session, E_NOTIMPL too.
// Tests derive their fakes and mocks from them and create them with new.
#ifndef ZX_TESTS_COMFAKE_H
#define ZX_TESTS_COMFAKE_H

#include "iqebase.h"

#include <atomic>
#include <type_traits>

namespace zxtest {

template <class I, class... Bases>
class ComUnknownFake : public I {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == ZX_IID_OF(I) ||
            (std::is_base_of_v<IDispatch, I> && riid == IID_IDispatch) ||
            (std::is_base_of_v<IQEBase, I> && riid == IID_IQEBase) ||
            ((riid == ZX_IID_OF(Bases)) || ...)) {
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

    // The references held now.
    ULONG refCount() const noexcept { return refs.load(); }

protected:
    ComUnknownFake() = default;
    virtual ~ComUnknownFake() = default;

private:
    std::atomic<ULONG> refs{0};
};

template <class I, class... Bases>
class ComDispatchFake : public ComUnknownFake<I, Bases...> {
public:
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }
};

template <class I, class... Bases>
class ComFake : public ComDispatchFake<I, Bases...> {
public:
    HRESULT STDMETHODCALLTYPE get_Session(IQESession**) override { return E_NOTIMPL; }
};

} // namespace zxtest

#endif
