// CKZXOrbitaneSessionManager: the report-server session manager (coclass
// KZXOrbitaneSessionManager, aggregatable). A client gives it a logon token or a user's logon
// information and sets it on a session; the engine asks it, lazily, for the report-server
// session, a logon token and the metadata session through which views are read. It logs on only
// when a session is first asked for and keeps what it obtained; a failed logon keeps nothing,
// so the next call tries again.
//
// Its critical section guards the held objects and the texts, and is held across the lazy logon
// and the making of the metadata session, so two threads asking at once log on once. No method
// raises engine errors: failures are returned as HRESULTs.
#ifndef ZXQE_KZXORBITANESESSIONMANAGER_H
#define ZXQE_KZXORBITANESESSIONMANAGER_H

#include "atl/comcoclass.h"
#include "atl/comcriticalsection.h"
#include "atl/comptr.h"
#include "atl/comobjectrootex.h"
#include "atl/idispatchimpl.h"
#include "atl/isupporterrorinfoimpl.h"
#include "ikzxorbitanesessionmanager.h"
#include "qeclassregistration.h"
#include "secretbstr.h"

#include "nqlib/swcharstring.h"

class CKZXOrbitaneSessionManager
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CKZXOrbitaneSessionManager, &CLSID_KZXOrbitaneSessionManager>,
      public ISupportErrorInfoImpl<&IID_IKZXOrbitaneSessionManager>,
      public IDispatchImpl<IKZXOrbitaneSessionManager, &IID_IKZXOrbitaneSessionManager,
                           &LIBID_ZXQUERYENGINE, ZXQE_TYPELIB_MAJOR, ZXQE_TYPELIB_MINOR> {
public:
    DECLARE_AGGREGATABLE(CKZXOrbitaneSessionManager)
    DECLARE_QE_REGISTRY(u"KZXOrbitaneSessionManager")

    BEGIN_COM_MAP(CKZXOrbitaneSessionManager)
    COM_INTERFACE_ENTRY(IKZXOrbitaneSessionManager)
    COM_INTERFACE_ENTRY2(IDispatch, IKZXOrbitaneSessionManager)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    HRESULT STDMETHODCALLTYPE put_OrbitaneSession(IUnknown* pSession) override;
    HRESULT STDMETHODCALLTYPE get_OrbitaneSession(IUnknown** ppSession) override;
    HRESULT STDMETHODCALLTYPE put_OrbitaneToken(BSTR token) override;
    HRESULT STDMETHODCALLTYPE get_OrbitaneToken(BSTR* pToken) override;
    HRESULT STDMETHODCALLTYPE put_ClientMode(VARIANT_BOOL clientMode) override;
    HRESULT STDMETHODCALLTYPE get_State(VARIANT_BOOL* pConnected) override;
    HRESULT STDMETHODCALLTYPE put_OrbitaneLogonInfo(BSTR UserName, BSTR Password, BSTR HNSName,
                                                    BSTR authenticationType) override;
    HRESULT STDMETHODCALLTYPE put_MetaDataSession(IUnknown* pMetaDataSession) override;
    HRESULT STDMETHODCALLTYPE get_MetaDataSession(IUnknown** ppMetaDataSession) override;

    CKZXOrbitaneSessionManager();
    ~CKZXOrbitaneSessionManager();

    // The report server's interactive logon (its logon dialog); only in client mode (E_FAIL
    // otherwise). S_FALSE when the user cancelled it; S_OK without a session when the object
    // cannot be made.
    HRESULT logonClientMode(IUnknown** ppSession);

private:
    // The authentication type to log on with: "secOrbitane" when none was given.
    NQLib500::SWCharString authenticationType() const;

    bool clientMode = false;
    CComAutoCriticalSection lock;
    CComPtr<IUnknown> session;
    CComPtr<IUnknown> metaDataSession;
    NQLib500::SWCharString token;
    NQLib500::SWCharString userName;
    SecretBstr password;
    NQLib500::SWCharString serverName;
    NQLib500::SWCharString authentication;
};

#endif
