// The report server's stand-ins: the session manager, its report-server session (with or
// without the SDK interface) and the current user.
#include "standinbase.h"

#include "ikzxorbitanesdksession.h"
#include "ikzxorbitanesessionmanager.h"
#include "ikzxorbitaneuserinfo.h"

namespace zxstandin {

namespace {

class SessionManager : public StandIn<IKZXOrbitaneSessionManager> {
public:
    ZX_STANDIN_NO_LATE_BINDING

    HRESULT STDMETHODCALLTYPE put_OrbitaneSession(IUnknown* pSession) override {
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
    HRESULT STDMETHODCALLTYPE get_State(VARIANT_BOOL* pConnected) override {
        if (!pConnected)
            return E_POINTER;
        ZX_STANDIN_ENTER(u"get_State");
        CComVariant state;
        *pConnected = value(u"State", state) && state.vt == VT_BOOL ? state.boolVal : VARIANT_FALSE;
        return scripted;
    }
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

class OrbitaneSession : public StandIn<IKZXOrbitaneSdkSession> {
public:
    ZX_STANDIN_NO_LATE_BINDING

    HRESULT STDMETHODCALLTYPE GetCurrentUserInfo(IKZXOrbitaneUserInfo** ppUserInfo) override {
        return giveObject(u"GetCurrentUserInfo", u"CurrentUser", ppUserInfo);
    }
};

// Only the stand-in's own control: no SDK interface to be found.
class PlainOrbitaneSession : public StandIn<> {};

class UserInfo : public StandIn<IKZXOrbitaneUserInfo> {
public:
    ZX_STANDIN_NO_LATE_BINDING

    HRESULT STDMETHODCALLTYPE GetStoredValue(BSTR name, BSTR* pValue) override {
        if (!pValue)
            return E_POINTER;
        ZX_STANDIN_ENTER(u"GetStoredValue");
        CComVariant stored;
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
    return static_cast<IZxStandIn*>(new PlainOrbitaneSession);
}

IUnknown* CreateUserInfo() {
    return static_cast<IZxStandIn*>(new UserInfo);
}

} // namespace zxstandin
