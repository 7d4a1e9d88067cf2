// The report server's client objects that the report-server session manager drives: the server's
// own session manager (logon by token, plain logon, logon options and logon with them), the logon
// options, the interactive logon object (the server's logon dialog), the logon token manager of a
// session and the MetaDataService object that makes metadata sessions. Each is created by its
// class id; the sessions they hand out answer IKZXOrbitaneSdkSession.
#ifndef ZXQE_IKZXORBITANESERVER_H
#define ZXQE_IKZXORBITANESERVER_H

#include "qeguids.h"
#include "win/oaidl.h"

// The options of a logon: the one setting used here is the client identifier that the report
// server expects of this kind of client.
struct IKZXOrbitaneLogonOptions : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE put_ClientIdentifier(BSTR identifier) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ClientIdentifier(BSTR* pIdentifier) = 0;

protected:
    ~IKZXOrbitaneLogonOptions() = default;
};

struct IKZXOrbitaneServerSessionMgr : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE LogonWithToken(BSTR token, IUnknown** ppSession) = 0;
    virtual HRESULT STDMETHODCALLTYPE Logon(BSTR userName, BSTR password, BSTR serverName,
                                            BSTR authentication, IUnknown** ppSession) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateLogonOptions(IKZXOrbitaneLogonOptions** ppOptions) = 0;
    virtual HRESULT STDMETHODCALLTYPE LogonWithOptions(BSTR userName, BSTR password,
                                                       BSTR serverName, BSTR authentication,
                                                       IKZXOrbitaneLogonOptions* pOptions,
                                                       IUnknown** ppSession) = 0;

protected:
    ~IKZXOrbitaneServerSessionMgr() = default;
};

// Run answers a result code: 1 logged on, 2 cancelled by the user.
struct IKZXOrbitaneInteractiveLogon : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE put_ServerName(BSTR serverName) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_UserName(BSTR userName) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Authentication(BSTR authentication) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ClientIdentifier(BSTR identifier) = 0;
    virtual HRESULT STDMETHODCALLTYPE Run(LONG_PTR parentWindow, LONG* pResult) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Session(IUnknown** ppSession) = 0;

protected:
    ~IKZXOrbitaneInteractiveLogon() = default;
};

inline constexpr LONG kOrbitaneLogonCancelled = 2;

struct IKZXOrbitaneLogonTokenMgr : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_DefaultToken(BSTR* pToken) = 0;

protected:
    ~IKZXOrbitaneLogonTokenMgr() = default;
};

struct IKZXMetaDataService : IDispatch {
    // A metadata session for the report-server session (its SDK interface; may be null).
    virtual HRESULT STDMETHODCALLTYPE GetMetaDataSession(IKZXOrbitaneSdkSession* pSession,
                                                         IUnknown** ppMetaDataSession) = 0;

protected:
    ~IKZXMetaDataService() = default;
};

#endif
