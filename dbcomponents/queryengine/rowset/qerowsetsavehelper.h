// QERowsetSaveHelper: the save chain's content for Encapsulate: the rowset's saved data
// (column descriptions and rows from the current one on) written through the archive.
#ifndef ZXQE_ROWSET_QEROWSETSAVEHELPER_H
#define ZXQE_ROWSET_QEROWSETSAVEHELPER_H

#include "qesavehelper.h"

#include <cstdint>

class CQERowsetBase;

class QERowsetSaveHelper final : public QESaveHelper {
public:
    // The rowset is borrowed for the save. nRows of 1 or more limits the rows written.
    QERowsetSaveHelper(CQERowsetBase& rowset, bool includeSchema, bool includeData,
                       int32_t nRows) noexcept;

    // writeRowsetData; its failure is thrown as a QEException of that HRESULT.
    void writeContent(QERecordArchiveBase& archive) override;

private:
    CQERowsetBase& rowset;
    const bool includeSchema;
    const bool includeData;
    const int32_t nRows;
};

#endif
