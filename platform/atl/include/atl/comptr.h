// Smart interface pointers. CComPtr holds one reference on an interface pointer; CComQIPtr
// also takes a pointer of any interface and asks it for its own.
#ifndef ZX_ATL_COMPTR_H
#define ZX_ATL_COMPTR_H

#include "win/unknwn.h"

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

template <class T>
class CComPtr {
public:
    CComPtr() noexcept = default;
    CComPtr(std::nullptr_t) noexcept {}
    CComPtr(T* lp) noexcept : p(lp) {
        if (p)
            p->AddRef();
    }
    CComPtr(const CComPtr& other) noexcept : CComPtr(other.p) {}
    CComPtr(CComPtr&& other) noexcept : p(other.p) { other.p = nullptr; }
    ~CComPtr() { Release(); }

    // The new pointer gets its reference before the old one is released, so assigning a
    // pointer to itself (or to something the old object owns) is safe.
    CComPtr& operator=(T* lp) noexcept {
        if (lp)
            lp->AddRef();
        Attach(lp);
        return *this;
    }
    CComPtr& operator=(const CComPtr& other) noexcept { return *this = other.p; }
    CComPtr& operator=(CComPtr&& other) noexcept {
        if (this != std::addressof(other))
            Attach(std::exchange(other.p, nullptr));
        return *this;
    }
    CComPtr& operator=(std::nullptr_t) noexcept {
        Release();
        return *this;
    }

    operator T*() const noexcept { return p; }
    T& operator*() const noexcept { return *p; }
    T* operator->() const noexcept { return p; }
    bool operator!() const noexcept { return p == nullptr; }

    // The slot for an out parameter. A pointer still held is released first, so filling a
    // non-empty CComPtr cannot leak it.
    T** operator&() noexcept {
        Release();
        return &p;
    }

    void Release() noexcept { Attach(nullptr); }
    // Takes over a reference the caller owns; the pointer held before is released after the
    // new one is in place.
    void Attach(T* lp) noexcept {
        if (T* old = std::exchange(p, lp))
            old->Release();
    }
    // Hands the reference over to the caller.
    T* Detach() noexcept { return std::exchange(p, nullptr); }
    HRESULT CopyTo(T** pp) const noexcept {
        if (!pp)
            return E_POINTER;
        *pp = p;
        if (p)
            p->AddRef();
        return S_OK;
    }
    template <class Q>
    HRESULT QueryInterface(Q** pp) const noexcept {
        if (!pp)
            return E_POINTER;
        *pp = nullptr;
        if (!p)
            return E_POINTER;
        return p->QueryInterface(ZX_IID_OF(Q), reinterpret_cast<void**>(pp));
    }
    // Whether other is the same COM object (same IUnknown identity).
    bool IsEqualObject(IUnknown* other) const noexcept {
        if (!p || !other)
            return p == nullptr && other == nullptr;
        IUnknown* mine = nullptr;
        IUnknown* theirs = nullptr;
        p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&mine));
        other->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&theirs));
        bool same = mine && mine == theirs;
        if (mine)
            mine->Release();
        if (theirs)
            theirs->Release();
        return same;
    }

    T* p = nullptr;
};

template <class T, const IID* piid = &ZX_IID_OF(T)>
class CComQIPtr : public CComPtr<T> {
public:
    CComQIPtr() noexcept = default;
    CComQIPtr(std::nullptr_t) noexcept {}
    template <class U>
    CComQIPtr(U* lp) noexcept {
        assign(lp);
    }
    // Any smart pointer or object that converts to an interface pointer.
    CComQIPtr(IUnknown* lp) noexcept { assign(lp); }
    CComQIPtr(const CComQIPtr& other) noexcept : CComPtr<T>(other.p) {}
    CComQIPtr(CComQIPtr&& other) noexcept : CComPtr<T>(static_cast<CComPtr<T>&&>(other)) {}

    template <class U>
    CComQIPtr& operator=(U* lp) noexcept {
        assign(lp);
        return *this;
    }
    CComQIPtr& operator=(IUnknown* lp) noexcept {
        assign(lp);
        return *this;
    }
    CComQIPtr& operator=(const CComQIPtr& other) noexcept {
        CComPtr<T>::operator=(other.p);
        return *this;
    }
    CComQIPtr& operator=(CComQIPtr&& other) noexcept {
        CComPtr<T>::operator=(static_cast<CComPtr<T>&&>(other));
        return *this;
    }

private:
    // A pointer that already is a T is held as it is; any other is asked for piid (null when
    // the object does not answer it). An IUnknown is always asked, so that it is the identity.
    template <class U>
    void assign(U* lp) noexcept {
        if constexpr (std::is_convertible_v<U*, T*> && !std::is_same_v<T, IUnknown>) {
            CComPtr<T>::operator=(static_cast<T*>(lp));
        } else {
            T* found = nullptr;
            if (lp)
                lp->QueryInterface(*piid, reinterpret_cast<void**>(&found));
            this->Attach(found);
        }
    }
};

#endif
