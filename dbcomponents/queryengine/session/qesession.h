// CQESession: the session, root object of the engine (coclass QESession, aggregatable) and the
// only engine object a client creates directly; every other engine object belongs to one. The
// first session of the process starts the process-wide state (logging, configuration, the
// driver layer) and the release of the last one stops it again.
#ifndef ZXQE_QESESSION_H
#define ZXQE_QESESSION_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/comptr.h"
#include "atl/isupporterrorinfoimpl.h"
#include "ikzxorbitanesessionmanager.h"
#include "iqeerrors.h"
#include "iqesession2.h"
#include "iqesessionloadercallback.h"
#include "nqlib/swcharstring.h"
#include "qebasewithdependenciesimpl.h"
#include "qeclassregistration.h"
#include "qepersistimpl.h"
#include "qesessionanchor.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class CQEConnection;
class CQEExplorer;
class CQEProperties;
class DbDll;
class QELoadState;
class QERecordArchiveBase;
class QESaveState;

// The callback of CQESession::enumConnections: called with each connection and the walk's
// context. S_FALSE (1) ends the walk with S_OK; a failure ends it only when the walk stops on
// errors.
using QEConnectionCallback = HRESULT (*)(CQEConnection* connection, void* context);

class CQESession : public CComObjectRootEx<CComMultiThreadModel>,
                   public CComCoClass<CQESession, &CLSID_QESession>,
                   public ISupportErrorInfoImpl<&IID_IQESession, &IID_IQESession2>,
                   public QEBaseWithDependenciesImpl<IQESession2>,
                   public IQEPersistImpl {
public:
    DECLARE_AGGREGATABLE(CQESession)
    DECLARE_QE_REGISTRY(u"QESession")

    BEGIN_COM_MAP(CQESession)
    COM_INTERFACE_ENTRY(IQESession2)
    COM_INTERFACE_ENTRY2(IQESession, IQESession2)
    COM_INTERFACE_ENTRY2(IQEBase, IQESession2)
    COM_INTERFACE_ENTRY2(IDispatch, IQESession2)
    COM_INTERFACE_ENTRY(IQEPersist)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // Counts the session in; the first session of the process runs globalInitialize.
    CQESession() noexcept;
    // Tells its dependents it goes, releases its properties, counts the session out (the last
    // one runs globalTerminate), then releases the loader callback, the session manager and the
    // kept error.
    ~CQESession() override;
    HRESULT FinalConstruct();

    // IQESession
    HRESULT STDMETHODCALLTYPE get_Errors(IQEErrors** ppErrors) override;
    HRESULT STDMETHODCALLTYPE NewDatabaseDllInstalled() override;
    HRESULT STDMETHODCALLTYPE Tidy() override;
    HRESULT STDMETHODCALLTYPE put_OrbitaneSessionManager(IUnknown* pSessionManager) override;
    HRESULT STDMETHODCALLTYPE CreateConnection(IQEConnection** ppConnection) override;
    HRESULT STDMETHODCALLTYPE CreateOmnivarConnection(BSTR repositoryObjectId,
                                                      IQEConnection** ppConnection) override;
    HRESULT STDMETHODCALLTYPE CreateConnections(IQEConnections** ppConnections) override;
    HRESULT STDMETHODCALLTYPE CreateProperty(IQEProperty** ppProperty) override;
    HRESULT STDMETHODCALLTYPE CreateRangeValue(IQERangeValue** ppRangeValue) override;
    HRESULT STDMETHODCALLTYPE CreateSummaryField(IQESummaryField** ppSummaryField) override;
    HRESULT STDMETHODCALLTYPE CreateQueryInfo(IQEQueryInfo** ppQueryInfo) override;
    HRESULT STDMETHODCALLTYPE CreateRangeInfoNode(IQERangeInfoNode** ppRangeInfoNode) override;
    HRESULT STDMETHODCALLTYPE CreateJoinNode(IQEJoinNode** ppJoinNode) override;
    HRESULT STDMETHODCALLTYPE CreateLinkNode(IQELinkNode** ppLinkNode) override;
    HRESULT STDMETHODCALLTYPE CreateLink(IQELink** ppLink) override;
    HRESULT STDMETHODCALLTYPE CreateSessionSaver(IQESessionSaver** ppSaver) override;
    HRESULT STDMETHODCALLTYPE CreateSessionLoader(IQESessionLoader** ppLoader) override;
    HRESULT STDMETHODCALLTYPE CreateParameterValue(IQEParameterValue** ppParameterValue) override;
    HRESULT STDMETHODCALLTYPE
    CreateParameterValues(IQEParameterValues** ppParameterValues) override;
    HRESULT STDMETHODCALLTYPE CreateParameters(IQEParameters** ppParameters) override;
    HRESULT STDMETHODCALLTYPE
    CreateClientBindingInfo(BYTE* pBuffer, LONG bufferSize, BSTR fieldName,
                            IQEClientBindingInfo** ppBindingInfo) override;
    HRESULT STDMETHODCALLTYPE CreateTopNInfo(IQETopNInfo** ppTopNInfo) override;
    HRESULT STDMETHODCALLTYPE LoadRowset(VARIANT rowsetData, QESaveFormatEnum format,
                                         IQERowset** ppRowset) override;
    HRESULT STDMETHODCALLTYPE get_Connections(IQEConnections** ppConnections) override;
    HRESULT STDMETHODCALLTYPE get_DatabaseExplorer(IQEExplorer** ppExplorer) override;
    HRESULT STDMETHODCALLTYPE FindMatchingConnection(IQEConnection* pConnection,
                                                     QEMatchConnectionOptionEnum matchOptions,
                                                     IQEConnection** ppMatchingConnection) override;
    HRESULT STDMETHODCALLTYPE get_Properties(IQEProperties** ppProperties) override;
    HRESULT STDMETHODCALLTYPE get_LanguageCode(BSTR* pLanguageCode) override;
    HRESULT STDMETHODCALLTYPE put_LanguageCode(BSTR languageCode) override;

    // IQESession2
    HRESULT STDMETHODCALLTYPE get_OrbitaneSessionManager(IUnknown** ppSessionManager) override;
    HRESULT STDMETHODCALLTYPE
    setSessionLoaderCallback(IQESessionLoaderCallback* pCallback) override;
    HRESULT STDMETHODCALLTYPE get_ProductLocale(ULONG* pLocale) override;
    HRESULT STDMETHODCALLTYPE get_PreferredViewLocale(ULONG* pLocale) override;
    HRESULT STDMETHODCALLTYPE set_ProductLocale(ULONG newLocale,
                                                IQELocaleChangeResult** ppResult) override;
    HRESULT STDMETHODCALLTYPE set_PreferredViewLocale(ULONG newLocale,
                                                      IQELocaleChangeResult** ppResult) override;
    HRESULT STDMETHODCALLTYPE set_ProcessLocale(ULONG newLocale) override;

    // The locales, each an LCID set from the creating thread's locale. Messages are loaded in
    // the language of the product locale.
    LCID getProductLocale() const noexcept { return productLocale; }
    LCID getPreferredViewLocale() const noexcept { return preferredViewLocale; }
    LCID getProcessLocale() const noexcept { return processLocale; }
    // The product locale's language as an RFC 1766 tag ("en-US").
    NQLib500::SWCharString getLanguageId() const;
    // Sets the locale of the code (0 product, 1 preferred view, 2 process) of the driver
    // instance of every connection of the session that has one, in list order.
    void setDriverLocales(uint32_t code, LCID locale);

    // The error collection of the most recent error raised with this session as owner, with a
    // reference for the caller; null before the first. The slot is read and replaced under a
    // lock of its own: threads raising on one session at once never release one collection
    // twice, and a reader never takes a collection that another thread is releasing.
    CComPtr<IQEErrors> getErrors() const noexcept;
    // Keeps a new most recent error, with one reference; the previous one is released (after
    // the lock). Nothing changes when the slot holds that collection already.
    void setErrors(IQEErrors* newErrors) noexcept;

    // The session's own connection whose IQEConnection is the same COM object as the argument;
    // null for null or when no connection of the session matches. No reference is added.
    CQEConnection* findConnection(IQEConnection* connection) const noexcept;
    // The session's own connection of the table (its Connection); null for a null table, a
    // table without a connection or one of another session.
    CQEConnection* findConnectionOfTable(IQETable* table) const noexcept;
    // Puts a connection made or loaded for the session at the end of its connection list; the
    // session becomes a dependent of the connection, so that the connection's destruction
    // takes it off the list. The list holds no references.
    HRESULT addConnection(CQEConnection* connection) noexcept;
    // The connections of the session, in the order they joined.
    std::vector<CQEConnection*> getConnections() const;
    // Calls the callback with each connection in list order (with onlyOpen, only those whose
    // State is open or open for design; a State that fails counts as closed). A connection that
    // leaves the list during the walk is passed over. A null callback raises E_POINTER.
    HRESULT enumConnections(QEConnectionCallback callback, void* context, bool onlyOpen,
                            bool stopOnError);

    // ---- Connection reuse -----------------------------------------------------------------

    // The session's connection that can serve instead of the given one: of the connections
    // of the same driver module (without regard to case) whose MatchesConnection agrees, the
    // first open one, else the last in list order; never the given connection itself. Given
    // to *found with a reference. None matching, or no connections: E_FAIL, not raised. With
    // takeOver a found connection that is not open takes the given one's password and user-id
    // property objects, and the given connection's tables move to the found one. A null
    // connection E_POINTER, one without a driver module name E_FAIL (both raised).
    HRESULT findMatchingConnection(IQEConnection* connection, CQEConnection** found,
                                   QEMatchConnectionOptionEnum matchOptions, bool takeOver);
    // The last writable password property of from's logon properties (none: nothing is
    // copied), then its "UserId", "User Id", "UID", "User" or "UserName" properties, put
    // into to's logon properties in place of those of the same names: the same objects, not
    // copies.
    HRESULT copyUserIdProperties(IQEConnection* from, IQEConnection* to);
    // The property put into the collection in place of the item of its name.
    HRESULT replaceProperty(IQEProperties* collection, IQEProperty* property);

    // The explorers of the session, held without references like the connections: an explorer
    // made for the session joins, and leaves when it is destroyed.
    HRESULT addExplorer(CQEExplorer* explorer) noexcept;
    std::set<CQEExplorer*> getExplorers() const;
    // Tell every explorer that a connection of the session opened or closed.
    void notifyConnectionOpened(CQEConnection* connection);
    void notifyConnectionClosed(CQEConnection* connection);

    // A connection or an explorer that goes away leaves its list.
    void dependencyDestroyed(QEBase* object) override;

    // ---- Saved data: the record "Session" --------------------------------------------------

    // Registers the session; what is saved with it registers itself.
    HRESULT prepareToSave(QESaveState& state) override;
    // The registered connections in list order, the save's summary fields, links and query
    // infos; a binary archive then ends with the empty record "SessionEnd".
    HRESULT saveObject(QESaveState& state, QERecordArchiveBase& archive) override;
    // Reads a session record into this session: its connections join the connection list
    // after those it has; a failure keeps the connections loaded before it. Raised for the
    // session.
    HRESULT load(QELoadState& state, QERecordArchiveBase& archive) noexcept;

    // The anchor that objects outliving the session hold; it answers this session until the
    // session's destruction begins, null after.
    QESessionAnchorPtr getAnchor() const noexcept { return anchor; }

    // The session properties, made on first use: the six standard properties "Runtime
    // Location", "Query Engine Version", "DLL Search Path", "Record Pool Size", "ThreadSafe
    // Mode" and "Temp Path", and whatever a client adds.
    HRESULT ensureProperties() noexcept;
    // The session properties once made; null before. No reference is added.
    CQEProperties* peekProperties() const noexcept;

    // A new driver instance (count 0, not initialised) for the driver file name, made with the
    // session's locales and the session properties' driver settings at this moment; null when
    // it cannot be allocated.
    DbDll* createDbDll(const NQLib500::SWCharString& driverFileName);

    // The session properties' driver settings, each with its default when the property is
    // missing or does not hold a value of its type: "DLL Search Path" (when empty, the default
    // search path of the program's and the engine's folders), "Temp Path" (when empty, the
    // system's temporary folder; with a trailing separator), "ThreadSafe Mode" (on), "Runtime
    // Location" (0) and "Record Pool Size" (0; a negative value gives 0).
    NQLib500::SWCharString getDllSearchPath();
    NQLib500::SWCharString getTempPath();
    bool getThreadSafeMode() noexcept;
    int32_t getRuntimeLocation() noexcept;
    uint32_t getRecordPoolSize() noexcept;
    // The names of the client's property "Enabled/Disabled DLLs" (split at ";") and whether
    // "Can disable DLL by default" is on (they are then the only enabled drivers; otherwise
    // they are disabled).
    void getEnabledDisabledDrivers(std::vector<NQLib500::SWCharString>& names,
                                   bool& onlyThese);
    // The installed driver modules on the search path, each named by its lower-cased file name
    // written with ".dll" ("zxdb_x.dll"), once, in ascending order: resource modules ("_res_")
    // and the modules the enabled/disabled setting leaves out are not listed. With excludeOlder
    // the older modules whose names a connection replaces are left out; without it, only they
    // are listed. Names compare by their driver-name key. The listing's failure is returned.
    HRESULT getDatabaseDllList(std::vector<NQLib500::SWCharString>& names, bool excludeOlder);

    // The hidden values of password properties: the address of each password property's own
    // value, under a lock of their own (properties come and go on any thread). Set and get
    // raise E_POINTER for a null argument; get raises E_FAIL for a property not in the map.
    HRESULT setPasswordPropertyValue(IQEProperty* property, VARIANT* value) noexcept;
    HRESULT getPasswordPropertyValue(IQEProperty* property, VARIANT* value) noexcept;
    void removePasswordPropertyValue(IQEProperty* property) noexcept;

    // The loader callback with a reference (null when none is set); E_FAIL for a null out
    // pointer.
    HRESULT getSessionLoaderCallback(IQESessionLoaderCallback** ppCallback) const noexcept;
    // The logon token of the session manager; null when no manager is set.
    HRESULT getOrbitaneToken(BSTR* pToken) const noexcept;
    // The report-server session manager set by the client, with a reference; null for none.
    CComPtr<IKZXOrbitaneSessionManager> getSessionManager() const noexcept;

    // Keeps the host's objects of the session properties "DTE Object" and "DTE Project" for
    // the process, the first time a session's property holds one; they stay until the last
    // session of the process ends.
    void cacheDteObjects() noexcept;

    // The service callback every driver receives at its initialisation: 1 writes the engine
    // module's file version (major * 65536 + minor), 2 the host's "DTE Object" and 3 its "DTE
    // Project" pointer (no reference added; null when there is none), each answering 0; any
    // other code writes nothing and answers 100.
    static uint32_t driverServiceCallback(uint32_t code, uint64_t* out);

    // The process-wide start-up and shut-down, run under the session lock by the first and
    // the last session of the process. The shut-down first releases the DTE objects.
    static HRESULT globalInitialize() noexcept;
    static HRESULT globalTerminate() noexcept;

    // The number of live sessions of the process.
    static int32_t getSessionUseCount() noexcept;
    // The process-wide options set by the start-up.
    static bool getUseLegacyShowSQL() noexcept;
    static bool getUseDBUSERInsteadOfSSO() noexcept;
    static bool getTrimTrailingSpace() noexcept;

private:
    // Count a session in and out of the process under the session lock; the first one in runs
    // globalInitialize, the last one out globalTerminate.
    static void countSessionIn() noexcept;
    static void countSessionOut() noexcept;
    static void releaseDteObjects() noexcept;

    HRESULT raise(HRESULT hr) const noexcept;
    // A new object of the factory handed to the caller with the factory's reference: a null
    // out pointer E_POINTER (raised), else cleared first; the factory's failure as it is; no
    // object E_FAIL (raised).
    template <class Made, class Interface, class Factory>
    HRESULT handOut(Interface** out, Factory&& factory) {
        if (!out)
            return raise(E_POINTER);
        *out = nullptr;
        Made* made = nullptr;
        const HRESULT hr = factory(&made);
        if (FAILED(hr))
            return hr;
        if (!made)
            return raise(E_FAIL);
        *out = made;
        return S_OK;
    }
    // Sets the locale of the code (0 product, 1 preferred view, 2 process), logs it and passes
    // it to the driver instances; with a result asked for, what the drivers answer to it.
    HRESULT changeLocale(uint32_t code, LCID newLocale, IQELocaleChangeResult** ppResult);
    // Takes an explorer off the explorer set; false when it is not there.
    bool forgetExplorer(QEBase* object) noexcept;
    // The session properties with a reference; null when they cannot be made.
    CComPtr<IQEProperties> properties() noexcept;

    LCID productLocale = 0;
    LCID preferredViewLocale = 0;
    LCID processLocale = 0;
    mutable std::mutex errorsLock;
    IQEErrors* errors = nullptr;
    std::shared_ptr<QESessionAnchor> anchor;
    // Guards the connection list and the explorer set: connections come and go on any
    // thread.
    mutable std::mutex connectionsLock;
    std::vector<CQEConnection*> connections;
    std::set<CQEExplorer*> explorers;
    // Guards the creation of the session properties.
    mutable std::mutex propertiesLock;
    CQEProperties* sessionProperties = nullptr;
    mutable std::mutex passwordsLock;
    std::map<IQEProperty*, VARIANT*> passwordValues;
    // Guards the session manager and the loader callback.
    mutable std::mutex slotsLock;
    IKZXOrbitaneSessionManager* sessionManager = nullptr;
    IQESessionLoaderCallback* loaderCallback = nullptr;
};

#endif
