// The semantic-view connection's catalog, hidden fields and connection parameters: the view's
// tables, fields and parameters rather than a driver's. They come with the view load; until then
// each answers E_NOTIMPL.
#include "qeomnivarconnection.h"

using NQLib500::SWCharString;

// The record is reset before the failure goes back, so a caller that looks at it anyway finds no
// table from an earlier call.
HRESULT CQEOmnivarConnection::fetchTableInfoById(const SWCharString&, QETableTypeEnum,
                                                 DbRecordPtr<DbTableInfo>& table) {
    table.reset();
    return E_NOTIMPL;
}

// driverResult may be null. When given it is set to zero, so that no driver error seems to stand
// behind E_NOTIMPL.
HRESULT CQEOmnivarConnection::fetchTableInfo(const SWCharString&, const DbTableInfoOptions&,
                                             DbRecordPtr<DbTableInfo>& table,
                                             DbResult* driverResult) {
    table.reset();
    if (driverResult)
        *driverResult = 0;
    return E_NOTIMPL;
}

// The list is not touched: records the caller already had in it stay there.
HRESULT CQEOmnivarConnection::fetchTableList(DbRecordList<DbTableInfo>&) {
    return E_NOTIMPL;
}

HRESULT CQEOmnivarConnection::fetchTableFields(CQETable*, IQEParameterValues*, CQEFields*) {
    return E_NOTIMPL;
}

HRESULT CQEOmnivarConnection::setConnectionParameterValues(IQEParameterValues*) {
    return E_NOTIMPL;
}

// The change type is not written, so its old content means nothing after this call.
HRESULT CQEOmnivarConnection::resyncConnectionParameters(QEChangeTypeEnum*) {
    return E_NOTIMPL;
}

// The out pointer is nulled before the failure is returned, so a caller can release it either way;
// a null ppFields is accepted.
HRESULT CQEOmnivarConnection::getHiddenFields(IQEFields*, IQEFields** ppFields) {
    if (ppFields)
        *ppFields = nullptr;
    return E_NOTIMPL;
}

HRESULT CQEOmnivarConnection::getUsedFieldsInFilters(IQEFields*, IQEFields** ppFields) {
    if (ppFields)
        *ppFields = nullptr;
    return E_NOTIMPL;
}

HRESULT CQEOmnivarConnection::getUsedConnectionParameters(LONG, IQEFields*,
                                                          IQEParameters** ppParameters) {
    if (ppParameters)
        *ppParameters = nullptr;
    return E_NOTIMPL;
}
