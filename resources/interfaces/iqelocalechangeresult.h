// IQELocaleChangeResult: what the drivers of a session's connections answered when the session's
// product or preferred view locale changed: whether each connection's data should be fetched
// again.
#ifndef ZXQE_IQELOCALECHANGERESULT_H
#define ZXQE_IQELOCALECHANGERESULT_H

#include "iqeconnection.h"

struct IQELocaleChangeResult : IQEBase {
    // The driver's answer for the connection (VARIANT_TRUE as -1); 0 for a connection that gave
    // none.
    virtual HRESULT STDMETHODCALLTYPE needRefresh(IQEConnection* pConnection,
                                                  LONG* pNeedRefresh) = 0;

protected:
    ~IQELocaleChangeResult() = default;
};

#endif
