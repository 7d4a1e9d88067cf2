// CreateQECollection: the creation function every collection class shares, and the plain value
// objects that collections hold (server functions and their parts). It allocates the COM
// object, holds a temporary reference while the initialiser runs, and hands the object over
// with that reference; a failed initialiser destroys it. An allocation failure is raised
// with the class's source file, or only returned when raiseOutOfMemory is false.
#ifndef ZXQE_FRAME_QECOLLECTIONCREATE_H
#define ZXQE_FRAME_QECOLLECTIONCREATE_H

#include "qeerrorraise.h"

#include "atl/comobject.h"

#include <new>

template <class C, class Init>
HRESULT CreateQECollection(C** ppCollection, CQESession* session, const char* sourceFile,
                           Init&& init, bool raiseOutOfMemory = true) noexcept {
    if (!ppCollection)
        return E_POINTER;
    *ppCollection = nullptr;
    CComObject<C>* object = nullptr;
    if (FAILED(CComObject<C>::CreateInstance(&object)) || !object)
        return raiseOutOfMemory ? SetQEError(sourceFile, 0, E_OUTOFMEMORY, 0, session)
                                : E_OUTOFMEMORY;
    object->AddRef();
    HRESULT hr;
    try {
        hr = init(static_cast<C&>(*object));
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
        object->Release();
        return hr;
    }
    *ppCollection = object;
    return S_OK;
}

#endif
