// The semantic-view connection in saved data: the record "OmnivarConnection" with the
// connection's own record inside it and the mapping of the view's data connections to the
// child connections.
#include "qeomnivarconnection.h"

#include "qepersisthelpers.h"
#include "qeproperties.h"
#include "qerecordio.h"

namespace {

constexpr uint16_t kOmnivarConnectionVersion = 2305;

} // namespace

HRESULT CQEOmnivarConnection::prepareToSave(QESaveState& saveState) {
    const HRESULT hr = CQEConnection::prepareToSave(saveState);
    if (FAILED(hr))
        return hr;
    // The mapping is written with its registered elements only: they are registered here, so
    // that a mapping read from saved data is written again.
    return RunPersistStep(getQESession(), [&]() -> HRESULT {
        PrepareCollectionToSave(parentChildQUIDMapping.p, saveState);
        return S_OK;
    });
}

HRESULT CQEOmnivarConnection::saveObject(QESaveState& saveState, QERecordArchiveBase& archive) {
    return RunPersistStep(getQESession(), [&]() -> HRESULT {
        BeginSavedRecord(archive, saveState, kQETagOmnivarConnection, this,
                         kOmnivarConnectionVersion);
        const HRESULT hr = CQEConnection::saveObject(saveState, archive);
        if (FAILED(hr))
            return hr;
        SaveCollection(parentChildQUIDMapping.p, saveState, kQETagParentChildQUIDMapping, true);
        archive.endRecord();
        return S_OK;
    });
}

HRESULT CQEOmnivarConnection::CreateFromArchive(CQESession*, QELoadState&, QERecordArchiveBase&,
                                                uint16_t, uint32_t,
                                                CQEOmnivarConnection** ppConnection) noexcept {
    if (ppConnection)
        *ppConnection = nullptr;
    // Reading the view's connection back comes with the view load.
    return E_NOTIMPL;
}
