// What later parts of the connection provide answers E_NOTIMPL until then: the table catalog,
// connection parameters, expression fields, foreign keys, server functions and the rowsets
// opened on the connection.
// The COM methods already go through the internal operations that will carry them.
#include "qeconnection.h"

#include "bstrtext.h"

#include "iqeparameters.h"

#include <new>

using NQLib500::SWCharString;

// ---- Table catalog ---------------------------------------------------------------------------

HRESULT CQEConnection::makeTable(const SWCharString&, const SWCharString&, const SWCharString&,
                                 const SWCharString&, const SWCharString&, QETableTypeEnum, bool,
                                 IQETable**) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::MakeTable(BSTR pName, BSTR pDesc, BSTR pQualifiedName, BSTR pAlias,
                                 QETableTypeEnum tableType, VARIANT_BOOL IsLinkable,
                                 IQETable** ppTable) {
    try {
        return makeTable(SWCharString(), SWCharString(BstrView(pName)),
                         SWCharString(BstrView(pDesc)), SWCharString(BstrView(pQualifiedName)),
                         SWCharString(BstrView(pAlias)), tableType, IsLinkable != VARIANT_FALSE,
                         ppTable);
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
}

HRESULT CQEConnection::fetchTableInfoById(const SWCharString&, QETableTypeEnum,
                                          DbRecordPtr<DbTableInfo>&) {
    return raise(E_NOTIMPL);
}

HRESULT CQEConnection::fetchTableInfo(const SWCharString&, const DbTableInfoOptions&,
                                      DbRecordPtr<DbTableInfo>&) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::fetchTableList(DbRecordList<DbTableInfo>&) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::fetchTableFields(CQETable*, IQEParameterValues*, CQEFields*) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::get_Tables(IQETables**) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::BuildFullyQualifiedTableName(BSTR, BSTR, BSTR, BSTR*) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::Resync(QEChangeTypeEnum*, QEChangeTypeEnum*) {
    return E_NOTIMPL;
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
