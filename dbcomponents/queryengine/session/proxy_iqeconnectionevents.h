// CProxy_IQEConnectionEvents<T>: the connection point of a connection's outgoing
// _IQEConnectionEvents and the firing of each of its events. Each answers the result of the
// last sink called.
#ifndef ZXQE_SESSION_PROXY_IQECONNECTIONEVENTS_H
#define ZXQE_SESSION_PROXY_IQECONNECTIONEVENTS_H

#include "atl/connectionpoint.h"
#include "iqeconnectionevents.h"

template <class T>
class CProxy_IQEConnectionEvents : public IConnectionPointImpl<T, _IQEConnectionEvents> {
public:
    HRESULT Fire_WillConnect(IQEConnection* connection, VARIANT_BOOL* useDefault) {
        return this->fireToSinks(
            [&](_IQEConnectionEvents* sink) { return sink->WillConnect(connection, useDefault); });
    }
    HRESULT Fire_ConnectComplete(IQEConnection* connection, QEEventStatusEnum status) {
        return this->fireToSinks(
            [&](_IQEConnectionEvents* sink) { return sink->ConnectComplete(connection, status); });
    }
    HRESULT Fire_WillDisconnect(IQEConnection* connection) {
        return this->fireToSinks(
            [&](_IQEConnectionEvents* sink) { return sink->WillDisconnect(connection); });
    }
    HRESULT Fire_Disconnected(IQEConnection* connection, QEEventStatusEnum status) {
        return this->fireToSinks(
            [&](_IQEConnectionEvents* sink) { return sink->Disconnected(connection, status); });
    }
};

#endif
