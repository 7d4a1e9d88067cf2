// IQEPersist: how a persistable engine object takes part in a save and tells whether it was
// made from saved data. A save runs two passes over the objects: PrepareToSave registers each
// object (and what it refers to) with the save in progress, SaveObject writes its record. The
// cookie is the key of that save (0: none). A plain interface.
#ifndef ZXQE_IQEPERSIST_H
#define ZXQE_IQEPERSIST_H

#include "qeguids.h"
#include "win/unknwn.h"

struct IQEPersist : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE PrepareToSave(UINT saveStateCookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE SaveObject(UINT saveStateCookie) = 0;
    // True while the object holds what saved data gave it and has not been brought up to date
    // from its data source.
    virtual HRESULT STDMETHODCALLTYPE get_IsOffline(VARIANT_BOOL* pIsOffline) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsOffline(VARIANT_BOOL isOffline) = 0;

protected:
    ~IQEPersist() = default;
};

#endif
