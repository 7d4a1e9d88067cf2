// CreateConnectedObject: the creation function of the connected children that a table makes
// (fields, indexes). It allocates the COM object and runs the initialiser under a temporary
// reference that is dropped without the last-release handling; a failed initialiser deletes the
// object. The object is handed out without a reference: the caller registers it as its child.
// An allocation failure is raised with the class's source file.
#ifndef ZXQE_FRAME_QECONNECTEDCREATE_H
#define ZXQE_FRAME_QECONNECTEDCREATE_H

#include "qeerrorraise.h"

#include "atl/comobject.h"

#include <new>

template <class C, class Init>
HRESULT CreateConnectedObject(C** ppObject, CQESession* session, const char* sourceFile,
                              Init&& init) noexcept {
    if (!ppObject)
        return E_POINTER;
    *ppObject = nullptr;
    CComObject<C>* object = nullptr;
    if (FAILED(CComObject<C>::CreateInstance(&object)) || !object)
        return SetQEError(sourceFile, 0, E_OUTOFMEMORY, 0, session);
    object->InternalAddRef();
    HRESULT hr;
    try {
        hr = init(static_cast<C&>(*object));
    } catch (const std::bad_alloc&) {
        hr = SetQEError(sourceFile, 0, E_OUTOFMEMORY, 0, session);
    }
    object->InternalRelease();
    if (FAILED(hr)) {
        delete object;
        return hr;
    }
    *ppObject = object;
    return S_OK;
}

#endif
