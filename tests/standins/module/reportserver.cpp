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
        ZX_STANDIN_ENTER(u"put_OrbitaneSession");
        keep(u"OrbitaneSession", CComVariant(pSession));
        return scripted;
    }
    HRESULT STDMETHODCALLTYPE get_OrbitaneSession(IUnknown** ppSession) override {
        if (!ppSession)
            return E_POINTER;
        ZX_STANDIN_ENTER(u"get_OrbitaneSession");
        *ppSession = object(u"OrbitaneSession");
        return scripted;
    }
    HRESULT STDMETHODCALLTYPE put_OrbitaneToken(BSTR token) override {
        ZX_STANDIN_ENTER(u"put_OrbitaneToken");
        keep(u"OrbitaneToken", CComVariant(token ? token : u""));
        return scripted;
    }
    HRESULT STDMETHODCALLTYPE get_OrbitaneToken(BSTR* pToken) override {
        if (!pToken)
            return E_POINTER;
        ZX_STANDIN_ENTER(u"get_OrbitaneToken");
        *pToken = text(u"OrbitaneToken");
        return scripted;
    }
    HRESULT STDMETHODCALLTYPE put_ClientMode(VARIANT_BOOL clientMode) override {
        ZX_STANDIN_ENTER(u"put_ClientMode");
        keep(u"ClientMode", CComVariant(clientMode != VARIANT_FALSE));
        return scripted;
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
        ZX_STANDIN_ENTER(u"put_OrbitaneLogonInfo");
        return scripted;
    }
    HRESULT STDMETHODCALLTYPE put_MetaDataSession(IUnknown* pMetaDataSession) override {
        ZX_STANDIN_ENTER(u"put_MetaDataSession");
        keep(u"MetaDataSession", CComVariant(pMetaDataSession));
        return scripted;
    }
    HRESULT STDMETHODCALLTYPE get_MetaDataSession(IUnknown** ppMetaDataSession) override {
        if (!ppMetaDataSession)
            return E_POINTER;
        ZX_STANDIN_ENTER(u"get_MetaDataSession");
        *ppMetaDataSession = object(u"MetaDataSession");
        return scripted;
    }
};

class OrbitaneSession : public StandIn<IKZXOrbitaneSdkSession> {
public:
    ZX_STANDIN_NO_LATE_BINDING

    HRESULT STDMETHODCALLTYPE GetCurrentUserInfo(IKZXOrbitaneUserInfo** ppUserInfo) override {
        if (!ppUserInfo)
            return E_POINTER;
        ZX_STANDIN_ENTER(u"GetCurrentUserInfo");
        *ppUserInfo = nullptr;
        if (IUnknown* user = object(u"CurrentUser")) {
            user->QueryInterface(IID_IKZXOrbitaneUserInfo, reinterpret_cast<void**>(ppUserInfo));
            user->Release();
        }
        return scripted;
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
        if (!pUserName)
            return E_POINTER;
        ZX_STANDIN_ENTER(u"get_UserName");
        *pUserName = text(u"UserName");
        return scripted;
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
