// The second phase of creating an object, shared by every creator.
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

} // namespace zx::atl

#endif
