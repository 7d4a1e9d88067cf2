// What later parts of the connection provide answers E_NOTIMPL until then: the rest of the
// logon information (connection strings, binary logon data, the logon dialog, the password for
// the report server, the logon update after a resynchronisation), matching and presetting,
// connection parameters, expression fields, foreign keys, server functions and the rowsets
// opened on the connection.
// The COM methods already go through the internal operations that will carry them.
#include "qeconnection.h"

#include "iqeparameters.h"

// ---- Logon information, matching and presetting ----------------------------------------------

HRESULT CQEConnection::get_ConnectionString(BSTR*) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::put_ConnectionString(BSTR) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::get_BinaryLogonData(VARIANT*) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::put_BinaryLogonData(VARIANT) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::getLogonUIProperties(IQEProperties**) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::get_LogonUIProperties(IQEProperties** ppProperties) {
    if (!ppProperties)
        return raise(E_POINTER);
    return getLogonUIProperties(ppProperties);
}

HRESULT CQEConnection::handleLogonUIRequest(const VARIANT&, BSTR, IQEProperties*, IQEProperties**) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::HandleDbLogonUIRequest(VARIANT requestHandleID, BSTR context,
                                              IQEProperties* pLogonUIProps,
                                              IQEProperties** ppProperties) {
    return handleLogonUIRequest(requestHandleID, context, pLogonUIProps, ppProperties);
}

HRESULT CQEConnection::get_Password(BSTR, BSTR*) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::updateLogonInfo() {
    return E_NOTIMPL;
}

HRESULT CQEConnection::matchesConnection(IQEConnection*, uint8_t, VARIANT_BOOL*) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::MatchesConnection(IQEConnection* pOtherConnection,
                                         QEMatchConnectionOptionEnum matchOptions,
                                         VARIANT_BOOL* pMatches) {
    if (!matchable) {
        if (!pMatches)
            return raise(E_POINTER);
        *pMatches = VARIANT_FALSE;
        return S_OK;
    }
    return matchesConnection(pOtherConnection, uint8_t(matchOptions), pMatches);
}

HRESULT CQEConnection::getPropertiesForQuery(IQEQueryInfo*, IQEProperties**) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::get_PropertiesForQuery(IQEQueryInfo* queryInfo,
                                              IQEProperties** ppProperties) {
    if (!queryInfo || !ppProperties)
        return raise(E_POINTER);
    return getPropertiesForQuery(queryInfo, ppProperties);
}

HRESULT CQEConnection::SetProperties(IKZXConnectionInfo*) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::checkForChanges(IQEFields*, VARIANT_BOOL*) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::CheckForChanges(IQEFields* usedFields, VARIANT_BOOL* hasChanged) {
    return checkForChanges(usedFields, hasChanged);
}

HRESULT CQEConnection::checkDataSourceAvailability(QEDataSourceAvailabilityEnum*,
                                                   QEDataSourceAvailabilityEnum*) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::CheckDataSourceAvailability(QEDataSourceAvailabilityEnum* pDllAvailable,
                                                   QEDataSourceAvailabilityEnum* pServerAvailable) {
    return checkDataSourceAvailability(pDllAvailable, pServerAvailable);
}

// ---- Connection parameters -------------------------------------------------------------------

HRESULT CQEConnection::addConnectionParametersForDriver(IQEParameters* parameters, uint32_t&,
                                                        DbParameter**&, DbValue**&) {
    // The reference handed over goes on every path.
    if (parameters)
        parameters->Release();
    return E_NOTIMPL;
}

HRESULT CQEConnection::setOrbitaneLogonParameterValues(uint32_t, DbParameter**, DbValue**) {
    // Nothing to fill in yet: the values go to the driver as they are.
    return S_OK;
}

HRESULT CQEConnection::fetchConnectionParameters() {
    return E_NOTIMPL;
}

HRESULT CQEConnection::setConnectionParameterValues(IQEParameterValues*) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::resyncConnectionParameters(QEChangeTypeEnum*) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::getUsedConnectionParameters(LONG, IQEFields*, IQEParameters**) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::get_ConnectionParameters(IQEParameters**) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::ResyncConnectionParameters(QEChangeTypeEnum* pConParameterChanges) {
    return resyncConnectionParameters(pConParameterChanges);
}

HRESULT CQEConnection::SetConnectionParameterValues(IQEParameterValues* conParameterValues) {
    return setConnectionParameterValues(conParameterValues);
}

HRESULT CQEConnection::MakeConnectionParameter(BSTR, BSTR, QEParameterDirectionEnum,
                                               QEValueTypeEnum, LONG, LONG, VARIANT_BOOL,
                                               VARIANT_BOOL, VARIANT_BOOL, VARIANT,
                                               IQEParameter**) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::get_UsedConnectionParameters(LONG userID, IQEFields* usedFields,
                                                    IQEParameters** ppParameters) {
    return getUsedConnectionParameters(userID, usedFields, ppParameters);
}

// ---- Expression fields, foreign keys, server functions ---------------------------------------

HRESULT CQEConnection::CreateExpressionField(BSTR, BSTR, QEValueTypeEnum, LONG, LONG, LONG,
                                             IQEExpressionField**) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::get_ExpressionFields(IQEFields**) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::GetForeignKeyInfo(VARIANT, VARIANT, IQEForeignKeyInfoItems**) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::get_ServerFunctionCategories(VARIANT_BOOL, VARIANT_BOOL,
                                                    IQEServerFunctionCategories**) {
    return E_NOTIMPL;
}

// ---- Rowsets opened on the connection --------------------------------------------------------

HRESULT CQEConnection::OpenRowset(VARIANT, QEOpenRowsetOptionEnum, VARIANT, IQERowset**) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::OpenRowsetWithBindingInfo(VARIANT, BSTR, VARIANT, QEOpenRowsetOptionEnum,
                                                 VARIANT, IQERowset**) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::OpenRowsetWithBindingInfoEx(VARIANT, BSTR, VARIANT, QEOpenRowsetOptionEnum,
                                                   VARIANT, VARIANT_BOOL, IQERowset**) {
    return E_NOTIMPL;
}
