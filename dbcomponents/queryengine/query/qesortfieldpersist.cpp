// The saved record of a sort field: its field as its save id and its direction.
#include "qesortfield.h"

#include "qepersisthelpers.h"
#include "qerecordio.h"

namespace {

constexpr const char* kSourceFile = "QESortField";
constexpr uint16_t kSortFieldVersion = 2304;

} // namespace

HRESULT CQESortField::prepareToSave(QESaveState& state) {
    CComQIPtr<IQEPersist> field(sortedField);
    QE_ASSERT(field != NULL);
    if (!field)
        return SetQEError(kSourceFile, 0, E_UNEXPECTED, 0, getQESession());
    return registerForSaveAfter(state, this, field);
}

HRESULT CQESortField::saveObject(QESaveState& state, QERecordArchiveBase& archive) {
    // The query info writes its sort fields without preparing them: the field is checked here
    // too, so that no record of a sort field without a field is written.
    QE_ASSERT(sortedField != NULL);
    if (!sortedField)
        return SetQEError(kSourceFile, 0, E_UNEXPECTED, 0, getQESession());
    BeginSavedRecord(archive, state, kQETagSortField, this, kSortFieldVersion);
    archive.writeUInt32(u"Field", zx::qe::referenceId(sortedField, state));
    archive.writeBool(u"Ascending", isAscending);
    archive.endRecord();
    return S_OK;
}

HRESULT CQESortField::CreateFromArchive(CQESortField** ppObject, CQESession* session,
                                        QELoadState& state,
                                        QERecordArchiveBase& archive) noexcept {
    return CreateLooseFromArchive(ppObject, session, kSourceFile, state, archive);
}

void CQESortField::load(QELoadState& state, QERecordArchiveBase& archive) {
    setIsOffline(true);
    BeginLoadedRecord(archive, state, kQETagSortField, this);
    uint32_t fieldId = 0;
    archive.readUInt32(u"Field", fieldId);
    sortedField = zx::qe::optionalReference<IQEField>(state, fieldId);
    archive.readBool(u"Ascending", isAscending);
    archive.endReadRecord();
}
