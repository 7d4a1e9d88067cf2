// QELoadState: one load in progress. Each loaded object registers itself under the save id its
// record carries; references read later are resolved through those ids. The state holds a
// reference on every registered object, in registration order, until it is destroyed, and one
// on its session. A load belongs to the thread that runs it.
#ifndef ZXQE_QELOADSTATE_H
#define ZXQE_QELOADSTATE_H

#include "igetobjectforid.h"
#include "iqepersist.h"
#include "qebase.h"
#include "qeenummaps.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class QELoadState final : public QEBase, public QEEnumNameToValueMap, public IGetObjectForId {
public:
    explicit QELoadState(CQESession* session) noexcept;
    // Releases every registered object.
    ~QELoadState();
    QELoadState(const QELoadState&) = delete;
    QELoadState& operator=(const QELoadState&) = delete;

    // Keeps the object, and under a non-zero id makes it the object of that id (a second
    // object under one id takes its place; both stay kept). Null: E_POINTER; E_OUTOFMEMORY.
    HRESULT registerObject(IQEPersist* object, uint32_t id) noexcept;
    // The object registered under the id (its IQEPersist), without a reference; null for an
    // unknown id.
    IUnknown* GetObjectForId(uint32_t id) override;
    // Appends every registered object, in registration order, to the list (no references).
    // Throws a QEException on failure.
    void getLoadedObjects(std::vector<IQEPersist*>& list) const;

private:
    std::unordered_map<uint32_t, IQEPersist*> idToObject;
    std::vector<IQEPersist*> loadedObjects;
};

#endif
