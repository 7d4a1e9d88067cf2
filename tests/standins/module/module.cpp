// The module's class objects: one factory per stand-in class.
#include "standinbase.h"

namespace {

using Creator = IUnknown* (*)();

class Factory final : public IClassFactory {
public:
    explicit Factory(Creator create) : create_(create) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid != IID_IUnknown && riid != IID_IClassFactory) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    // The factories live as long as the module.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        IUnknown* made = create_();
        made->AddRef();
        const HRESULT hr = made->QueryInterface(riid, ppv);
        made->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    Creator create_;
};

Factory sessionManager([] { return zxstandin::CreateSessionManager(); });
Factory orbitaneSession([] { return zxstandin::CreateOrbitaneSession(true); });
Factory plainOrbitaneSession([] { return zxstandin::CreateOrbitaneSession(false); });
Factory userInfo([] { return zxstandin::CreateUserInfo(); });
Factory connectionInfo([] { return zxstandin::CreateConnectionInfo(); });
Factory propertyBag([] { return zxstandin::CreatePropertyBag(); });
Factory queryDefinition([] { return zxstandin::CreateQueryDefinition(); });
Factory queryDefinitionSerializer([] {
    return zxstandin::CreateQueryDefinitionSerializer();
});

} // namespace

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    Factory* factory = nullptr;
    if (rclsid == CLSID_ZxStandInSessionManager)
        factory = &sessionManager;
    else if (rclsid == CLSID_ZxStandInOrbitaneSession)
        factory = &orbitaneSession;
    else if (rclsid == CLSID_ZxStandInPlainOrbitaneSession)
        factory = &plainOrbitaneSession;
    else if (rclsid == CLSID_ZxStandInUserInfo)
        factory = &userInfo;
    else if (rclsid == CLSID_KZXConnectionInfo)
        factory = &connectionInfo;
    else if (rclsid == CLSID_DataDefPropertyBag)
        factory = &propertyBag;
    else if (rclsid == CLSID_ZxStandInQueryDefinition)
        factory = &queryDefinition;
    else if (rclsid == CLSID_KZXQueryDefinitionSerializer)
        factory = &queryDefinitionSerializer;
    if (!factory)
        return CLASS_E_CLASSNOTAVAILABLE;
    return factory->QueryInterface(riid, ppv);
}
