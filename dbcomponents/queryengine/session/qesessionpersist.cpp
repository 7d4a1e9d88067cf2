// The saved record of a session: its connections and what the save collected for it.
#include "qesession.h"

#include "qeconnection.h"
#include "qelink.h"
#include "qequeryinfo.h"
#include "qesummaryfield.h"
#include "qepersisthelpers.h"
#include "qerecordio.h"

#include "atl/comptr.h"

namespace {

constexpr const char* kSourceFile = "QESession";
// 2304 had no query infos.
constexpr uint16_t kSessionVersion = 2306;
constexpr uint16_t kQueryInfosVersion = 2305;

// Reads a collection of objects that no parent holds: each is made by its class from its record
// and stays with the load state (which the loader's caller reads them from).
template <class C>
void readLooseRecords(CQESession* session, QELoadState& state, QERecordArchiveBase& archive,
                      const QEPersistTag& tag) {
    LoadCollectionRecords<C>(session, state, archive, tag, [](C&) { return S_OK; });
}

} // namespace

HRESULT CQESession::prepareToSave(QESaveState& state) {
    return state.registerObject(this);
}

// The order of the collections is the format: connections, summary fields, links, query infos.
// load reads them in the same order, so a change here needs the same change there and a new
// version number.
HRESULT CQESession::saveObject(QESaveState& state, QERecordArchiveBase& archive) {
    BeginSavedRecord(archive, state, kQETagSession, this, kSessionVersion);
    CComPtr<IQEConnections> list;
    const HRESULT hr = get_Connections(&list);
    if (FAILED(hr))
        return hr;
    SaveCollection(list.p, state, kQETagConnections, true);
    // These three collections come from the save state and not from the session, which holds no
    // list of them here.
    zx::qe::saveElements(state.getSummaryFieldsToSave(), state, kQETagSummaryFields, false);
    zx::qe::saveElements(state.getLinksToSave(), state, kQETagLinks, false);
    zx::qe::saveElements(state.getQueryInfosToSave(), state, kQETagQueryInfos, false);
    archive.endRecord();
    // Format 1 closes the session with an empty record of its own, written after the session
    // record has ended; load does not read it.
    if (archive.getFormat() == 1) {
        archive.beginRecord(kQETagSessionEnd, 0, QERecordArchiveBase::kFirstVersion);
        archive.endRecord();
    }
    return S_OK;
}

// The method is noexcept, so the reading runs inside RunPersistStep, and an exception that got
// past it would end the process.
HRESULT CQESession::load(QELoadState& state, QERecordArchiveBase& archive) noexcept {
    return RunPersistStep(this, [&] {
        const uint16_t version = BeginLoadedRecord(archive, state, kQETagSession, this);
        const uint32_t count = archive.readCollection(kQETagConnections);
        for (uint32_t i = 0; i < count; ++i) {
            QEPersistTag tag{};
            uint32_t id = 0;
            uint16_t recordVersion = QERecordArchiveBase::kFirstVersion;
            archive.readRecord(tag, id, recordVersion);
            // Stays in place when the tag is neither of the two known kinds, so an unknown record
            // fails the load and is not skipped.
            HRESULT hr = E_UNEXPECTED;
            CQEConnection* connection = nullptr;
            if (TagsMatch(tag, kQETagConnection))
                hr = CQEConnection::CreateFromArchive(this, state, archive, recordVersion, id,
                                                      &connection);
            else if (TagsMatch(tag, kQETagOmnivarConnection))
                hr = E_NOTIMPL; // semantic-view connections come later
            if (SUCCEEDED(hr)) {
                hr = addConnection(connection);
                // Drops the reference from CreateFromArchive whether or not the add succeeded, so
                // a connection that stays must be held by the session itself.
                static_cast<IQEConnection*>(connection)->Release();
            }
            // The first failure ends the load. Connections added before it are not taken out again
            // by this method.
            if (FAILED(hr))
                return SetQEErrorFromComCall(this, hr, kSourceFile, 0);
        }
        archive.endReadCollection();
        readLooseRecords<CQESummaryField>(this, state, archive, kQETagSummaryFields);
        readLooseRecords<CQELink>(this, state, archive, kQETagLinks);
        // A record of version 2304 ends after the links, and reading on would take other data for
        // query infos. Versions 2305 and 2306 both have the collection.
        if (version >= kQueryInfosVersion)
            readLooseRecords<CQEQueryInfo>(this, state, archive, kQETagQueryInfos);
        archive.endReadRecord();
        return S_OK;
    });
}
