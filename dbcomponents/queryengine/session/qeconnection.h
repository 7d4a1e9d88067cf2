// CQEConnection: one connection of a session to one data source through one driver module. It
// owns its driver instance, its logon and capability properties, its connection parameters and
// the binary logon data the driver hands back; the tables its catalog makes are its children
// (it is a connected object), and it keeps the set of every table object whose connection it is
// (held without references; a table leaves the set when it is deleted). It holds its session;
// the session lists it (without a reference) until it is destroyed.
//
// A closed connection logs on with Open (also asynchronously: State completes a logon the driver
// is still running), fires WillConnect and ConnectComplete around the logon and WillDisconnect
// and Disconnected around Close, and is closed and logged off when its last reference goes.
//
// What a connection does is spread over internal virtual operations, so that a connection of
// another kind (the semantic-view connection keeps child connections and no driver of its own)
// can replace them; those of later parts of the engine answer E_NOTIMPL until they are built.
#ifndef ZXQE_SESSION_QECONNECTION_H
#define ZXQE_SESSION_QECONNECTION_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/comptr.h"
#include "atl/connectionpointcontainer.h"
#include "atl/isupporterrorinfoimpl.h"
#include "dbdll.h"
#include "dbrecord.h"
#include "dbrefptr.h"
#include "iqeconnection.h"
#include "iqeconnections.h"
#include "nqlib/swcharstring.h"
#include "proxy_iqeconnectionevents.h"
#include "qebasewithdependenciesimpl.h"
#include "qeconnectedobject.h"
#include "qepersistimpl.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

class CQEFields;
class CQEParameter;
class CQEParameters;
class CQEProperties;
class CQEQueryInfo;
class CQETable;
class CQETables;
class QELoadState;
class QERecordArchiveBase;
class QESaveState;

class CQEConnection
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CQEConnection, &CLSID_QEConnection>,
      public ISupportErrorInfoImpl<&IID_IQEConnection>,
      public IConnectionPointContainerImpl<CQEConnection,
                                           CProxy_IQEConnectionEvents<CQEConnection>>,
      public CProxy_IQEConnectionEvents<CQEConnection>,
      public QEConnectedObject,
      public QEBaseWithDependenciesImpl<IQEConnection>,
      public IQEPersistImpl {
public:
    BEGIN_COM_MAP(CQEConnection)
    COM_INTERFACE_ENTRY(IQEConnection)
    COM_INTERFACE_ENTRY2(IQEBase, IQEConnection)
    COM_INTERFACE_ENTRY2(IDispatch, IQEConnection)
    COM_INTERFACE_ENTRY(IQEPersist)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    // A new, closed connection of the session, with no reference for the caller.
    static HRESULT CreateInstance(CQEConnection** ppConnection, CQESession* session) noexcept;

    // Runs while the object is whole (before any destructor): the session forgets the
    // connection, the kept driver rowsets are closed, an open connection is closed and a
    // driver connection still held is logged off, and what the connection owns is released.
    // A sink that takes and drops a reference meanwhile starts no second destruction.
    void FinalRelease();

    // ---- Internal virtual operations --------------------------------------------------------

    // A copy of the capability properties adjusted to the query.
    virtual HRESULT getPropertiesForQuery(IQEQueryInfo* queryInfo, IQEProperties** ppProperties);
    // A table object made from the values: a child of the connection in its set of tables.
    virtual HRESULT makeTable(const NQLib500::SWCharString& tableId,
                              const NQLib500::SWCharString& name,
                              const NQLib500::SWCharString& description,
                              const NQLib500::SWCharString& qualifiedName,
                              const NQLib500::SWCharString& alias, QETableTypeEnum tableType,
                              bool linkable, IQETable** ppTable);
    // The driver record of a table known by its id: E_NOTIMPL for a connection with a driver.
    virtual HRESULT fetchTableInfoById(const NQLib500::SWCharString& tableId,
                                       QETableTypeEnum tableType, DbRecordPtr<DbTableInfo>& table);
    // The driver record of the table of that name (DbFetchTableInfo), owned by the caller, with
    // an alias: the record's, else its name, as the driver's alias check leaves it or, when the
    // driver does not check, with the characters the built-in rules refuse replaced by '_'. A
    // driver that answers without a record leaves the record null. Without a driver
    // 0x80049005 (message 125), without a driver connection 0x80049014 (message 124), raised.
    // The driver's own result goes to driverResult when it is given (0 when no call was made).
    virtual HRESULT fetchTableInfo(const NQLib500::SWCharString& tableName,
                                   const DbTableInfoOptions& options,
                                   DbRecordPtr<DbTableInfo>& table,
                                   DbResult* driverResult = nullptr);
    // The driver records of every table (DbFetchTableList with the default request, no
    // qualifier, every table below it); failures as fetchTableInfo's.
    virtual HRESULT fetchTableList(DbRecordList<DbTableInfo>& records);
    // The table's fields (DbFetchTableFields), their names fixed up (unnamed fields named, names
    // made unique), made into new fields of the table appended to the collection; a field that
    // cannot be made ends the fetch with the fields made so far. Without a driver E_UNEXPECTED,
    // without a driver connection 0x80049014 (message 124), raised. The driver is given the
    // values for the table's parameters (and, for the drivers that want them, every parameter
    // of the table and the report server's user and token).
    virtual HRESULT fetchTableFields(CQETable* table, IQEParameterValues* parameterValues,
                                     CQEFields* fields);
    // Completes the arrays handed to the driver with every connection parameter for the drivers
    // that want them all. The collection's reference is handed over and released.
    virtual HRESULT addConnectionParametersForDriver(IQEParameters* parameters, uint32_t& count,
                                                     DbParameter**& parameterRecords,
                                                     DbValue**& values);
    // Fills the report server's user and token into their parameters for the drivers that
    // take them.
    virtual HRESULT setOrbitaneLogonParameterValues(uint32_t count, DbParameter** parameterRecords,
                                                    DbValue** values);
    // DbNotifyEvent with the driver connection and the three values.
    virtual HRESULT notifyEvent(uint32_t eventCode, uint64_t arg1, uint64_t arg2);
    // The driver's own connection object: null before logon and from a driver without one.
    virtual HRESULT getNativeConnectionPtr(IUnknown** ppNative);
    // Logs on through the driver, or opens the child connections.
    virtual HRESULT open(QEOpenConnectionOptionEnum options);
    // The server name, taken from the logon properties while none is known.
    virtual HRESULT getServerName(BSTR* pServerName);
    // DbMatchLogonInfo over this connection's and the other's logon properties.
    virtual HRESULT matchesConnection(IQEConnection* other, uint8_t matchOptions,
                                      VARIANT_BOOL* pMatches);
    // The driver module's name, choosing the driver first when none is held; null when none
    // can be chosen.
    virtual HRESULT getDatabaseDLL(BSTR* pDatabaseDLL);
    // The child connections (none here); with load, a connection that keeps them may load them.
    virtual HRESULT getChildConnections(IQEConnections** ppConnections, bool load);
    // Binds the session (with a reference) and takes the process's current directory.
    virtual HRESULT initialize(CQESession* session);
    // DbFetchDatabaseType.
    virtual HRESULT getDatabaseType(NQLib500::SWCharString& databaseType);
    // Whether the capabilities come only from others (child connections) rather than a driver.
    virtual bool hasNoOwnDriver() const;
    // The driver's connection parameters, made into the parameter collection.
    virtual HRESULT fetchConnectionParameters();
    // The logon dialog's properties (DbFetchLogonUIInfo).
    virtual HRESULT getLogonUIProperties(IQEProperties** ppProperties);
    // A request of the logon dialog (DbHandleUIPropertyRequest).
    virtual HRESULT handleLogonUIRequest(const VARIANT& requestHandleId, BSTR context,
                                         IQEProperties* logonUIProperties,
                                         IQEProperties** ppProperties);
    // DbLogoffServer, or the child connections closed.
    virtual HRESULT logoff();
    // DbSetConnectionParameterValues with the values given.
    virtual HRESULT setConnectionParameterValues(IQEParameterValues* values);
    // Re-reads the connection parameters and merges them; the change flags.
    virtual HRESULT resyncConnectionParameters(QEChangeTypeEnum* pChanges);
    // The fields a query must not show, and those its filters use: none here.
    virtual HRESULT getHiddenFields(IQEFields* usedFields, IQEFields** ppFields);
    virtual HRESULT getUsedFieldsInFilters(IQEFields* usedFields, IQEFields** ppFields);
    // The connection parameters a query of the user over the fields needs.
    virtual HRESULT getUsedConnectionParameters(LONG userId, IQEFields* usedFields,
                                                IQEParameters** ppParameters);
    // Whether the used fields changed in the data source.
    virtual HRESULT checkForChanges(IQEFields* usedFields, VARIANT_BOOL* pHasChanged);
    // The capability properties, built on first use.
    virtual HRESULT getProperties(IQEProperties** ppProperties);
    // Whether the driver module loads and the server answers.
    virtual HRESULT checkDataSourceAvailability(QEDataSourceAvailabilityEnum* pDllAvailable,
                                                QEDataSourceAvailabilityEnum* pServerAvailable);
    // The connections a query uses: the child connections.
    virtual HRESULT getConnectionsUsed(IQEQueryInfo* queryInfo, IQEConnections** ppConnections);
    // Opens what a query uses: here the connection itself.
    virtual HRESULT openUsedChildren(IQEConnections* usedConnections,
                                     QEOpenConnectionOptionEnum options);

    // ---- Life cycle -----------------------------------------------------------------------

    // The logon through the driver: the driver chosen when none is, the logon record built,
    // DbLogonServer with the option bits; 300 leaves the connection opening, 0 opens it.
    HRESULT openServer(QEOpenConnectionOptionEnum options);
    // Logs off through the internal virtual logoff.
    HRESULT logoffServer();
    // Closes every kept driver rowset and forgets them; the first driver failure stops it
    // (raised with its chain) and the entries stay.
    HRESULT closeDriverRowsets();

    QEConnectionStateEnum getState() const noexcept { return state; }
    bool isOpen() const noexcept {
        return state == QEConnectionOpen || state == QEConnectionOpenDesignOnly;
    }
    DbConnectionHandle getDllServerHandle() const noexcept { return dllServerHandle; }
    // The driver instance; null while no driver module is chosen. No reference is added.
    DbDll* getDbDll() const noexcept { return dbDll.get(); }
    const NQLib500::SWCharString& getCurrentDirectory() const noexcept { return currentDirectory; }
    // Whether the connection may log on; the semantic-view preparation clears it for a child
    // connection whose data the report server withholds.
    bool getOpenAllowed() const noexcept { return openAllowed; }
    void setOpenAllowed(bool allowed) noexcept { openAllowed = allowed; }
    bool isMatchable() const noexcept { return matchable; }

    // The kept driver rowsets, by the key their rowsets give them: found (0 for none), kept (in
    // place of a handle kept under the key before), forgotten.
    DbRowsetHandle findKeptDriverRowset(const NQLib500::SWCharString& key) const;
    HRESULT keepDriverRowset(const NQLib500::SWCharString& key, DbRowsetHandle rowset) noexcept;
    void forgetKeptDriverRowset(const NQLib500::SWCharString& key) noexcept;

    // ---- Driver choice --------------------------------------------------------------------

    // Chooses the driver when none is held: from the logon property "Database DLL", else by
    // probing the installed drivers with "Data File". E_FAIL (raised) when neither leads to one.
    HRESULT ensureDatabaseDll();
    // The installed driver that scores the data file highest (DbCanOpenDataFile), the earlier
    // in name order on a tie, becomes the driver; none when every score is 0.
    HRESULT findDriverForDataFile(const NQLib500::SWCharString& dataFile);
    // The same over DbCanAttachToRowset, for a rowset the connection is to attach to.
    HRESULT findDriverForRowset(const VARIANT& rowsetInfo);

    // ---- Logon information ----------------------------------------------------------------

    // Makes the logon properties (empty) when there are none.
    HRESULT ensureLogonProperties();
    // The logon record for the driver: the logon properties without "Database DLL", and the
    // binary logon data (lent, not owned by the record).
    HRESULT buildLogonInfo(DbLogonInfo& logonInfo);
    // Gives every logon property named "Password", "PWD" or "Session Password" the Password
    // attribute.
    void markPasswordProperties();
    // Takes over what the driver returned: its properties replace the logon properties, and
    // its binary data (when there is any) the binary logon data.
    HRESULT refreshBinaryLogonData(DbLogonInfo& returned);
    // While no server name is known: the first non-empty logon property of the candidates.
    void updateServerName();
    // DbFetchServerName of the open connection.
    HRESULT fetchServerName(NQLib500::SWCharString& name);
    // After a resynchronisation: DbUpdateLogonInfo with a fresh logon record, and what the
    // driver returns taken over; a driver without it (13) changes nothing.
    HRESULT updateLogonInfo();
    // The value of the logon property named by the message (default language). DISP_E_BADINDEX
    // (raised) while there are no logon properties.
    HRESULT getLogonPropertyValue(uint32_t messageId, VARIANT* value);
    // The logon properties once made; null before. No reference is added.
    CQEProperties* peekLogonProperties() const noexcept { return logonProperties; }

    // ---- Matching and presetting ----------------------------------------------------------

    // DbMatchLogonInfo over this connection's and the other's logon: no match (S_OK) without a
    // driver instance, for another driver or a driver that cannot compare logons.
    HRESULT matchDriverLogon(IQEConnection* other, bool matchAuthentication, bool& matched);
    // Presets the capability properties from a saved report's connection information while
    // none exist; the next logon rebuilds them from the driver.
    HRESULT presetCapabilityProperties(IKZXConnectionInfo* connectionInfo);

    // ---- Capabilities ---------------------------------------------------------------------

    // Builds the capability properties when there are none: the extra properties first, then
    // (for a connection with a driver) the driver's answers.
    HRESULT buildCapabilityProperties(const std::vector<CComPtr<IQEProperty>>* extra = nullptr);
    // Builds them anew, keeping the properties a caller added; adds QEChange_Added when new
    // names came and QEChange_Removed when names went.
    HRESULT resyncCapabilityProperties(uint32_t& changes);
    // DbGetInfo of the id with the driver connection (none before logon); the default when the
    // driver does not answer or there is no driver.
    uint32_t getInfo(uint32_t infoId, uint32_t defaultValue);
    // The capability properties once made; null before. No reference is added.
    CQEProperties* peekCapabilityProperties() const noexcept { return capabilityProperties; }

    // The capabilities rowsets and tables read, through the connection's COM Properties.
    bool canPushDownSelection();
    bool canPushDownOnStoredProcedures();
    bool addLinkPushDownToFilter();
    bool useJoinedTableCache();
    uint32_t getBatchLookupSize();
    bool fetchValuesSequentially();
    bool canExecuteCommand();
    bool canHandleParameterizedCommand();

    // ---- Connection parameters ------------------------------------------------------------

    // The parameter collection, made empty when there is none, with the parameters of the list
    // (not used when the collection exists).
    HRESULT createConnectionParameters(const std::vector<IQEParameter*>* list = nullptr);
    // The parameter records of DbGetConnectionParameters (none from a driver without it),
    // unnamed ones named. Without a driver or a driver connection E_UNEXPECTED; a driver
    // failure with its chain (both raised).
    HRESULT fetchDriverConnectionParameters(DbRecordList<DbParameter>& records);
    // The collection once made; null before. No reference is added.
    CQEParameters* peekConnectionParameters() const noexcept { return conParameters; }

    // ---- Parameterised command text -------------------------------------------------------

    // The text written for a placeholder, and whether it is a quoted text literal (which loses
    // its own quotes where the placeholder stands between quotes already).
    struct CommandText {
        NQLib500::SWCharString text;
        bool literal = false;
    };
    // Replaces each "{?name}" of the command text: by the text of the value given for that
    // name (IQEParameterValue objects; names compared without case, the first value for a name
    // counts), else by the next bare value in order, else kept. An unclosed placeholder keeps
    // the rest of the text; substituted text is not scanned again. Empty text: E_INVALIDARG
    // (raised); a named value that does not coerce, or an array element that cannot be
    // written, ends the substitution with its failure and leaves the text unchanged.
    HRESULT substituteParameters(NQLib500::SWCharString& commandText,
                                 const VARIANT& parameterValueInfo);
    // The text of a named value, coerced to its parameter's type (to its own type when the
    // parameter has none). A parameter that allows ranges: E_INVALIDARG (raised).
    HRESULT formatParameterValue(IQEParameter* parameter, const VARIANT& value,
                                 CommandText& text);
    // The text of a bare value, by its own type; an array as a list.
    HRESULT formatBareValue(const VARIANT& value, CommandText& text);
    // One value, or with multipleValues "(" the values joined by ", " ")" (the driver's list
    // when it converts one). A single value that cannot be written gives an empty text.
    HRESULT formatParameterText(QEValueTypeEnum type, int32_t attributes, bool nullable,
                                bool multipleValues, const VARIANT& value, CommandText& text);
    // One value: the driver's text when it converts values, else the engine's: "NULL" for an
    // empty nullable value, "0"/"1", ODBC date and time escapes, numbers in the invariant
    // forms, and (with quote) every text value as a literal with its quotes doubled.
    HRESULT formatValue(const VARIANT& value, QEValueTypeEnum type, int32_t attributes,
                        bool quote, bool nullable, CommandText& text);
    // DbConvertValueToString of the value: S_OK with the driver's text; S_FALSE without a
    // driver; a driver failure raised with its chain (the caller then writes the value).
    HRESULT convertValueThroughDriver(const VARIANT& value, bool quote, bool list,
                                      QEValueTypeEnum type, int32_t attributes,
                                      NQLib500::SWCharString& text);

    // ---- Rowsets opened on the connection -------------------------------------------------

    // The rowset of what rowsetInfo names, by the options: a table of the connection (through a
    // query info, or its command when it is a rowset table), command text for the driver, a
    // "#QE:" metadata command, or a driver rowset to attach to. The rowset, wrapped in a
    // composite rowset when bit 4 asks for one and it has child rowsets, is written to
    // *ppRowset (which the caller cleared) only at the end, on success. Command text where
    // "Can Execute Command" is false without bit 16: E_NOTIMPL (message 1016); a query info,
    // bit 8 alone, a table kind that is no table, a command that is no text or blank:
    // E_INVALIDARG; attach without a driver that takes the rowset: 0x80049005 (message 125);
    // all raised.
    HRESULT openRowsetCore(const VARIANT& clientBindingInfo, const VARIANT& rowsetInfo,
                           QEOpenRowsetOptionEnum options, const VARIANT& parameterValueInfo,
                           IQERowset** ppRowset);

    // ---- Table objects --------------------------------------------------------------------

    // The set of table objects: every table whose connection this is. A null table is refused
    // with E_INVALIDARG.
    HRESULT addTable(CQETable* table) noexcept;
    HRESULT removeTable(CQETable* table) noexcept;
    bool hasTable(CQETable* table) const noexcept { return tableObjects.contains(table); }
    size_t getTableCount() const noexcept { return tableObjects.size(); }
    // The table object of the set that is the same COM object as the interface; null for none.
    CQETable* findTable(IUnknown* table) const noexcept;
    // The Tables collection, made on first use: a child of the connection that holds no
    // references on its tables.
    HRESULT createTables();
    // The table of the Tables collection for the driver's record (CQETables::findOrCreateTable).
    HRESULT getTableForInfo(const DbTableInfo* record, bool create, IQETable** ppTable);
    // Takes the table out of the Tables collection (found by identity), which releases it from
    // the connection's tree: DISP_E_BADINDEX when it is not there.
    HRESULT removeFromTables(IQETable* table);
    // Moves every table object to the other connection: Tables is emptied, and each table of
    // the set leaves this connection for the other (CQETable::setConnection). The caller holds
    // both connections.
    HRESULT moveTablesTo(CQEConnection* other);

    // ---- Expression fields and metadata commands -------------------------------------------

    // A name no expression field of the connection has (without regard to case): "Expression"
    // (in the session's language) followed by the next number of the connection's counter,
    // which never goes back.
    HRESULT makeUniqueExpressionName(NQLib500::SWCharString& name);
    // The rowset of a "#QE:" command (the text after the prefix): the schema rowset of the
    // engine collection the command names. Syntax errors 0x80049020 (message 256), a wrong
    // argument count or an unknown command 0x80049020, a command about the catalog on a
    // connection that is not open 0x80049014 (message 124), all raised.
    HRESULT runMetadataCommand(const NQLib500::SWCharString& command, IQERowset** ppRowset);

    // Forgets a dependent object that goes away.
    void dependencyDestroyed(QEBase* object) override;

    // ---- Saved data: the record "Connection" ---------------------------------------------

    // Registers the connection after its session, then its logon and capability properties.
    HRESULT prepareToSave(QESaveState& saveState) override;
    // Its driver module, database type and server name, its registered logon and capability
    // properties, the tables recorded under it and its registered expression fields, its
    // binary logon data and every connection parameter. For the semantic-layer driver the
    // logon property "Query Definition" is left out and its serialized text written as the
    // binary logon data.
    HRESULT saveObject(QESaveState& saveState, QERecordArchiveBase& archive) override;
    // A new connection of the session read from the record whose header the caller read (its
    // version and id), offline and closed, with one reference for the caller: the driver is
    // chosen, nothing logs on. Null and the failure (raised for the session) when the record does
    // not load.
    static HRESULT CreateFromArchive(CQESession* session, QELoadState& loadState,
                                     QERecordArchiveBase& archive, uint16_t version, uint32_t id,
                                     CQEConnection** ppConnection) noexcept;

    // ---- IQEConnection --------------------------------------------------------------------

    HRESULT STDMETHODCALLTYPE Open(QEOpenConnectionOptionEnum connectOptions) override;
    HRESULT STDMETHODCALLTYPE Close() override;
    HRESULT STDMETHODCALLTYPE Cancel() override;
    HRESULT STDMETHODCALLTYPE get_State(QEConnectionStateEnum* pState) override;
    HRESULT STDMETHODCALLTYPE OpenUsedChildren(IQEConnections* usedConnections,
                                               QEOpenConnectionOptionEnum options) override;
    HRESULT STDMETHODCALLTYPE get_Hidden(VARIANT_BOOL* pHidden) override;
    HRESULT STDMETHODCALLTYPE put_Hidden(VARIANT_BOOL hidden) override;
    HRESULT STDMETHODCALLTYPE get_CurrentDirectory(BSTR* pCurrentDirectory) override;
    HRESULT STDMETHODCALLTYPE put_CurrentDirectory(BSTR currentDirectory) override;
    HRESULT STDMETHODCALLTYPE get_ChildConnections(IQEConnections** ppConnections) override;
    HRESULT STDMETHODCALLTYPE get_ChildConnectionsNoLoad(IQEConnections** ppConnections) override;
    HRESULT STDMETHODCALLTYPE get_ConnectionsUsed(IQEQueryInfo* queryInfo,
                                                  IQEConnections** ppConnections) override;
    HRESULT STDMETHODCALLTYPE get_HiddenFields(IQEFields* usedFields,
                                               IQEFields** ppFields) override;
    HRESULT STDMETHODCALLTYPE get_UsedFieldsInFilters(IQEFields* usedFields,
                                                      IQEFields** ppFields) override;
    HRESULT STDMETHODCALLTYPE get_NativeConnectionPtr(IUnknown** ppNative) override;
    HRESULT STDMETHODCALLTYPE get_DatabaseDLL(BSTR* pDatabaseDLL) override;
    // The name reduced to its file name (at the last "/" or "\"), lower-cased, given the
    // "zxdb_" prefix and the ".dll" suffix (a ".so" counts as one and is written ".dll") and an
    // older module's successor name; the instance held for that driver stays. Only while
    // closed (0x80049006); a name holding a NUL is refused (0x80049005, message 212).
    HRESULT STDMETHODCALLTYPE put_DatabaseDLL(BSTR databaseDLL) override;
    HRESULT STDMETHODCALLTYPE get_DatabaseType(BSTR* pDatabaseType) override;
    HRESULT STDMETHODCALLTYPE get_ServerName(BSTR* pServerName) override;
    HRESULT STDMETHODCALLTYPE get_LogonProperties(IQEProperties** ppProperties) override;
    HRESULT STDMETHODCALLTYPE get_ConnectionString(BSTR* pConnectionString) override;
    HRESULT STDMETHODCALLTYPE put_ConnectionString(BSTR connectionString) override;
    HRESULT STDMETHODCALLTYPE get_BinaryLogonData(VARIANT* pData) override;
    HRESULT STDMETHODCALLTYPE put_BinaryLogonData(VARIANT data) override;
    HRESULT STDMETHODCALLTYPE get_LogonUIProperties(IQEProperties** ppProperties) override;
    HRESULT STDMETHODCALLTYPE HandleDbLogonUIRequest(VARIANT requestHandleID, BSTR context,
                                                     IQEProperties* pLogonUIProps,
                                                     IQEProperties** ppProperties) override;
    HRESULT STDMETHODCALLTYPE get_Password(BSTR encryptToken, BSTR* pPassword) override;
    HRESULT STDMETHODCALLTYPE get_Properties(IQEProperties** ppProperties) override;
    HRESULT STDMETHODCALLTYPE get_ConnectionParameters(IQEParameters** ppParameters) override;
    HRESULT STDMETHODCALLTYPE
    ResyncConnectionParameters(QEChangeTypeEnum* pConParameterChanges) override;
    HRESULT STDMETHODCALLTYPE
    SetConnectionParameterValues(IQEParameterValues* conParameterValues) override;
    HRESULT STDMETHODCALLTYPE MakeConnectionParameter(
        BSTR pName, BSTR pDesc, QEParameterDirectionEnum direction, QEValueTypeEnum pDataType,
        LONG size, LONG attributes_, VARIANT_BOOL nullable, VARIANT_BOOL multipleVals,
        VARIANT_BOOL ranges, VARIANT defValue, IQEParameter** ppParameter) override;
    HRESULT STDMETHODCALLTYPE get_UsedConnectionParameters(LONG userID, IQEFields* usedFields,
                                                           IQEParameters** ppParameters) override;
    HRESULT STDMETHODCALLTYPE MatchesConnection(IQEConnection* pOtherConnection,
                                                QEMatchConnectionOptionEnum matchOptions,
                                                VARIANT_BOOL* pMatches) override;
    HRESULT STDMETHODCALLTYPE get_PropertiesForQuery(IQEQueryInfo* queryInfo,
                                                     IQEProperties** ppProperties) override;
    HRESULT STDMETHODCALLTYPE SetProperties(IKZXConnectionInfo* pKZXConnectionInfo) override;
    HRESULT STDMETHODCALLTYPE CheckForChanges(IQEFields* usedFields,
                                              VARIANT_BOOL* hasChanged) override;
    HRESULT STDMETHODCALLTYPE
    CheckDataSourceAvailability(QEDataSourceAvailabilityEnum* pDllAvailable,
                                QEDataSourceAvailabilityEnum* pServerAvailable) override;
    HRESULT STDMETHODCALLTYPE get_Tables(IQETables** ppTables) override;
    HRESULT STDMETHODCALLTYPE MakeTable(BSTR pName, BSTR pDesc, BSTR pQualifiedName, BSTR pAlias,
                                        QETableTypeEnum tableType, VARIANT_BOOL IsLinkable,
                                        IQETable** ppTable) override;
    HRESULT STDMETHODCALLTYPE BuildFullyQualifiedTableName(BSTR catalog, BSTR schema,
                                                           BSTR tableName,
                                                           BSTR* pFullName) override;
    HRESULT STDMETHODCALLTYPE Resync(QEChangeTypeEnum* pConnectionChanges,
                                     QEChangeTypeEnum* pPropertyChanges) override;
    HRESULT STDMETHODCALLTYPE CreateExpressionField(BSTR exprText, BSTR fieldName,
                                                    QEValueTypeEnum DataType, LONG FieldSize,
                                                    LONG fieldAttributes, LONG fieldPrecision,
                                                    IQEExpressionField** ppField) override;
    HRESULT STDMETHODCALLTYPE get_ExpressionFields(IQEFields** ppFields) override;
    HRESULT STDMETHODCALLTYPE GetForeignKeyInfo(VARIANT pkTable, VARIANT fkTable,
                                                IQEForeignKeyInfoItems** ppItems) override;
    HRESULT STDMETHODCALLTYPE get_ServerFunctionCategories(
        VARIANT_BOOL includeAggregateFunctions, VARIANT_BOOL includeServerFunctions,
        IQEServerFunctionCategories** ppCategories) override;
    HRESULT STDMETHODCALLTYPE OpenRowset(VARIANT rowsetInfo,
                                         QEOpenRowsetOptionEnum openRowsetOptions,
                                         VARIANT parameterValueInfo, IQERowset** ppRowset) override;
    HRESULT STDMETHODCALLTYPE OpenRowsetWithBindingInfo(VARIANT clientBindingInfoArray,
                                                        BSTR rowsetName, VARIANT rowsetInfo,
                                                        QEOpenRowsetOptionEnum openRowsetOptions,
                                                        VARIANT parameterValueInfo,
                                                        IQERowset** ppRowset) override;
    HRESULT STDMETHODCALLTYPE OpenRowsetWithBindingInfoEx(VARIANT clientBindingInfoArray,
                                                          BSTR rowsetName, VARIANT rowsetInfo,
                                                          QEOpenRowsetOptionEnum openRowsetOptions,
                                                          VARIANT parameterValueInfo,
                                                          VARIANT_BOOL isFromQueryOrZolvane,
                                                          IQERowset** ppRowset) override;

protected:
    CQEConnection() noexcept = default;
    ~CQEConnection() override;

    // Raises through the one raising path with the connection's source-file text and its
    // session as owner; a driver result with the driver's chain (which is freed).
    HRESULT raise(HRESULT hr, uint32_t messageId = 0,
                  const NQLib500::SWCharString& argument = {}) const noexcept;
    HRESULT raiseDriverError(DbResult result, DbErrorInfo* chain) const noexcept;
    // Makes the capability properties of the driver's answers into the collection.
    void addDriverCapabilities(CQEProperties& properties);
    // The driver of the installed module that scores highest becomes the connection's (none
    // when every score is 0): a new instance for each module of the session's list, in order,
    // that answers the capability with a non-zero value is scored; a module that fails either
    // question is passed over.
    using DriverScore =
        std::function<DbResult(DbDll& candidate, uint32_t* score, DbErrorInfo** chain)>;
    HRESULT chooseInstalledDriver(uint32_t capability, const DriverScore& score);
    // Chooses the driver when none is held and the logon properties exist; 0x80049005 (message
    // 125, raised) when there is still none.
    HRESULT ensureDriverChosen();
    // A new logon record built from the logon properties (buildLogonInfo's result).
    HRESULT makeLogonInfo(DbRecordPtr<DbLogonInfo>& logon);
    // Takes "Database DLL" out of the driver's copy of the logon properties.
    void removeDriverChoice(DbPropertyCollection& driverProperties) const;
    // Single sign-on over the driver's copy of the logon properties: the report server's stored
    // credentials of the current user appended as "UserID" and "Password". False when single
    // sign-on applies and the user has no "DBUSER".
    bool applySingleSignOn(DbPropertyCollection& driverProperties);
    // The session manager, when the session keeps one, as the object value of a logon record
    // (made when absent).
    HRESULT setSessionManagerValue(DbValue*& value);
    // The branches of openRowsetCore, each leaving its rowset in the reference. A table that
    // is no rowset table with a command is opened by a query info of its fields, whose
    // answer the table branch gives unchanged (handedOn).
    HRESULT openTableRowset(const VARIANT& clientBindingInfo, const VARIANT& rowsetInfo,
                            QEOpenRowsetOptionEnum options, const VARIANT& parameterValueInfo,
                            CComPtr<IQERowset>& rowset, bool& handedOn);
    HRESULT openCommandRowset(const VARIANT& rowsetInfo, QEOpenRowsetOptionEnum options,
                              const VARIANT& parameterValueInfo, CComPtr<IQERowset>& rowset);
    HRESULT attachRowset(const VARIANT& rowsetInfo, QEOpenRowsetOptionEnum options,
                         CComPtr<IQERowset>& rowset);
    // A "#QE:" command's rowset, or a new rowset over the query info made a command-text
    // query (query type 3) with the scrollable, bookmarks and case-sensitive bits of the
    // options, a child of the query info; with markSchemaOnly, bit 512 marks it for its schema.
    HRESULT openCommandText(const NQLib500::SWCharString& commandText, CQEQueryInfo* queryInfo,
                            QEOpenRowsetOptionEnum options, bool markSchemaOnly,
                            CComPtr<IQERowset>& rowset);
    // Whether the plan of the query yields more than one rowset.
    HRESULT planHasMultipleRowsets(IQEQueryInfo* queryInfo, bool& multiple);
    // The record's reading and its parts; failures are thrown.
    void load(QELoadState& loadState, QERecordArchiveBase& archive, uint16_t version,
              uint32_t id);
    void writeBinaryLogonData(QERecordArchiveBase& archive, IQEProperty* queryDefinition);
    // The connection parameters read from saved data become the connection's.
    HRESULT adoptLoadedConnectionParameters(const std::vector<CQEParameter*>& loaded);

    // The binary logon data the driver handed back, owned by the connection (C heap).
    struct FreeBytes {
        void operator()(void* bytes) const noexcept { std::free(bytes); }
    };

    DbConnectionHandle dllServerHandle = nullptr;
    DbRefPtr<DbDll> dbDll;
    NQLib500::SWCharString databaseType;
    NQLib500::SWCharString serverName;
    QEConnectionStateEnum state = QEConnectionClosed;
    CQEProperties* logonProperties = nullptr;
    // The Tables collection, a child of the connection (made by the table catalog).
    CQETables* tables = nullptr;
    std::set<CQETable*> tableObjects;
    CQEProperties* capabilityProperties = nullptr;
    // The expression fields made on the connection, without references.
    std::set<QEBase*> expressionFields;
    uint32_t expressionNameCounter = 0;
    NQLib500::SWCharString currentDirectory;
    std::unique_ptr<void, FreeBytes> binaryLogonData;
    uint32_t binaryLogonDataLength = 0;
    std::map<NQLib500::SWCharString, DbRowsetHandle> keptDriverRowsets;
    CQEParameters* conParameters = nullptr;
    bool hidden = false;
    CComPtr<IQEConnections> childConnections;
    bool matchable = true;
    uint32_t conParameterChanges = 0;
    bool openAllowed = true;
};

// The CurrentDirectory of any connection, read through its COM property; empty for none.
void GetConnectionCurrentDirectory(NQLib500::SWCharString& directory, IQEConnection* connection);

#endif
