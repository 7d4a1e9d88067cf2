// _IQEConnectionEvents: what a connection tells the sinks advised on it about its logon and
// logoff. An outgoing vtable interface.
#ifndef ZXQE_IQECONNECTIONEVENTS_H
#define ZXQE_IQECONNECTIONEVENTS_H

#include "iqeconnection.h"

struct _IQEConnectionEvents : IUnknown {
    // The sink's answer in pUseDefault is not used.
    virtual HRESULT STDMETHODCALLTYPE WillConnect(IQEConnection* pConnection,
                                                  VARIANT_BOOL* pUseDefault) = 0;
    virtual HRESULT STDMETHODCALLTYPE ConnectComplete(IQEConnection* pConnection,
                                                      QEEventStatusEnum status) = 0;
    virtual HRESULT STDMETHODCALLTYPE WillDisconnect(IQEConnection* pConnection) = 0;
    virtual HRESULT STDMETHODCALLTYPE Disconnected(IQEConnection* pConnection,
                                                   QEEventStatusEnum status) = 0;

protected:
    ~_IQEConnectionEvents() = default;
};

#endif
