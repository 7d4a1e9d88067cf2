// The saved record of a link: its fields as their save ids, its operator, join type and
// enforcement.
#include "qelink.h"

#include "qepersisthelpers.h"
#include "qerecordio.h"

#include <vector>

namespace {

constexpr const char* kSourceFile = "QELink";
// 2304 had no enforcement.
constexpr uint16_t kLinkVersion = 2305;

} // namespace

HRESULT CQELink::prepareToSave(QESaveState& state) {
    // These are borrowed pointers: each CComQIPtr releases its reference at the end of its pass,
    // and the link's own references keep the fields alive until registration.
    std::vector<IQEPersist*> before;
    for (IQEField* field : {fromField.p, toField.p}) {
        CComQIPtr<IQEPersist> persist(field);
        // An unset field gives a null pointer here and is left out of the prerequisites.
        if (persist)
            before.push_back(persist);
    }
    const HRESULT hr = state.addLinkToSave(this);
    if (FAILED(hr))
        return hr;
    // Passing the fields as prerequisites lets a load find them by id when it reaches the link.
    return state.registerObject(this, before);
}

HRESULT CQELink::saveObject(QESaveState& state, QERecordArchiveBase& archive) {
    // Names and order of the members written here must match those read in load.
    BeginSavedRecord(archive, state, kQETagLink, this, kLinkVersion);
    archive.writeUInt32(u"FromField", zx::qe::referenceId(fromField, state));
    archive.writeUInt32(u"ToField", zx::qe::referenceId(toField, state));
    archive.writeEnum(u"LinkOperator", int32_t(linkOperator), nullptr);
    archive.writeEnum(u"JoinType", int32_t(joinType), nullptr);
    archive.writeEnum(u"TableJoinEnforced", int32_t(enforceJoin), nullptr);
    archive.endRecord();
    return S_OK;
}

HRESULT CQELink::CreateFromArchive(CQELink** ppLink, CQESession* session, QELoadState& state,
                                   QERecordArchiveBase& archive) noexcept {
    return CreateLooseFromArchive(ppLink, session, kSourceFile, state, archive);
}

void CQELink::load(QELoadState& state, QERecordArchiveBase& archive) {
    setIsOffline(true);
    QERecordReader reader(archive, BeginLoadedRecord(archive, state, kQETagLink, this));
    uint32_t fromId = 0;
    uint32_t toId = 0;
    reader.u32(u"FromField", fromId);
    reader.u32(u"ToField", toId);
    // The ids become references through the load state, so the fields must already be known to it.
    fromField = zx::qe::optionalReference<IQEField>(state, fromId);
    toField = zx::qe::optionalReference<IQEField>(state, toId);
    reader.enumeration(u"LinkOperator", linkOperator);
    reader.enumeration(u"JoinType", joinType);
    // A 2304 record lacks this member, and a link read from one keeps the not enforced setting it
    // was constructed with.
    reader.enumeration(u"TableJoinEnforced", enforceJoin, 2305);
    archive.endReadRecord();
}
