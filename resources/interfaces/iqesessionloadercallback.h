// IQESessionLoaderCallback: the host's callback that a session keeps. A semantic-view
// connection whose view cannot be loaded calls it and, when the call succeeds, tries once more.
// A plain interface.
#ifndef ZXQE_IQESESSIONLOADERCALLBACK_H
#define ZXQE_IQESESSIONLOADERCALLBACK_H

#include "qeguids.h"
#include "win/unknwn.h"

struct IQESessionLoaderCallback : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE foundOVConnection(IQEConnection* connection) = 0;

protected:
    ~IQESessionLoaderCallback() = default;
};

#endif
