// The module's class objects: one factory per stand-in class. A creation is logged as
// "Kind.Create", and a failure scripted for that name in the module's script fails it.
#include "standinbase.h"

#include "ikzxorbitaneserver.h"

namespace {

using Creator = IUnknown* (*)();

// Joins a kind name to the function that makes such an object. It has no changing state, so one
// static instance can serve any number of requests.
class Factory final : public IClassFactory {
public:
    // The name is kept as a pointer and not copied, so it must outlive the factory; the string
    // literals in the table do.
    Factory(const char16_t* kind, Creator create) : kind_(kind), create_(create) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        // A class object is only ever IUnknown or IClassFactory here. The interfaces of the
        // created object are asked for in CreateInstance instead.
        if (riid != IID_IUnknown && riid != IID_IClassFactory) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = static_cast<IClassFactory*>(this);
        // No AddRef is needed before this return, since the reference count is a constant.
        return S_OK;
    }
    // The factories live as long as the module.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    // The fixed counts mean that a surplus Release cannot destroy a factory, which lives inside a
    // static table and must never be deleted.
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        // Aggregation is refused before anything is logged or scripted, so such an attempt leaves
        // no trace in the log.
        if (outer)
            return CLASS_E_NOAGGREGATION;
        // The control object is left out because it is the means of reading and resetting the
        // script: creating it would otherwise add a line to the very log it is used to read, and a
        // scripted failure could lock the caller out.
        if (std::u16string_view(kind_) != u"Module") {
            // The same text is both the log line and the script's key, so for the kind "UserInfo"
            // the line is "UserInfo.Create" and a failure is scripted under that name. Logging
            // comes first, so a creation that is made to fail is still in the log.
            const std::u16string line = std::u16string(kind_) + u".Create";
            zxstandin::moduleScript().log(line);
            const HRESULT scripted = zxstandin::moduleScript().enter(line.c_str());
            if (FAILED(scripted))
                return scripted;
        }
        IUnknown* made = create_();
        // The creators return an object without a reference for the caller. This temporary one
        // keeps it alive during QueryInterface; the Release below then leaves just the reference
        // QueryInterface gave out, or, if the interface was refused, lets the object go.
        made->AddRef();
        const HRESULT hr = made->QueryInterface(riid, ppv);
        made->Release();
        return hr;
    }
    // Nothing has to be counted, as the factories exist for as long as the module does.
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

    const char16_t* kind() const { return kind_; }

private:
    const char16_t* kind_;
    Creator create_;
};

// The class identifier is held by address and compared by value, so it must refer to a constant
// that lives as long as the table.
struct Entry {
    const CLSID* clsid;
    Factory factory;
};

// A class can be created through COM only if it has an entry here. The kind name, not the CLSID's
// name, is what scripts must use: CLSID_KZXOrbitaneServerSessionMgr is scripted as
// "ServerSessionMgr.Create". The lambdas capture nothing, so they convert to plain function
// pointers; they also let the two session entries share one creator with a different argument.
Entry kEntries[] = {
    {&CLSID_ZxStandInSessionManager, {u"SessionManager", [] { return zxstandin::CreateSessionManager(); }}},
    {&CLSID_ZxStandInOrbitaneSession,
     {u"OrbitaneSession", [] { return zxstandin::CreateOrbitaneSession(true); }}},
    {&CLSID_ZxStandInPlainOrbitaneSession,
     {u"PlainOrbitaneSession", [] { return zxstandin::CreateOrbitaneSession(false); }}},
    {&CLSID_ZxStandInUserInfo, {u"UserInfo", [] { return zxstandin::CreateUserInfo(); }}},
    {&CLSID_KZXConnectionInfo,
     {u"KZXConnectionInfo", [] { return zxstandin::CreateConnectionInfo(); }}},
    {&CLSID_DataDefPropertyBag,
     {u"DataDefPropertyBag", [] { return zxstandin::CreatePropertyBag(); }}},
    {&CLSID_ZxStandInQueryDefinition,
     {u"QueryDefinition", [] { return zxstandin::CreateQueryDefinition(); }}},
    {&CLSID_KZXQueryDefinitionSerializer,
     {u"KZXQueryDefinitionSerializer",
      [] { return zxstandin::CreateQueryDefinitionSerializer(); }}},
    {&CLSID_ZxStandInModule, {u"Module", [] { return zxstandin::CreateModuleControl(); }}},
    {&CLSID_KZXOrbitaneServerSessionMgr,
     {u"ServerSessionMgr", [] { return zxstandin::CreateServerSessionMgr(); }}},
    {&CLSID_KZXOrbitaneInteractiveLogon,
     {u"InteractiveLogon", [] { return zxstandin::CreateInteractiveLogon(); }}},
    {&CLSID_KZXMetaDataService,
     {u"MetaDataService", [] { return zxstandin::CreateMetaDataService(); }}},
    {&CLSID_ZxStandInMetaDataSession,
     {u"MetaDataSession", [] { return zxstandin::CreateMetaDataSession(); }}},
    {&CLSID_ZxStandInOmnivarView, {u"OmnivarView", [] { return zxstandin::CreateOmnivarView(); }}},
    {&CLSID_ZxStandInLogonTokenMgr,
     {u"LogonTokenMgr", [] { return zxstandin::CreateLogonTokenMgr(); }}},
    {&CLSID_KZXTable, {u"KZXTable", [] { return zxstandin::CreateDataDefTable(); }}},
    {&CLSID_KZXProcedure, {u"KZXProcedure", [] { return zxstandin::CreateDataDefProcedure(); }}},
    {&CLSID_KZXCommandTable,
     {u"KZXCommandTable", [] { return zxstandin::CreateDataDefCommandTable(); }}},
    {&CLSID_KZXField, {u"KZXField", [] { return zxstandin::CreateDataDefField(); }}},
    {&CLSID_KZXParameterField,
     {u"KZXParameterField", [] { return zxstandin::CreateDataDefParameterField(); }}},
    {&CLSID_KZXDiscreteValue,
     {u"KZXDiscreteValue", [] { return zxstandin::CreateDiscreteValue(); }}},
    {&CLSID_DataDefFields, {u"DataDefFields", [] { return zxstandin::CreateDataDefFields(); }}},
    {&CLSID_ZxStandInDataDefDatabaseField,
     {u"DataDefDatabaseField", [] { return zxstandin::CreateDataDefDatabaseField(); }}},
    {&CLSID_ZxStandInDataDefMultiTableField,
     {u"DataDefMultiTableField", [] { return zxstandin::CreateDataDefMultiTableField(); }}},
    {&CLSID_ZxStandInDataDefTableList,
     {u"DataDefTableList", [] { return zxstandin::CreateDataDefTableList(); }}},
    {&CLSID_DataDefTableJoins,
     {u"DataDefTableJoins", [] { return zxstandin::CreateDataDefTableJoins(); }}},
    {&CLSID_DataDefTableJoin,
     {u"DataDefTableJoin", [] { return zxstandin::CreateDataDefTableJoin(); }}},
    {&CLSID_DataDefJoinLinks,
     {u"DataDefJoinLinks", [] { return zxstandin::CreateDataDefJoinLinks(); }}},
    {&CLSID_DataDefJoinLink,
     {u"DataDefJoinLink", [] { return zxstandin::CreateDataDefJoinLink(); }}},
    {&CLSID_DataDefStringList,
     {u"DataDefStringList", [] { return zxstandin::CreateDataDefStringList(); }}},
    {&CLSID_DataDefTableMap,
     {u"DataDefTableMap", [] { return zxstandin::CreateDataDefTableMap(); }}},
    {&CLSID_ZxStandInDataDefFilter,
     {u"DataDefFilter", [] { return zxstandin::CreateDataDefFilter(); }}},
};

} // namespace

// The entry point COM calls to get a class object. The out pointer is cleared first, so it is null
// on each later failure.
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    Factory* factory = nullptr;
    // The whole table is searched without stopping, so if a CLSID were entered twice the later
    // entry would be used.
    for (Entry& entry : kEntries)
        if (*entry.clsid == rclsid)
            factory = &entry.factory;
    if (!factory)
        return CLASS_E_CLASSNOTAVAILABLE;
    // An interface other than IUnknown or IClassFactory is refused here with E_NOINTERFACE, even
    // for a known class.
    return factory->QueryInterface(riid, ppv);
}
