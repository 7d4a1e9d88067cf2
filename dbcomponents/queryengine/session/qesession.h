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
#include "iqeerrors.h"
#include "iqesession2.h"
#include "nqlib/swcharstring.h"
#include "qebasewithdependenciesimpl.h"
#include "qesessionanchor.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class CQEConnection;
class DbDll;

class CQESession : public CComObjectRootEx<CComMultiThreadModel>,
                   public CComCoClass<CQESession, &CLSID_QESession>,
                   public ISupportErrorInfoImpl<&IID_IQESession, &IID_IQESession2>,
                   public QEBaseWithDependenciesImpl<IQESession2> {
public:
    DECLARE_AGGREGATABLE(CQESession)

    BEGIN_COM_MAP(CQESession)
    COM_INTERFACE_ENTRY(IQESession2)
    COM_INTERFACE_ENTRY2(IQESession, IQESession2)
    COM_INTERFACE_ENTRY2(IQEBase, IQESession2)
    COM_INTERFACE_ENTRY2(IDispatch, IQESession2)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // Counts the session in; the first session of the process runs globalInitialize.
    CQESession() noexcept;
    // Counts the session out; the last one runs globalTerminate.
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
    // Puts a connection made or loaded for the session at the end of its connection list; the
    // session becomes a dependent of the connection, so that the connection's destruction
    // takes it off the list. The list holds no references.
    HRESULT addConnection(CQEConnection* connection) noexcept;
    // The connections of the session, in the order they joined.
    std::vector<CQEConnection*> getConnections() const;
    // A connection that goes away leaves the connection list.
    void dependencyDestroyed(QEBase* object) override;

    // The anchor that objects outliving the session hold; it answers this session until the
    // session's destruction begins, null after.
    QESessionAnchorPtr getAnchor() const noexcept { return anchor; }

    // A new driver instance (count 0, not initialised) for the driver file name, made with the
    // session's locales and driver settings; null when it cannot be allocated.
    DbDll* createDbDll(const NQLib500::SWCharString& driverFileName);

    // The session's driver settings, each with its default when the session has no value:
    // "DLL Search Path" (the default search path of the program's and the engine's folders),
    // "Temp Path" (the system's temporary folder, with its trailing separator), "ThreadSafe
    // Mode" (on), "Runtime Location" (0) and "Record Pool Size" (0; a negative value gives 0).
    NQLib500::SWCharString getDllSearchPath() const;
    NQLib500::SWCharString getTempPath() const;
    bool getThreadSafeMode() const noexcept;
    int32_t getRuntimeLocation() const noexcept;
    uint32_t getRecordPoolSize() const noexcept;
    // The values the session properties of those names hold; set directly until the session
    // has its property collection.
    void setDllSearchPath(const NQLib500::SWCharString& searchPath) { dllSearchPath = searchPath; }
    void setTempPath(const NQLib500::SWCharString& path) { tempPath = path; }
    void setThreadSafeMode(bool on) noexcept { threadSafeMode = on; }
    void setRuntimeLocation(int32_t location) noexcept { runtimeLocation = location; }
    void setRecordPoolSize(int32_t size) noexcept { recordPoolSize = size; }

    // The service callback every driver receives at its initialisation: 1 writes the engine
    // module's file version (major * 65536 + minor), 2 the host's "DTE Object" and 3 its "DTE
    // Project" pointer (no reference added; null when there is none), each answering 0; any
    // other code writes nothing and answers 100.
    static uint32_t driverServiceCallback(uint32_t code, uint64_t* out);

    // The process-wide start-up and shut-down, run under the session lock by the first and
    // the last session of the process.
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

    NQLib500::SWCharString dllSearchPath;
    NQLib500::SWCharString tempPath;
    std::optional<bool> threadSafeMode;
    std::optional<int32_t> runtimeLocation;
    std::optional<int32_t> recordPoolSize;
    LCID productLocale = 0;
    LCID preferredViewLocale = 0;
    LCID processLocale = 0;
    mutable std::mutex errorsLock;
    IQEErrors* errors = nullptr;
    std::shared_ptr<QESessionAnchor> anchor;
    // Guards the connection list: connections come and go on any thread.
    mutable std::mutex connectionsLock;
    std::vector<CQEConnection*> connections;
};

#endif
