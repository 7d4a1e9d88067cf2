// IQEPersistImpl: the IQEPersist of every persistable engine class. It keeps the object's
// offline flag (set when the object was made from saved data, cleared when it is brought up to
// date) and hands both passes of a save to the class's own prepareToSave and saveObject, with
// the save state that the cookie names and, for the save pass, that state's archive.
//
// Cookie 0 names no save: E_UNEXPECTED; a key that names no live save state (unknown, or of a
// save that has finished): E_INVALIDARG. Preparations nested deeper than the save state admits
// (a cycle of objects that each need the other first) fail with E_UNEXPECTED. Nothing a class's
// pass throws leaves the interface: a QEException is raised for the save's session and its
// HRESULT returned.
#ifndef ZXQE_PERSIST_QEPERSISTIMPL_H
#define ZXQE_PERSIST_QEPERSISTIMPL_H

#include "iqepersist.h"

#include <atomic>

class QESaveState;
class QERecordArchiveBase;

class IQEPersistImpl : public IQEPersist {
public:
    HRESULT STDMETHODCALLTYPE PrepareToSave(UINT saveStateCookie) override;
    HRESULT STDMETHODCALLTYPE SaveObject(UINT saveStateCookie) override;
    HRESULT STDMETHODCALLTYPE get_IsOffline(VARIANT_BOOL* pIsOffline) override;
    HRESULT STDMETHODCALLTYPE put_IsOffline(VARIANT_BOOL isOffline) override;

    bool getIsOffline() const noexcept { return isOffline.load(std::memory_order_relaxed); }
    void setIsOffline(bool offline) noexcept {
        isOffline.store(offline, std::memory_order_relaxed);
    }

    // The class's two passes: register the object, and what it refers to, with the save;
    // write the object's record. A class whose records come later answers E_NOTIMPL.
    virtual HRESULT prepareToSave(QESaveState& state);
    virtual HRESULT saveObject(QESaveState& state, QERecordArchiveBase& archive);

protected:
    IQEPersistImpl() noexcept = default;
    ~IQEPersistImpl() = default;

private:
    std::atomic<bool> isOffline{false};
};

#endif
