// The saved record of a TopN setting: its two fields as their save ids and its four settings.
#include "qetopninfo.h"

#include "qepersisthelpers.h"
#include "qerecordio.h"

#include <vector>

namespace {

constexpr const char* kSourceFile = "QETopNInfo";
// 2305 held nothing; 2306 holds the setting.
constexpr uint16_t kTopNInfoVersion = 2306;

} // namespace

// Collects the fields that must be registered before this setting. An unset field, or one without
// IQEPersist, is left out: with only a group field the list has one entry, with neither it is
// empty.
HRESULT CQETopNInfo::prepareToSave(QESaveState& state) {
    std::vector<IQEPersist*> before;
    for (IUnknown* field : {static_cast<IUnknown*>(groupField.p),
                            static_cast<IUnknown*>(summaryField.p)}) {
        // The list keeps plain pointers after this smart pointer lets go. They stay valid because
        // the setting's own members hold the fields.
        CComQIPtr<IQEPersist> persist(field);
        if (persist)
            before.push_back(persist);
    }
    return state.registerObject(this, before);
}

// The names and their order are the ones load reads, so a change here needs the same change there.
HRESULT CQETopNInfo::saveObject(QESaveState& state, QERecordArchiveBase& archive) {
    BeginSavedRecord(archive, state, kQETagTopNInfo, this, kTopNInfoVersion);
    archive.writeUInt32(u"GroupField", zx::qe::referenceId(groupField, state));
    archive.writeUInt32(u"SummaryField", zx::qe::referenceId(summaryField, state));
    archive.writeBool(u"DoTopN", doTopN);
    archive.writeInt32(u"NumberToDo", numberToDo);
    archive.writeBool(u"IncludeTies", includeTies);
    archive.writeBool(u"IncludeOthers", includeOthers);
    archive.endRecord();
    return S_OK;
}

// Since this is noexcept, an exception that left the helper would end the program, so errors have
// to come back as its result.
HRESULT CQETopNInfo::CreateFromArchive(CQETopNInfo** ppObject, CQESession* session,
                                       QELoadState& state,
                                       QERecordArchiveBase& archive) noexcept {
    return CreateLooseFromArchive(ppObject, session, kSourceFile, state, archive);
}

void CQETopNInfo::load(QELoadState& state, QERecordArchiveBase& archive) {
    setIsOffline(true);
    QERecordReader reader(archive, BeginLoadedRecord(archive, state, kQETagTopNInfo, this));
    uint32_t groupId = 0;
    uint32_t summaryId = 0;
    // Each read passes 2306, the first version that holds these values. The two ids go through
    // locals because they must be resolved to objects before the members can take them.
    reader.u32(u"GroupField", groupId, kTopNInfoVersion);
    reader.u32(u"SummaryField", summaryId, kTopNInfoVersion);
    groupField = zx::qe::optionalReference<IQEField>(state, groupId);
    summaryField = zx::qe::optionalReference<IQESummaryField>(state, summaryId);
    // The plain settings are read directly into the members, which start as top groups, -1, no
    // ties and no others.
    reader.flag(u"DoTopN", doTopN, kTopNInfoVersion);
    reader.i32(u"NumberToDo", numberToDo, kTopNInfoVersion);
    reader.flag(u"IncludeTies", includeTies, kTopNInfoVersion);
    reader.flag(u"IncludeOthers", includeOthers, kTopNInfoVersion);
    archive.endReadRecord();
}
