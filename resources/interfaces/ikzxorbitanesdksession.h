// IKZXOrbitaneSdkSession: the report server's SDK session interface, which the report-server
// session that the session manager hands out answers. The engine asks it for the user that is
// logged on, its logon token manager, its user id and its logon token.
#ifndef ZXQE_IKZXORBITANESDKSESSION_H
#define ZXQE_IKZXORBITANESDKSESSION_H

#include "qeguids.h"
#include "win/oaidl.h"

struct IKZXOrbitaneSdkSession : IDispatch {
    // The information object of the current user; S_FALSE or null when there is none.
    virtual HRESULT STDMETHODCALLTYPE GetCurrentUserInfo(IKZXOrbitaneUserInfo** ppUserInfo) = 0;
    // Null when the session has none.
    virtual HRESULT STDMETHODCALLTYPE get_LogonTokenMgr(IKZXOrbitaneLogonTokenMgr** ppTokenMgr) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_UserID(LONG* pUserID) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_LogonToken(BSTR* pToken) = 0;

protected:
    ~IKZXOrbitaneSdkSession() = default;
};

#endif
