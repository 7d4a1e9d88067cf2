// The end of an object's life, shared by the object forms (CComObject, CComAggObject,
// CComObjectCached): the last Release deletes the object, and its destructor first marks it as
// dying and runs its FinalRelease.
#ifndef ZX_ATL_OBJECTLIFETIME_H
#define ZX_ATL_OBJECTLIFETIME_H

#include "atl/comobjectrootbase.h"

#include <atomic>

namespace zx::atl {

// The start of a form's destructor: the count of a dying object (see DestroyedRefCount), then
// the object's FinalRelease.
template <class T>
void beginDestruction(T* p) {
    p->m_dwRef.store(CComObjectRootBase::DestroyedRefCount, std::memory_order_relaxed);
    p->FinalRelease();
}

// Release for a form that its last reference deletes; returns the new count.
template <class T>
ULONG releaseAndDelete(T* p) {
    const ULONG count = p->InternalRelease();
    if (count == 0)
        delete p;
    return count;
}

} // namespace zx::atl

#endif
