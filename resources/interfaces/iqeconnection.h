// IQEConnection: one connection of a session to a data source through one driver module: its
// logon, its capabilities, its parameters, its tables and the rowsets opened directly on it.
#ifndef ZXQE_IQECONNECTION_H
#define ZXQE_IQECONNECTION_H

#include "iqebase.h"
#include "qeforward.h"
#include "qetypelibenums.h"

// Sets out a connection as pure virtual methods that report success or failure in the HRESULT and
// hand results back through out pointers, so a result is good only after its HRESULT has been
// tested. Open takes nothing but an option value, so the driver module and logon data have to
// reach the object separately, through setters such as put_DatabaseDLL and put_ConnectionString.
// Some results feed other calls: get_ConnectionsUsed turns a query into the kind of list
// OpenUsedChildren takes, and MakeTable and MakeConnectionParameter return the objects they
// describe. Callers depend on the declaration order as well as on the signatures.
struct IQEConnection : IQEBase {
    // State and logon.
    virtual HRESULT STDMETHODCALLTYPE Open(QEOpenConnectionOptionEnum connectOptions) = 0;
    // Binary clients call by vtable position, so a method inserted, removed or moved shifts the
    // ones after it. Counting from zero, IUnknown takes slots 0 to 2, IDispatch 3 to 6 and
    // get_Session 7, which puts Open at 8 and Close at 9.
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
    virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
    // Completes an asynchronous logon that is still running.
    virtual HRESULT STDMETHODCALLTYPE get_State(QEConnectionStateEnum* pState) = 0;
    virtual HRESULT STDMETHODCALLTYPE OpenUsedChildren(IQEConnections* usedConnections,
                                                       QEOpenConnectionOptionEnum options) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Hidden(VARIANT_BOOL* pHidden) = 0;
    // VARIANT_TRUE is -1, not 1, so pass the VARIANT_BOOL constants and test a returned flag
    // against VARIANT_FALSE.
    virtual HRESULT STDMETHODCALLTYPE put_Hidden(VARIANT_BOOL hidden) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CurrentDirectory(BSTR* pCurrentDirectory) = 0;
    // By COM rules the caller still owns and frees a BSTR passed in, so an implementation that
    // keeps the text must copy it. A BSTR returned through an out pointer belongs to the caller,
    // who releases it with SysFreeString.
    virtual HRESULT STDMETHODCALLTYPE put_CurrentDirectory(BSTR currentDirectory) = 0;
    // An interface pointer returned this way carries a reference that the caller must Release.
    virtual HRESULT STDMETHODCALLTYPE get_ChildConnections(IQEConnections** ppConnections) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    get_ChildConnectionsNoLoad(IQEConnections** ppConnections) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ConnectionsUsed(IQEQueryInfo* queryInfo,
                                                          IQEConnections** ppConnections) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_HiddenFields(IQEFields* usedFields,
                                                       IQEFields** ppFields) = 0;
    // The signature is the same as that of get_HiddenFields, so the compiler does not notice if
    // one is called in place of the other.
    virtual HRESULT STDMETHODCALLTYPE get_UsedFieldsInFilters(IQEFields* usedFields,
                                                              IQEFields** ppFields) = 0;
    // Typed only as IUnknown, so a caller has to use QueryInterface to reach anything specific to
    // the driver.
    virtual HRESULT STDMETHODCALLTYPE get_NativeConnectionPtr(IUnknown** ppNative) = 0;

    // The driver module.
    virtual HRESULT STDMETHODCALLTYPE get_DatabaseDLL(BSTR* pDatabaseDLL) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_DatabaseDLL(BSTR databaseDLL) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DatabaseType(BSTR* pDatabaseType) = 0;

    // Logon information.
    virtual HRESULT STDMETHODCALLTYPE get_ServerName(BSTR* pServerName) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_LogonProperties(IQEProperties** ppProperties) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ConnectionString(BSTR* pConnectionString) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ConnectionString(BSTR connectionString) = 0;
    // A byte array (VT_ARRAY|VT_UI1) of the driver's own logon data.
    virtual HRESULT STDMETHODCALLTYPE get_BinaryLogonData(VARIANT* pData) = 0;
    // The VARIANT arrives by value, but its array is not duplicated by that: the caller still
    // clears it, and an implementation that keeps the bytes needs its own copy, as VariantCopy
    // makes.
    virtual HRESULT STDMETHODCALLTYPE put_BinaryLogonData(VARIANT data) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_LogonUIProperties(IQEProperties** ppProperties) = 0;
    virtual HRESULT STDMETHODCALLTYPE HandleDbLogonUIRequest(VARIANT requestHandleID, BSTR context,
                                                             IQEProperties* pLogonUIProps,
                                                             IQEProperties** ppProperties) = 0;
    // The extra input makes this a property with an argument, so a late-bound caller must supply
    // encryptToken when reading it.
    virtual HRESULT STDMETHODCALLTYPE get_Password(BSTR encryptToken, BSTR* pPassword) = 0;

    // Capabilities.
    virtual HRESULT STDMETHODCALLTYPE get_Properties(IQEProperties** ppProperties) = 0;

    // Connection parameters.
    virtual HRESULT STDMETHODCALLTYPE get_ConnectionParameters(IQEParameters** ppParameters) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    ResyncConnectionParameters(QEChangeTypeEnum* pConParameterChanges) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    SetConnectionParameterValues(IQEParameterValues* conParameterValues) = 0;
    // Several neighbours share a type: size and attributes_ are both LONG, and nullable,
    // multipleVals and ranges are all VARIANT_BOOL. Swapped arguments compile without complaint,
    // so check their order at each call.
    virtual HRESULT STDMETHODCALLTYPE MakeConnectionParameter(
        BSTR pName, BSTR pDesc, QEParameterDirectionEnum direction, QEValueTypeEnum pDataType,
        LONG size, LONG attributes_, VARIANT_BOOL nullable, VARIANT_BOOL multipleVals,
        VARIANT_BOOL ranges, VARIANT defValue, IQEParameter** ppParameter) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_UsedConnectionParameters(
        LONG userID, IQEFields* usedFields, IQEParameters** ppParameters) = 0;

    // Matching and properties for a query.
    virtual HRESULT STDMETHODCALLTYPE MatchesConnection(IQEConnection* pOtherConnection,
                                                        QEMatchConnectionOptionEnum matchOptions,
                                                        VARIANT_BOOL* pMatches) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_PropertiesForQuery(IQEQueryInfo* queryInfo,
                                                             IQEProperties** ppProperties) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetProperties(IKZXConnectionInfo* pKZXConnectionInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckForChanges(IQEFields* usedFields,
                                                      VARIANT_BOOL* hasChanged) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    CheckDataSourceAvailability(QEDataSourceAvailabilityEnum* pDllAvailable,
                                QEDataSourceAvailabilityEnum* pServerAvailable) = 0;

    // Tables.
    virtual HRESULT STDMETHODCALLTYPE get_Tables(IQETables** ppTables) = 0;
    // The four texts go in the order name, description, qualified name, alias; as all are BSTR, a
    // wrong order is not caught at compile time.
    virtual HRESULT STDMETHODCALLTYPE MakeTable(BSTR pName, BSTR pDesc, BSTR pQualifiedName,
                                                BSTR pAlias, QETableTypeEnum tableType,
                                                VARIANT_BOOL IsLinkable, IQETable** ppTable) = 0;
    // The name the driver's command language uses for the three parts.
    virtual HRESULT STDMETHODCALLTYPE BuildFullyQualifiedTableName(BSTR catalog, BSTR schema,
                                                                   BSTR tableName,
                                                                   BSTR* pFullName) = 0;
    // Both results have the same enum type, with the connection's change first and the properties'
    // change second.
    virtual HRESULT STDMETHODCALLTYPE Resync(QEChangeTypeEnum* pConnectionChanges,
                                             QEChangeTypeEnum* pPropertyChanges) = 0;

    // Expression fields, foreign keys and server functions.
    virtual HRESULT STDMETHODCALLTYPE CreateExpressionField(BSTR exprText, BSTR fieldName,
                                                            QEValueTypeEnum DataType,
                                                            LONG FieldSize, LONG fieldAttributes,
                                                            LONG fieldPrecision,
                                                            IQEExpressionField** ppField) = 0;
    // The list has the general field type; members such as Parse belong to IQEExpressionField and
    // are reached through QueryInterface.
    virtual HRESULT STDMETHODCALLTYPE get_ExpressionFields(IQEFields** ppFields) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetForeignKeyInfo(VARIANT pkTable, VARIANT fkTable,
                                                        IQEForeignKeyInfoItems** ppItems) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ServerFunctionCategories(
        VARIANT_BOOL includeAggregateFunctions, VARIANT_BOOL includeServerFunctions,
        IQEServerFunctionCategories** ppCategories) = 0;

    // Rowsets opened directly: on a table, a command text, a metadata command or a driver
    // rowset to attach to.
    virtual HRESULT STDMETHODCALLTYPE OpenRowset(VARIANT rowsetInfo,
                                                 QEOpenRowsetOptionEnum openRowsetOptions,
                                                 VARIANT parameterValueInfo,
                                                 IQERowset** ppRowset) = 0;
    // Binding entries of type IQEClientBindingInfo hold raw buffer addresses, so those buffers
    // must stay allocated for as long as the rowset writes records into them.
    virtual HRESULT STDMETHODCALLTYPE
    OpenRowsetWithBindingInfo(VARIANT clientBindingInfoArray, BSTR rowsetName, VARIANT rowsetInfo,
                              QEOpenRowsetOptionEnum openRowsetOptions, VARIANT parameterValueInfo,
                              IQERowset** ppRowset) = 0;
    // Differs from the method above only by the flag before the out pointer. It needs a name of
    // its own because IDispatch finds methods by name and has no overloading.
    virtual HRESULT STDMETHODCALLTYPE OpenRowsetWithBindingInfoEx(
        VARIANT clientBindingInfoArray, BSTR rowsetName, VARIANT rowsetInfo,
        QEOpenRowsetOptionEnum openRowsetOptions, VARIANT parameterValueInfo,
        VARIANT_BOOL isFromQueryOrZolvane, IQERowset** ppRowset) = 0;

protected:
    // Protected, so deleting through an interface pointer does not compile and lifetime stays with
    // AddRef and Release. It is also not virtual, since a virtual destructor would add entries to
    // the vtable and break the COM layout.
    ~IQEConnection() = default;
};

#endif
