/*
 * Moves one driver record's column values into a row of VARIANTs that is used again for later
 * records. readColumns replaces the values one at a time, setError attaches a failure with its
 * error chain, and clear undoes both. No method here resizes the row after construction.
 */
#include "dbrecordpoolrecord.h"

#include "dberrorinfo.h"
#include "qeassert.h"
#include "qerowsetcolumn.h"

#include "win/oleauto.h"
#include "win/variant.h"

DbRecordPoolRecord::DbRecordPoolRecord(DbRecordPool* owner, size_t nColumns)
    : pool(owner), columnValues(nColumns) {
    // Clearing looks at the type tag first, so each value has to start out as VT_EMPTY.
    for (VARIANT& value : columnValues)
        VariantInit(&value);
    QE_ASSERT(columnValues.size() == nColumns);
}

DbRecordPoolRecord::~DbRecordPoolRecord() {
    clear();
}

void DbRecordPoolRecord::clear() noexcept {
    clearValuesFrom(0);
    errorCode = DbErr_NoError;
    ReleaseDbErrorInfo(errorInfo);
}

HRESULT DbRecordPoolRecord::readColumns(const DbRecordPoolColumns& columnBindings) noexcept {
    // Checked before the first fetch, so a mismatch leaves the old values as they were.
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
        // A record comes back with the values its consumer left in it; each is cleared here,
        // once, and the rowset's fetch writes into the empty value.
        VARIANT& value = columnValues[i];
        if (V_VT(&value) != VT_EMPTY)
            VariantClear(&value);
        if (FAILED(column->fetchValue(&value))) {
            // With five columns and a failed fetch at i = 2, values 0 and 1 stay as fetched and 2
            // to 4 are emptied, so nothing of the previous record remains in them.
            clearValuesFrom(i);
            return kColumnMissing;
        }
    }
    return S_OK;
}

void DbRecordPoolRecord::clearValuesFrom(size_t first) noexcept {
    for (size_t i = first; i < columnValues.size(); ++i) {
        if (V_VT(&columnValues[i]) != VT_EMPTY)
            VariantClear(&columnValues[i]);
    }
}

void DbRecordPoolRecord::setError(DbResult code, DbErrorInfo* chain) noexcept {
    errorCode = code;
    // The record holds one chain at a time; the previous one is released before its pointer is
    // overwritten.
    ReleaseDbErrorInfo(errorInfo);
    errorInfo = chain;
}
