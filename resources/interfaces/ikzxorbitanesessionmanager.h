// IKZXOrbitaneSessionManager: the report-server session manager's dual interface. A client
// gives it a logon token or a user's logon information; the engine asks it for the report-server
// session, a token and the metadata session.
#ifndef ZXQE_IKZXORBITANESESSIONMANAGER_H
#define ZXQE_IKZXORBITANESESSIONMANAGER_H

#include "qeguids.h"
#include "win/oaidl.h"

struct IKZXOrbitaneSessionManager : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE put_OrbitaneSession(IUnknown* pSession) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_OrbitaneSession(IUnknown** ppSession) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_OrbitaneToken(BSTR token) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_OrbitaneToken(BSTR* pToken) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ClientMode(VARIANT_BOOL clientMode) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_State(VARIANT_BOOL* pConnected) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_OrbitaneLogonInfo(BSTR UserName, BSTR Password,
                                                            BSTR HNSName,
                                                            BSTR authenticationType) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_MetaDataSession(IUnknown* pMetaDataSession) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_MetaDataSession(IUnknown** ppMetaDataSession) = 0;

protected:
    ~IKZXOrbitaneSessionManager() = default;
};

#endif
