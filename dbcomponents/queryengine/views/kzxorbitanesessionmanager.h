// CKZXOrbitaneSessionManager: the report-server session manager (coclass
// KZXOrbitaneSessionManager, aggregatable). A client gives it a logon token or a user's logon
// information and sets it on a session; the engine asks it for the report-server session.
#ifndef ZXQE_KZXORBITANESESSIONMANAGER_H
#define ZXQE_KZXORBITANESESSIONMANAGER_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/idispatchimpl.h"
#include "atl/isupporterrorinfoimpl.h"
#include "ikzxorbitanesessionmanager.h"
#include "qeclassregistration.h"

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
};

#endif
