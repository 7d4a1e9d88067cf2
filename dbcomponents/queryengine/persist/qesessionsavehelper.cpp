/*
 * Hands the archive opened by the save chain back to the saver, together with the options and
 * objects given at construction.
 */
#include "qesessionsavehelper.h"

#include "qesessionsaver.h"

QESessionSaveHelper::QESessionSaveHelper(CQESessionSaver& owner, uint32_t options,
                                         const VARIANT& objects) noexcept
    : QESaveHelper(owner.getQESession()), saver(owner), saveOptions(options),
      objectsToSave(objects) {}

void QESessionSaveHelper::writeContent(QERecordArchiveBase& archive) {
    saver.writeContent(archive, saveOptions, objectsToSave);
}
