// The saved record of a summary field: its operation, its summarized field as its save id and
// its id.
#include "qesummaryfield.h"

#include "qepersisthelpers.h"
#include "qerecordio.h"

namespace {

constexpr const char* kSourceFile = "QESummaryField";
// 2304 had no id.
constexpr uint16_t kSummaryFieldVersion = 2305;

// Saved data holds only the ten operations: another number could not be loaded again.
void requireOperation(int32_t operation) {
    // Both saveObject and load come through here, and the number is refused by exception, not by a
    // returned code: 1 and 10 pass, while 0 or 11 throws E_INVALIDARG.
    if (operation < QESummaryOp_Sum || operation > QESummaryOp_PopVariance)
        throw QEException(E_INVALIDARG);
}

} // namespace

// The summarized field is required here and must offer IQEPersist, otherwise E_UNEXPECTED is
// raised. Registration names it as the predecessor, because load resolves its id at once while
// reading this record.
HRESULT CQESummaryField::prepareToSave(QESaveState& state) {
    CComQIPtr<IQEPersist> summarized(summarizedField);
    QE_ASSERT(summarized != NULL);
    if (!summarized)
        return raise(E_UNEXPECTED);
    const HRESULT hr = state.addSummaryFieldToSave(this);
    if (FAILED(hr))
        return hr;
    return registerForSaveAfter(state, this, summarized);
}

HRESULT CQESummaryField::saveObject(QESaveState& state, QERecordArchiveBase& archive) {
    // Checked before the record is begun, so a refused operation leaves no half-written record in
    // the archive.
    requireOperation(summaryOperation);
    BeginSavedRecord(archive, state, kQETagSummaryField, this, kSummaryFieldVersion);
    archive.writeEnum(u"SummaryOperation", summaryOperation, nullptr);
    // The id travels as a signed number and load casts it back: 4294967295 is written as -1 and
    // becomes 4294967295 again.
    archive.writeInt32(u"SummarizedField", int32_t(zx::qe::referenceId(summarizedField, state)));
    archive.writeString(u"Id", id);
    archive.endRecord();
    return S_OK;
}

HRESULT CQESummaryField::CreateFromArchive(CQESummaryField** ppObject, CQESession* session,
                                           QELoadState& state,
                                           QERecordArchiveBase& archive) noexcept {
    return CreateLooseFromArchive(ppObject, session, kSourceFile, state, archive);
}

void CQESummaryField::load(QELoadState& state, QERecordArchiveBase& archive) {
    setIsOffline(true);
    QERecordReader reader(archive, BeginLoadedRecord(archive, state, kQETagSummaryField, this));
    // Read into a local first, so a refused number leaves the member as it was.
    int32_t operation = 0;
    archive.readEnum(u"SummaryOperation", operation, nullptr);
    requireOperation(operation);
    summaryOperation = operation;
    int32_t summarizedId = 0;
    reader.i32(u"SummarizedField", summarizedId);
    summarizedField = zx::qe::optionalReference<IQEField>(state, uint32_t(summarizedId));
    reader.text(u"Id", id, kSummaryFieldVersion);
    archive.endReadRecord();
}
