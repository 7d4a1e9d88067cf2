// The report server's stand-ins: the session manager, its report-server session (with or
// without the SDK interface) and the current user; the server's own session manager, its logon
// options, the interactive logon, the logon token manager and the MetaDataService object.
//   server session mgr  the logons give value "Session" (object); CreateLogonOptions a new
//                       options object; logged with user, "*" for a password given, server,
//                       authentication (and the options' client identifier)
//   interactive logon   its putters logged with their values; Run answers value "RunResult"
//                       (default 1); get_Session gives "Session"
//   logon token mgr     get_DefaultToken gives "DefaultToken"
//   metadata service    GetMetaDataSession gives "MetaDataSession", or a new metadata session
//                       (repository.cpp) when unset
#include "standinbase.h"

#include "ikzxorbitanesdksession.h"
#include "ikzxorbitaneserver.h"
#include "ikzxorbitanesessionmanager.h"
#include "ikzxorbitaneuserinfo.h"

namespace zxstandin {

namespace {

// A store for what the calling code puts in: sessions and token come back as they were put, and no
// connection is made.
class SessionManager : public StandIn<IKZXOrbitaneSessionManager> {
public:
    ZX_STANDIN_NO_LATE_BINDING
    SessionManager() : StandIn(u"SessionManager") {}

    HRESULT STDMETHODCALLTYPE put_OrbitaneSession(IUnknown* pSession) override {
        // The variant holds a reference, so the session stays alive until the value is replaced or
        // the manager goes. Null can be put to drop it.
        return keepValue(u"put_OrbitaneSession", u"OrbitaneSession", CComVariant(pSession));
    }
    HRESULT STDMETHODCALLTYPE get_OrbitaneSession(IUnknown** ppSession) override {
        return giveObject(u"get_OrbitaneSession", u"OrbitaneSession", ppSession);
    }
    HRESULT STDMETHODCALLTYPE put_OrbitaneToken(BSTR token) override {
        return keepValue(u"put_OrbitaneToken", u"OrbitaneToken", CComVariant(token ? token : u""));
    }
    HRESULT STDMETHODCALLTYPE get_OrbitaneToken(BSTR* pToken) override {
        return giveText(u"get_OrbitaneToken", u"OrbitaneToken", pToken);
    }
    HRESULT STDMETHODCALLTYPE put_ClientMode(VARIANT_BOOL clientMode) override {
        return keepValue(u"put_ClientMode", u"ClientMode", CComVariant(clientMode != VARIANT_FALSE));
    }
    // Reads the value "State", which no putter of this class sets. Putting a session therefore
    // does not make the manager connected; the value has to be set separately, and as VT_BOOL, or
    // the answer is VARIANT_FALSE.
    HRESULT STDMETHODCALLTYPE get_State(VARIANT_BOOL* pConnected) override {
        if (!pConnected)
            return E_POINTER;
        ZX_STANDIN_ENTER(u"get_State");
        CComVariant state;
        *pConnected = value(u"State", state) && state.vt == VT_BOOL ? state.boolVal : VARIANT_FALSE;
        return scripted;
    }
    // The four arguments are neither kept nor given to the script; only the call itself is
    // entered.
    HRESULT STDMETHODCALLTYPE put_OrbitaneLogonInfo(BSTR, BSTR, BSTR, BSTR) override {
        return script_.enter(u"put_OrbitaneLogonInfo");
    }
    HRESULT STDMETHODCALLTYPE put_MetaDataSession(IUnknown* pMetaDataSession) override {
        return keepValue(u"put_MetaDataSession", u"MetaDataSession", CComVariant(pMetaDataSession));
    }
    HRESULT STDMETHODCALLTYPE get_MetaDataSession(IUnknown** ppMetaDataSession) override {
        return giveObject(u"get_MetaDataSession", u"MetaDataSession", ppMetaDataSession);
    }
};

// The session with the SDK interface. The user and token manager it gives out are values to be set
// beforehand; the constructor makes neither.
class OrbitaneSession : public StandIn<IKZXOrbitaneSdkSession> {
public:
    ZX_STANDIN_NO_LATE_BINDING
    OrbitaneSession() : StandIn(u"OrbitaneSession") {}

    HRESULT STDMETHODCALLTYPE GetCurrentUserInfo(IKZXOrbitaneUserInfo** ppUserInfo) override {
        return giveObject(u"GetCurrentUserInfo", u"CurrentUser", ppUserInfo);
    }
    HRESULT STDMETHODCALLTYPE get_LogonTokenMgr(IKZXOrbitaneLogonTokenMgr** ppTokenMgr) override {
        return giveObject(u"get_LogonTokenMgr", u"LogonTokenMgr", ppTokenMgr);
    }
    // Only a VT_I4 value counts, so an id set as a string, or not set, is given as 0 with a
    // success code.
    HRESULT STDMETHODCALLTYPE get_UserID(LONG* pUserID) override {
        if (!pUserID)
            return E_POINTER;
        ZX_STANDIN_ENTER(u"get_UserID");
        CComVariant id;
        *pUserID = value(u"UserID", id) && id.vt == VT_I4 ? id.lVal : 0;
        return scripted;
    }
    HRESULT STDMETHODCALLTYPE get_LogonToken(BSTR* pToken) override {
        return giveText(u"get_LogonToken", u"LogonToken", pToken);
    }
};

// Only the stand-in's own control: no SDK interface to be found.
class PlainObject : public StandIn<> {
public:
    explicit PlainObject(const char16_t* kind) : StandIn(kind) {}
};

// Takes the length from the BSTR itself, so characters after an embedded zero are kept, and null
// becomes an empty string.
std::u16string textOf(BSTR text) {
    return text ? std::u16string(text, SysStringLen(text)) : std::u16string();
}

// What a logon call shows in the log: the password only as whether one was given.
std::u16string logonDetail(BSTR user, BSTR password, BSTR server, BSTR authentication) {
    // The commas are always written, so the position of each part is fixed: user "ann" with a
    // password, server "srv" and authentication "x" gives "ann,*,srv,x", and without a password
    // "ann,,srv,x". An empty password and a null one look the same, as SysStringLen is 0 for both.
    return textOf(user) + u"," + (SysStringLen(password) ? u"*" : u"") + u"," + textOf(server) +
           u"," + textOf(authentication);
}

class LogonOptions : public StandIn<IKZXOrbitaneLogonOptions> {
public:
    ZX_STANDIN_NO_LATE_BINDING
    LogonOptions() : StandIn(u"LogonOptions") {}

    HRESULT STDMETHODCALLTYPE put_ClientIdentifier(BSTR identifier) override {
        // The identifier is passed along as the call's detail, which the plain keepValue calls
        // elsewhere do not do; hence the separate enter and keep.
        ZX_STANDIN_ENTER(u"put_ClientIdentifier", textOf(identifier));
        keep(u"ClientIdentifier", CComVariant(textOf(identifier).c_str()));
        return scripted;
    }
    HRESULT STDMETHODCALLTYPE get_ClientIdentifier(BSTR* pIdentifier) override {
        return giveText(u"get_ClientIdentifier", u"ClientIdentifier", pIdentifier);
    }
};

// All three ways to log on give the same value, "Session". The credentials do not influence which
// session is returned; they only appear in the call's detail.
class ServerSessionMgr : public StandIn<IKZXOrbitaneServerSessionMgr> {
public:
    ZX_STANDIN_NO_LATE_BINDING
    ServerSessionMgr() : StandIn(u"ServerSessionMgr") {}

    // The token is passed as the detail in full, unlike a password, so that it can be compared in
    // the log.
    HRESULT STDMETHODCALLTYPE LogonWithToken(BSTR token, IUnknown** ppSession) override {
        return giveObject(u"LogonWithToken", u"Session", ppSession, textOf(token));
    }
    HRESULT STDMETHODCALLTYPE Logon(BSTR userName, BSTR password, BSTR serverName,
                                    BSTR authentication, IUnknown** ppSession) override {
        return giveObject(u"Logon", u"Session", ppSession,
                          logonDetail(userName, password, serverName, authentication));
    }
    // Each call makes a separate options object, so an identifier put on one does not show on
    // another. The object starts without a reference for the caller, so one is added before it is
    // handed out.
    HRESULT STDMETHODCALLTYPE CreateLogonOptions(IKZXOrbitaneLogonOptions** ppOptions) override {
        if (!ppOptions)
            return E_POINTER;
        ZX_STANDIN_ENTER(u"CreateLogonOptions");
        *ppOptions = new LogonOptions;
        (*ppOptions)->AddRef();
        return scripted;
    }
    HRESULT STDMETHODCALLTYPE LogonWithOptions(BSTR userName, BSTR password, BSTR serverName,
                                               BSTR authentication,
                                               IKZXOrbitaneLogonOptions* pOptions,
                                               IUnknown** ppSession) override {
        // Starts as null so that missing options end up as an empty identifier, and so that
        // freeing it below is harmless when nothing was read.
        BSTR identifier = nullptr;
        // The identifier is read through the public getter, so this read is itself a call of
        // get_ClientIdentifier on the options object. Its result is not checked and does not stop
        // the logon.
        if (pOptions)
            pOptions->get_ClientIdentifier(&identifier);
        // Adds a fifth part to the usual detail: "ann,*,srv,x,app" with the identifier "app", and
        // "ann,*,srv,x," with a closing comma when there is none. That separates it from a plain
        // Logon's detail.
        const std::u16string detail = logonDetail(userName, password, serverName, authentication) +
                                      u"," + textOf(identifier);
        // The getter's string belongs to this method. It can be freed now because the detail
        // already holds its own copy of the text.
        SysFreeString(identifier);
        return giveObject(u"LogonWithOptions", u"Session", ppSession, detail);
    }
};

// Shows no window. What was put is only recorded, and both the outcome of Run and the session are
// values set in advance, independent of each other.
class InteractiveLogon : public StandIn<IKZXOrbitaneInteractiveLogon> {
public:
    ZX_STANDIN_NO_LATE_BINDING
    InteractiveLogon() : StandIn(u"InteractiveLogon") {}

    HRESULT STDMETHODCALLTYPE put_ServerName(BSTR serverName) override {
        return putText(u"put_ServerName", u"ServerName", serverName);
    }
    HRESULT STDMETHODCALLTYPE put_UserName(BSTR userName) override {
        return putText(u"put_UserName", u"UserName", userName);
    }
    HRESULT STDMETHODCALLTYPE put_Authentication(BSTR authentication) override {
        return putText(u"put_Authentication", u"Authentication", authentication);
    }
    HRESULT STDMETHODCALLTYPE put_ClientIdentifier(BSTR identifier) override {
        return putText(u"put_ClientIdentifier", u"ClientIdentifier", identifier);
    }
    // The handle is reduced to "window" or nothing, because its number would differ from run to
    // run. The default of 1 applies when "RunResult" is unset or not VT_I4; a value of 0 set as
    // VT_I4 is given as 0.
    HRESULT STDMETHODCALLTYPE Run(LONG_PTR parentWindow, LONG* pResult) override {
        if (!pResult)
            return E_POINTER;
        ZX_STANDIN_ENTER(u"Run", parentWindow ? u"window" : u"");
        CComVariant result;
        *pResult = value(u"RunResult", result) && result.vt == VT_I4 ? result.lVal : 1;
        return scripted;
    }
    // Does not check that Run was called or what it answered.
    HRESULT STDMETHODCALLTYPE get_Session(IUnknown** ppSession) override {
        return giveObject(u"get_Session", u"Session", ppSession);
    }

private:
    // Shared by the four putters: the text becomes both the call's detail and the stored value,
    // with null taken as empty in both.
    HRESULT putText(const char16_t* member, const char16_t* name, BSTR text) {
        ZX_STANDIN_ENTER(member, textOf(text));
        keep(name, CComVariant(textOf(text).c_str()));
        return scripted;
    }
};

class LogonTokenMgr : public StandIn<IKZXOrbitaneLogonTokenMgr> {
public:
    ZX_STANDIN_NO_LATE_BINDING
    LogonTokenMgr() : StandIn(u"LogonTokenMgr") {}

    HRESULT STDMETHODCALLTYPE get_DefaultToken(BSTR* pToken) override {
        return giveText(u"get_DefaultToken", u"DefaultToken", pToken);
    }
};

class MetaDataService : public StandIn<IKZXMetaDataService> {
public:
    ZX_STANDIN_NO_LATE_BINDING
    MetaDataService() : StandIn(u"MetaDataService") {}

    // The session argument is noted only as present or absent and does not affect the result. Null
    // is accepted.
    HRESULT STDMETHODCALLTYPE GetMetaDataSession(IKZXOrbitaneSdkSession* pSession,
                                                 IUnknown** ppMetaDataSession) override {
        if (!ppMetaDataSession)
            return E_POINTER;
        ZX_STANDIN_ENTER(u"GetMetaDataSession", pSession ? u"session" : u"");
        *ppMetaDataSession = object(u"MetaDataSession");
        // The fallback session is not stored, so while "MetaDataSession" is unset each call
        // returns a different object. Only this branch adds a reference, since a newly created
        // object has none for the caller.
        if (!*ppMetaDataSession) {
            *ppMetaDataSession = CreateMetaDataSession();
            (*ppMetaDataSession)->AddRef();
        }
        return scripted;
    }
};

class UserInfo : public StandIn<IKZXOrbitaneUserInfo> {
public:
    ZX_STANDIN_NO_LATE_BINDING
    UserInfo() : StandIn(u"UserInfo") {}

    // Looks the name up among the object's own values, the same place get_UserName reads from, so
    // asking for "UserName" finds the same text. A null name is looked up as an empty one.
    HRESULT STDMETHODCALLTYPE GetStoredValue(BSTR name, BSTR* pValue) override {
        if (!pValue)
            return E_POINTER;
        ZX_STANDIN_ENTER(u"GetStoredValue");
        CComVariant stored;
        // A value that is missing and one that is not a string are both answered with
        // DISP_E_BADINDEX, and the out pointer is left as it was. On success the caller gets its
        // own copy to free.
        if (!value(name ? name : u"", stored) || stored.vt != VT_BSTR)
            return DISP_E_BADINDEX;
        *pValue = SysAllocStringLen(stored.bstrVal, SysStringLen(stored.bstrVal));
        return scripted;
    }
    HRESULT STDMETHODCALLTYPE get_UserName(BSTR* pUserName) override {
        return giveText(u"get_UserName", u"UserName", pUserName);
    }
};

} // namespace

IUnknown* CreateSessionManager() {
    return static_cast<IZxStandIn*>(new SessionManager);
}

IUnknown* CreateOrbitaneSession(bool withSdk) {
    if (withSdk)
        return static_cast<IZxStandIn*>(new OrbitaneSession);
    return static_cast<IZxStandIn*>(new PlainObject(u"PlainOrbitaneSession"));
}

IUnknown* CreatePlainObject(const char16_t* kind) {
    return static_cast<IZxStandIn*>(new PlainObject(kind));
}

IUnknown* CreateServerSessionMgr() {
    return static_cast<IZxStandIn*>(new ServerSessionMgr);
}

// Makes an options object on its own; ServerSessionMgr's CreateLogonOptions does not go through
// here but constructs one directly and adds the caller's reference.
IUnknown* CreateLogonOptions() {
    return static_cast<IZxStandIn*>(new LogonOptions);
}

IUnknown* CreateInteractiveLogon() {
    return static_cast<IZxStandIn*>(new InteractiveLogon);
}

IUnknown* CreateLogonTokenMgr() {
    return static_cast<IZxStandIn*>(new LogonTokenMgr);
}

IUnknown* CreateMetaDataService() {
    return static_cast<IZxStandIn*>(new MetaDataService);
}

IUnknown* CreateUserInfo() {
    return static_cast<IZxStandIn*>(new UserInfo);
}

} // namespace zxstandin
