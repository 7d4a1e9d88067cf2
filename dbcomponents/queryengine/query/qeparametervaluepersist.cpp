// The saved record of a parameter value: its parameter as its save id and its value element.
#include "qeparametervalue.h"

#include "qepersisthelpers.h"
#include "qerecordio.h"

namespace {

constexpr const char* kSourceFile = "QEParameterValue";
// Goes into each record written. When loading, the version handed to the reader is the one found
// in the record, not this constant.
constexpr uint16_t kParameterValueVersion = 2304;

} // namespace

HRESULT CQEParameterValue::prepareToSave(QESaveState& state) {
    // A value without a parameter gives a null pointer here, so it cannot be saved and the call
    // ends with E_UNEXPECTED, as it does for a parameter object that has no IQEPersist.
    CComQIPtr<IQEPersist> persist(parameter);
    QE_ASSERT(persist != NULL);
    if (!persist)
        return SetQEError(kSourceFile, 0, E_UNEXPECTED, 0, getQESession());
    return registerForSaveAfter(state, this, persist);
}

HRESULT CQEParameterValue::saveObject(QESaveState& state, QERecordArchiveBase& archive) {
    // Fields are written in the order in which load reads them: the parameter's id, then the
    // value. A change to one side needs the same change to the other.
    BeginSavedRecord(archive, state, kQETagParameterValue, this, kParameterValueVersion);
    archive.writeUInt32(u"Parameter", zx::qe::referenceId(parameter, state));
    QERecordWriter(archive, &state, getQESession()).value(kQETagValue, value);
    archive.endRecord();
    return S_OK;
}

HRESULT CQEParameterValue::CreateFromArchive(CQEParameterValue** ppObject, CQESession* session,
                                             QELoadState& state,
                                             QERecordArchiveBase& archive) noexcept {
    return CreateLooseFromArchive(ppObject, session, kSourceFile, state, archive);
}

void CQEParameterValue::load(QELoadState& state, QERecordArchiveBase& archive) {
    // A loaded value counts as offline from the start, before anything is read from its record.
    setIsOffline(true);
    const uint16_t version = BeginLoadedRecord(archive, state, kQETagParameterValue, this);
    uint32_t parameterId = 0;
    archive.readUInt32(u"Parameter", parameterId);
    parameter = zx::qe::optionalReference<IQEParameter>(state, parameterId);
    // Straight into the value, without the coercion Value put applies.
    QERecordReader(archive, version, &state, getQESession()).value(kQETagValue, value);
    archive.endReadRecord();
}
