// QESessionSaveHelper: the save chain's content for a session saver: what the saver writes
// through the archive.
#ifndef ZXQE_PERSIST_QESESSIONSAVEHELPER_H
#define ZXQE_PERSIST_QESESSIONSAVEHELPER_H

#include "qesavehelper.h"

#include <cstdint>

class CQESessionSaver;

class QESessionSaveHelper final : public QESaveHelper {
public:
    // The objects to save are borrowed for the save.
    QESessionSaveHelper(CQESessionSaver& saver, uint32_t saveOptions,
                        const VARIANT& objectsToSave) noexcept;

    void writeContent(QERecordArchiveBase& archive) override;

private:
    CQESessionSaver& saver;
    const uint32_t saveOptions;
    const VARIANT& objectsToSave;
};

#endif
