#include "qerecordio.h"

#include "qeloadstate.h"
#include "qepersisthelpers.h"
#include "qesavestate.h"

void BeginSavedRecord(QERecordArchiveBase& archive, QESaveState& state, const QEPersistTag& tag,
                      IQEPersist* object, uint16_t version) {
    archive.beginRecord(tag, state.getSaveId(object), version);
}

uint16_t BeginLoadedRecord(QERecordArchiveBase& archive, QELoadState& state,
                           const QEPersistTag& tag, IQEPersist* object) {
    uint32_t id = 0;
    uint16_t version = QERecordArchiveBase::kFirstVersion;
    ExpectRecord(archive, tag, id, version);
    ThrowIfFailed(state.registerObject(object, id));
    return version;
}
