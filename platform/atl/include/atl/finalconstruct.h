// Creating an object in its two phases (allocation, then FinalConstruct), shared by every
// creator and object form.
#ifndef ZX_ATL_FINALCONSTRUCT_H
#define ZX_ATL_FINALCONSTRUCT_H

#include "atl/atlexception.h"

#include <new>

namespace zx::atl {

// Runs FinalConstruct under one temporary reference, so that references taken and dropped
// inside it cannot end the object's life. The class library's exception and an allocation
// failure become the HRESULT, so that object creation returns its failure instead of throwing.
template <class T>
HRESULT runFinalConstruct(T* p) {
    p->InternalAddRef();
    HRESULT hr;
    try {
        hr = p->FinalConstruct();
    } catch (const CAtlException& e) {
        hr = e;
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    p->InternalRelease();
    return hr;
}

// Allocates T with the creator's argument (an outer unknown or an instance creator), hands
// the argument to SetVoid and runs the final construction; a failure destroys the object and
// is returned. The new object (in out) holds no reference for the caller.
template <class T>
HRESULT createObject(void* pv, T*& out) {
    out = nullptr;
    T* p = new (std::nothrow) T(pv);
    if (!p)
        return E_OUTOFMEMORY;
    p->SetVoid(pv);
    const HRESULT hr = runFinalConstruct(p);
    if (FAILED(hr)) {
        delete p;
        return hr;
    }
    out = p;
    return hr;
}

} // namespace zx::atl

#endif
