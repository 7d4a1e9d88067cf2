// CQEConnection: one connection of a session to one data source through one driver module.
// It is a connected object: the tables its catalog makes are its children. It keeps the set of
// every table object whose connection it is (held without references; a table leaves the set
// when it is deleted) and it holds its session; the session lists it (without a reference)
// until it is destroyed.
#ifndef ZXQE_SESSION_QECONNECTION_H
#define ZXQE_SESSION_QECONNECTION_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/connectionpointcontainer.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqeconnection.h"
#include "nqlib/swcharstring.h"
#include "proxy_iqeconnectionevents.h"
#include "qebasewithdependenciesimpl.h"
#include "qeconnectedobject.h"

#include <cstdint>
#include <set>

class CQETable;

class CQEConnection
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CQEConnection, &CLSID_QEConnection>,
      public ISupportErrorInfoImpl<&IID_IQEConnection>,
      public IConnectionPointContainerImpl<CQEConnection,
                                           CProxy_IQEConnectionEvents<CQEConnection>>,
      public CProxy_IQEConnectionEvents<CQEConnection>,
      public QEConnectedObject,
      public QEBaseWithDependenciesImpl<IQEConnection> {
public:
    BEGIN_COM_MAP(CQEConnection)
    COM_INTERFACE_ENTRY(IQEConnection)
    COM_INTERFACE_ENTRY2(IQEBase, IQEConnection)
    COM_INTERFACE_ENTRY2(IDispatch, IQEConnection)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    // A new, closed connection of the session, with no reference for the caller.
    static HRESULT CreateInstance(CQEConnection** ppConnection, CQESession* session) noexcept;

    // Binds the session (with a reference) and takes the process's current directory.
    virtual HRESULT initialize(CQESession* session) noexcept;

    // The set of table objects: every table whose connection this is. A null table is refused
    // with E_INVALIDARG.
    HRESULT addTable(CQETable* table) noexcept;
    HRESULT removeTable(CQETable* table) noexcept;
    bool hasTable(CQETable* table) const noexcept { return tableObjects.contains(table); }
    size_t getTableCount() const noexcept { return tableObjects.size(); }
    // The table object of the set that is the same COM object as the interface; null for none.
    CQETable* findTable(IUnknown* table) const noexcept;

    // Forgets a dependent object that goes away.
    void dependencyDestroyed(QEBase* object) override;

    // IQEConnection: the state and the settings kept on the connection itself.
    HRESULT STDMETHODCALLTYPE Close() override;
    HRESULT STDMETHODCALLTYPE get_State(QEConnectionStateEnum* pState) override;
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

    // What later parts of the connection provide answers E_NOTIMPL until then: logon and
    // logoff through the driver, the driver module and logon information, capabilities,
    // connection parameters, matching, the table catalog, expression fields, foreign keys,
    // server functions and the rowsets opened on the connection.
    HRESULT STDMETHODCALLTYPE Open(QEOpenConnectionOptionEnum connectOptions) override;
    HRESULT STDMETHODCALLTYPE Cancel() override;
    HRESULT STDMETHODCALLTYPE OpenUsedChildren(IQEConnections* usedConnections,
                                               QEOpenConnectionOptionEnum options) override;
    HRESULT STDMETHODCALLTYPE get_NativeConnectionPtr(IUnknown** ppNative) override;
    HRESULT STDMETHODCALLTYPE get_DatabaseDLL(BSTR* pDatabaseDLL) override;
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

private:
    HRESULT raise(HRESULT hr) const noexcept;

    // The driver's connection handle and instance, the database type and server name, the
    // logon, capability and connection-parameter properties, the Tables collection, the
    // binary logon data, the kept driver rowsets, the child connections and the flag that
    // allows logon join here with their parts.
    QEConnectionStateEnum state = QEConnectionClosed;
    std::set<CQETable*> tableObjects;
    // The expression fields made on the connection, without references.
    std::set<QEBase*> expressionFields;
    NQLib500::SWCharString currentDirectory;
    bool hidden = false;
    bool matchable = true;
};

#endif
