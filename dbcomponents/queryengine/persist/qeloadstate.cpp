/*
 * Keeps the objects of a load alive and lets later records find them by id. The list owns one
 * reference per registration; the map only borrows pointers from it, so the destructor empties the
 * map before it releases the list.
 */
#include "qeloadstate.h"

#include "qeassert.h"
#include "qeexception.h"

#include <new>

QELoadState::QELoadState(CQESession* session) noexcept : QEBase(session, true) {}

QELoadState::~QELoadState() {
    idToObject.clear();
    for (IQEPersist* object : loadedObjects)
        object->Release();
}

HRESULT QELoadState::registerObject(IQEPersist* object, uint32_t id) noexcept {
    if (!object)
        return E_POINTER;
    try {
        // Kept first: the map never names an object the state does not hold.
        loadedObjects.push_back(object);
        object->AddRef();
        // Id 0 marks an object that is held but cannot be looked up.
        if (id != 0) {
            QE_ASSERT(!idToObject.contains(id));
            idToObject.insert_or_assign(id, object);
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

IUnknown* QELoadState::GetObjectForId(uint32_t id) {
    const auto found = idToObject.find(id);
    QE_ASSERT(found != idToObject.end());
    return found == idToObject.end() ? nullptr : found->second;
}

void QELoadState::getLoadedObjects(std::vector<IQEPersist*>& list) const {
    try {
        // The pointers are appended without a reference of their own, so they stay valid through
        // this state's hold.
        list.insert(list.end(), loadedObjects.begin(), loadedObjects.end());
    } catch (const std::bad_alloc&) {
        throw QEException(E_OUTOFMEMORY);
    }
}
