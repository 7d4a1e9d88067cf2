// What later parts of the connection provide answers E_NOTIMPL until then: connection
// parameters and the rowsets opened on the connection.
// The COM methods already go through the internal operations that will carry them.
#include "qeconnection.h"

#include "iqeparameters.h"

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
