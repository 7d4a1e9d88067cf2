// CQEOmnivarConnection: the connection of a semantic data view (an Omnivar) that the report
// server keeps in its repository. It stands wherever an ordinary connection stands, but has no
// driver of its own: its tables, fields and parameters come from the view, loaded through the
// report server's metadata session, and its data from child connections to the underlying
// databases, made and opened for it when the view's data connections are prepared.
//
// Every COM method is the connection's; the class replaces the connection's internal virtual
// operations. A new connection is closed; loading the view leaves it open for design only, an
// open makes it open, and Close leaves it open for design only (the view stays loaded). It
// never opens asynchronously.
#ifndef ZXQE_VIEWS_QEOMNIVARCONNECTION_H
#define ZXQE_VIEWS_QEOMNIVARCONNECTION_H

#include "ikzxorbitaneserver.h"
#include "iqeconnections.h"
#include "iqeparameters.h"
#include "iqeparametervalues.h"
#include "iqeproperties.h"
#include "iqetable.h"
#include "qeconnection.h"

#include "atl/comptr.h"
#include "nqlib/swcharstring.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

struct IKZXMetaDataSession;

class CQEOmnivarConnection : public CQEConnection {
public:
    // A new, closed connection of the session with one reference for the caller, holding a new
    // MetaDataService object. A service that cannot be made is raised (message 1021) and no
    // connection is made.
    static HRESULT Create(CQESession* session, CQEOmnivarConnection** ppConnection) noexcept;
    // A connection read from the record whose header the caller read. Not yet read: E_NOTIMPL.
    static HRESULT CreateFromArchive(CQESession* session, QELoadState& loadState,
                                     QERecordArchiveBase& archive, uint16_t version, uint32_t id,
                                     CQEOmnivarConnection** ppConnection) noexcept;

    // The view's repository id, kept and added to the logon properties as "QuorixID".
    HRESULT setQuorixID(BSTR id);
    void setMetaDataService(IKZXMetaDataService* service) noexcept { metaDataService = service; }
    // The view runtime object, asked of the metadata session for the view on first use.
    HRESULT getViewRuntime(IUnknown** ppRuntime);
    // Whether the connection no longer knows its view: the logon property "QuorixID" cannot be
    // read, or the id is empty.
    bool IsDisconnected();
    // The metadata session of the session's report-server session manager, in place of what
    // the reference held. Without an id 0x80049305, without a manager (or when it gives none)
    // 0x80047003, raised.
    HRESULT GetMetaDataSession(CComPtr<IKZXMetaDataSession>& metaDataSession);

    // ---- What the view load and the preparation of data connections keep ------------------

    const NQLib500::SWCharString& getQuorixID() const noexcept { return quorixID; }
    IUnknown* getView() const noexcept { return view; }
    void setView(IUnknown* loaded) noexcept { view = loaded; }
    bool areViewParametersLoaded() const noexcept { return viewParametersLoaded; }
    void setViewParametersLoaded(bool loaded) noexcept { viewParametersLoaded = loaded; }
    bool isPrepared() const noexcept { return prepared; }
    void setPrepared(bool done) noexcept { prepared = done; }
    bool hasDynamicDataConnections() const noexcept { return hasDynamicDataConnection; }
    int32_t getParameterValuesState() const noexcept { return parameterValuesState; }
    void setConnectionState(QEConnectionStateEnum newState) noexcept { state = newState; }
    // The change a resynchronisation of the connection parameters recorded.
    void setConnectionParameterChanges(uint32_t changes) noexcept {
        conParameterChanges = changes;
    }
    // Every child connection made for the view's data connections, and those shown as the
    // connection's ChildConnections. No reference is added.
    IQEConnections* getUsedChildConnections() const noexcept { return usedChildConnections; }
    IQEConnections* getExposedChildConnections() const noexcept { return childConnections; }
    IQEProperties* getParentChildQUIDMapping() const noexcept { return parentChildQUIDMapping; }

    // Runs while the object is whole: the connection's own release, then what the view kept.
    void FinalRelease();

    // ---- Internal virtual operations --------------------------------------------------------

    HRESULT getPropertiesForQuery(IQEQueryInfo* queryInfo, IQEProperties** ppProperties) override;
    HRESULT fetchTableInfoById(const NQLib500::SWCharString& tableId, QETableTypeEnum tableType,
                               DbRecordPtr<DbTableInfo>& table) override;
    HRESULT fetchTableInfo(const NQLib500::SWCharString& tableName,
                           const DbTableInfoOptions& options, DbRecordPtr<DbTableInfo>& table,
                           DbResult* driverResult = nullptr) override;
    HRESULT fetchTableList(DbRecordList<DbTableInfo>& records) override;
    HRESULT fetchTableFields(CQETable* table, IQEParameterValues* parameterValues,
                             CQEFields* fields) override;
    // The view (with a reference); null without one.
    HRESULT getNativeConnectionPtr(IUnknown** ppNative) override;
    HRESULT open(QEOpenConnectionOptionEnum options) override;
    // The server name; "Disconnected Omnivar" while it is empty.
    HRESULT getServerName(BSTR* pServerName) override;
    // The same view, in a state this connection can serve, with a timestamp not later than
    // this one's and the same connection parameters (unless this one recorded a change).
    HRESULT matchesConnection(IQEConnection* other, uint8_t matchOptions,
                              VARIANT_BOOL* pMatches) override;
    HRESULT getDatabaseDLL(BSTR* pDatabaseDLL) override;
    // With load, the view is loaded and its data connections prepared first.
    HRESULT getChildConnections(IQEConnections** ppConnections, bool load) override;
    HRESULT initialize(CQESession* session) override;
    HRESULT getDatabaseType(NQLib500::SWCharString& type) override;
    bool hasNoOwnDriver() const override { return true; }
    HRESULT fetchConnectionParameters() override { return S_OK; }
    HRESULT getLogonUIProperties(IQEProperties** ppProperties) override;
    // Handed to the first used child connection that is not open.
    HRESULT handleLogonUIRequest(const VARIANT& requestHandleId, BSTR context,
                                 IQEProperties* logonUIProperties,
                                 IQEProperties** ppProperties) override;
    // Open for design only again, and every used child connection closed.
    HRESULT logoff() override;
    HRESULT setConnectionParameterValues(IQEParameterValues* values) override;
    HRESULT resyncConnectionParameters(QEChangeTypeEnum* pChanges) override;
    HRESULT getHiddenFields(IQEFields* usedFields, IQEFields** ppFields) override;
    HRESULT getUsedFieldsInFilters(IQEFields* usedFields, IQEFields** ppFields) override;
    HRESULT getUsedConnectionParameters(LONG userId, IQEFields* usedFields,
                                        IQEParameters** ppParameters) override;
    // Both available with a view; untouched without one.
    HRESULT checkDataSourceAvailability(QEDataSourceAvailabilityEnum* pDllAvailable,
                                        QEDataSourceAvailabilityEnum* pServerAvailable) override;
    HRESULT getConnectionsUsed(IQEQueryInfo* queryInfo, IQEConnections** ppConnections) override;
    // Loads the view, prepares its data connections and opens the given ones that are not
    // open; with DesignOnly it stops after the load when the connection is open already.
    HRESULT openUsedChildren(IQEConnections* usedConnections,
                             QEOpenConnectionOptionEnum options) override;

    // ---- Saved data: the record "OmnivarConnection" around the connection's ----------------

    // The connection's first pass, and the mapping of data connections to child connections.
    HRESULT prepareToSave(QESaveState& saveState) override;
    HRESULT saveObject(QESaveState& saveState, QERecordArchiveBase& archive) override;

protected:
    CQEOmnivarConnection() noexcept = default;
    ~CQEOmnivarConnection() override;

private:
    HRESULT raiseOmnivar(HRESULT hr, uint32_t messageId = 0, bool mark = false) const noexcept;
    // Forgets the child connections' bookkeeping: the field cache, the data-connection tables
    // and the maps by data-connection id.
    void clearChildBookkeeping() noexcept;
    // Whether the other connection can stand for this one, without the id check.
    HRESULT statesAllowMatch(IQEConnection* other, bool& allowed);
    HRESULT parametersMatch(IQEConnection* other, bool& matched);

    struct MappedFields {
        CComPtr<IUnknown> field; // keeps the identity the entry is found by
        CComPtr<IQEFields> fields;
        bool computed = false;
    };
    struct Credentials {
        NQLib500::SWCharString userName;
        NQLib500::SWCharString password;
    };

    CComPtr<IUnknown> view;
    CComPtr<IKZXMetaDataService> metaDataService;
    NQLib500::SWCharString quorixID;
    CComPtr<IUnknown> viewRuntime;
    CComPtr<IQEConnections> usedChildConnections;
    std::vector<CComPtr<IQETable>> dataConnectionTables;
    CComPtr<IQEProperties> parentChildQUIDMapping;
    std::vector<CComPtr<IQETable>> viewTables;
    bool hasDynamicDataConnection = false;
    CComPtr<IQEParameterValues> connectionParameterValues;
    std::map<NQLib500::SWCharString, CComPtr<IQEConnection>> childByDataConnection;
    std::map<IUnknown*, MappedFields> mappedFieldCache;
    std::map<NQLib500::SWCharString, Credentials> childCredentials;
    bool prepared = false;
    int32_t parameterValuesState = 0;
    CComPtr<IQEParameters> viewParameters;
    bool viewParametersLoaded = false;
};

#endif
