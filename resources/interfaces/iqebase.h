// IQEBase: the dual interface every engine object's interface derives from; it names the
// session the object belongs to.
#ifndef ZXQE_IQEBASE_H
#define ZXQE_IQEBASE_H

#include "qeguids.h"
#include "win/oaidl.h"

struct IQEBase : IDispatch {
    // The owning session, with one added reference.
    virtual HRESULT STDMETHODCALLTYPE get_Session(IQESession** ppSession) = 0;

protected:
    ~IQEBase() = default;
};

#endif
