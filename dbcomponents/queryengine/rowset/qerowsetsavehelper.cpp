/*
 * Joins a rowset to the save chain: writeContent returns nothing, so a failed HRESULT from the
 * rowset can leave it only as an exception.
 */
#include "qerowsetsavehelper.h"

#include "qeexception.h"
#include "qerowsetbase.h"

QERowsetSaveHelper::QERowsetSaveHelper(CQERowsetBase& saved, bool schema, bool data,
                                       int32_t rows) noexcept
    : QESaveHelper(saved.getQESession()), rowset(saved), includeSchema(schema),
      includeData(data), nRows(rows) {}

void QERowsetSaveHelper::writeContent(QERecordArchiveBase& archive) {
    const HRESULT hr = rowset.writeRowsetData(archive, includeSchema, includeData, nRows);
    if (FAILED(hr))
        throw QEException(hr);
}
