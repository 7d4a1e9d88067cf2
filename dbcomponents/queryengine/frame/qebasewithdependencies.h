// QEBaseWithDependencies: an engine object that other objects depend on. It keeps the set of its
// dependents and tells each of them, through its dependency hook, when it goes away. The set
// has a lock of its own: dependents (properties, range values) come and go on any thread.
#ifndef ZXQE_QEBASEWITHDEPENDENCIES_H
#define ZXQE_QEBASEWITHDEPENDENCIES_H

#include "qebase.h"

#include <memory>
#include <mutex>
#include <set>

class QEBaseWithDependencies : public QEBase {
public:
    using QEBase::QEBase;

    // E_OUTOFMEMORY for a null object or when the set cannot grow.
    HRESULT addDependentObject(QEBase* dependentObject) noexcept;
    // An object that is not in the set is ignored. E_UNEXPECTED when no dependent was ever
    // added.
    HRESULT removeDependentObject(QEBase* dependentObject) noexcept;
    // Calls dependencyDestroyed(this) on every dependent and empties the set. The destructors
    // of objects with dependents call it before their own members go.
    HRESULT releaseDependentObjects() noexcept;

    size_t getDependentCount() const noexcept {
        const std::lock_guard<std::mutex> guard(dependentsLock);
        return dependentObjects ? dependentObjects->size() : 0;
    }

protected:
    ~QEBaseWithDependencies();

private:
    mutable std::mutex dependentsLock;
    // Ordered by address; null until the first dependent is added.
    std::unique_ptr<std::set<QEBase*>> dependentObjects;
};

// The owner's operations, doing nothing when there is no owner.
HRESULT AddDependentObject(QEBase* dependentObject, QEBaseWithDependencies* owner) noexcept;
HRESULT RemoveDependentObject(QEBase* dependentObject, QEBaseWithDependencies* owner) noexcept;

#endif
