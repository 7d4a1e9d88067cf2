/*
 * Joins the archive to the save and load states at the start of a record, so that an object's id
 * is written on saving and bound to the new object on loading. It also reads byte values into
 * malloc memory.
 */
#include "qerecordio.h"

#include "qeloadstate.h"
#include "qepersisthelpers.h"
#include "qesavestate.h"

#include <cstdlib>
#include <cstring>
#include <memory>

void BeginSavedRecord(QERecordArchiveBase& archive, QESaveState& state, const QEPersistTag& tag,
                      IQEPersist* object, uint16_t version) {
    archive.beginRecord(tag, state.getSaveId(object), version);
}

uint16_t BeginLoadedRecord(QERecordArchiveBase& archive, QELoadState& state,
                           const QEPersistTag& tag, IQEPersist* object) {
    uint32_t id = 0;
    uint16_t version = QERecordArchiveBase::kFirstVersion;
    ExpectRecord(archive, tag, id, version);
    // Registered before the record's contents are read, so that records nested inside can already
    // refer to this object.
    ThrowIfFailed(state.registerObject(object, id));
    return version;
}

BYTE* ReadHeapBytes(QERecordArchiveBase& archive, std::u16string_view name, uint32_t& length) {
    std::unique_ptr<BYTE[]> bytes;
    length = 0;
    uint32_t count = 0;
    archive.readBytes(name, bytes, count);
    if (count == 0)
        return nullptr;
    // The archive delivers an array from new, so the bytes are copied into a block that the
    // receiver must release with free. An empty value gives null and length 0.
    auto* heap = static_cast<BYTE*>(std::malloc(count));
    if (!heap)
        throw QEException(E_OUTOFMEMORY);
    std::memcpy(heap, bytes.get(), count);
    length = count;
    return heap;
}
