#include "qebasewithdependencies.h"

#include "qeassert.h"
#include <new>

QEBaseWithDependencies::~QEBaseWithDependencies() {
    QE_ASSERT(dependentObjects == NULL || dependentObjects->size() == 0);
}

HRESULT QEBaseWithDependencies::addDependentObject(QEBase* dependentObject) noexcept {
    if (!dependentObject)
        return E_OUTOFMEMORY;
    const std::lock_guard<std::mutex> guard(dependentsLock);
    try {
        if (!dependentObjects)
            dependentObjects = std::make_unique<std::set<QEBase*>>();
        QE_ASSERT(dependentObjects->find(dependentObject) == dependentObjects->end());
        dependentObjects->insert(dependentObject);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT QEBaseWithDependencies::removeDependentObject(QEBase* dependentObject) noexcept {
    const std::lock_guard<std::mutex> guard(dependentsLock);
    if (!dependentObjects) {
        QE_ASSERT(false);
        // TODO: raise through the engine's error path (source "qebase", no message) once it
        // exists; until then the failure is only returned.
        return E_UNEXPECTED;
    }
    dependentObjects->erase(dependentObject);
    return S_OK;
}

HRESULT QEBaseWithDependencies::releaseDependentObjects() noexcept {
    // The set is emptied before the hooks run (outside the lock), so a dependent that
    // unregisters itself from its hook cannot disturb the walk.
    std::set<QEBase*> dependents;
    {
        const std::lock_guard<std::mutex> guard(dependentsLock);
        if (!dependentObjects)
            return S_OK;
        dependents.swap(*dependentObjects);
    }
    for (QEBase* dependent : dependents) {
        if (!dependent) {
            QE_ASSERT(false);
            continue;
        }
        dependent->dependencyDestroyed(this);
    }
    return S_OK;
}

HRESULT AddDependentObject(QEBase* dependentObject, QEBaseWithDependencies* owner) noexcept {
    return owner ? owner->addDependentObject(dependentObject) : S_OK;
}

HRESULT RemoveDependentObject(QEBase* dependentObject, QEBaseWithDependencies* owner) noexcept {
    return owner ? owner->removeDependentObject(dependentObject) : S_OK;
}
