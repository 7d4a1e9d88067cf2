#include "dbrecordpoolrecord.h"

#include "dberrorinfo.h"
#include "qeassert.h"
#include "qerowsetcolumn.h"

#include "win/oleauto.h"
#include "win/variant.h"

DbRecordPoolRecord::DbRecordPoolRecord(DbRecordPool* owner, size_t nColumns)
    : pool(owner), columnValues(nColumns) {
    for (VARIANT& value : columnValues)
        VariantInit(&value);
    QE_ASSERT(columnValues.size() == nColumns);
}

DbRecordPoolRecord::~DbRecordPoolRecord() {
    clear();
}

void DbRecordPoolRecord::clear() noexcept {
    for (VARIANT& value : columnValues) {
        if (V_VT(&value) != VT_EMPTY)
            VariantClear(&value);
    }
    errorCode = DbErr_NoError;
    ReleaseDbErrorInfo(errorInfo);
}

HRESULT DbRecordPoolRecord::readColumns(const DbRecordPoolColumns& columnBindings) noexcept {
    if (columnBindings.size() != columnValues.size()) {
        QE_ASSERT(false);
        return E_UNEXPECTED;
    }
    for (size_t i = 0; i < columnValues.size(); ++i) {
        CQERowsetColumn* column = columnBindings[i];
        if (!column) {
            QE_ASSERT(false);
            return E_UNEXPECTED;
        }
        // Records come back from the consumer emptied and the rowset's fetch clears what it
        // writes into: a value is cleared here only when one was left in it.
        VARIANT& value = columnValues[i];
        if (V_VT(&value) != VT_EMPTY)
            VariantClear(&value);
        if (FAILED(column->fetchValue(&value)))
            return kColumnMissing;
    }
    return S_OK;
}

void DbRecordPoolRecord::setError(DbResult code, DbErrorInfo* chain) noexcept {
    errorCode = code;
    ReleaseDbErrorInfo(errorInfo);
    errorInfo = chain;
}
