// The saved record of a query info. Fields and links are saved elsewhere and named by their save
// ids; sort fields, parameter values, the two selection trees, the options and the TopN settings
// are written inside the record. 2305 added the TopN settings after the options, which older
// readers skip with the rest of the record.
#include "qequeryinfo.h"

#include "qeparametervalue.h"
#include "qeparametervalues.h"
#include "qepersisthelpers.h"
#include "qequerycollectors.h"
#include "qequeryoptions.h"
#include "qerangeinfonode.h"
#include "qerecordio.h"
#include "qesortfield.h"
#include "qesortfields.h"
#include "qetopninfo.h"

#include <vector>

namespace {

constexpr const char* kSourceFile = "QEQueryInfo";
constexpr uint16_t kQueryInfoVersion = 2305;
// Marks the first record version that holds the TopN list, so it must stay at 2305 when
// kQueryInfoVersion is raised. Raised along with it, load would pass over the settings that a 2305
// record does contain.
constexpr uint16_t kTopNInfosVersion = 2305;

} // namespace

// Must run before saveObject, which writes only the save ids of fields and links: here the fields
// the query uses are collected and handed to the state with this object, and the links are
// prepared through their collection. The first failure ends the preparation, and the query info is
// then not registered.
HRESULT CQEQueryInfo::prepareToSave(QESaveState& state) {
    QEFieldList fields;
    HRESULT hr = CollectQueryFields(this, fields, true, true);
    if (FAILED(hr))
        return hr;
    const std::vector<IQEPersist*> before = PersistablesOf(fields);
    PrepareCollectionToSave(links.p, state);
    PrepareCollectionToSave(topNInfos.p, state);
    hr = state.addQueryInfoToSave(this);
    if (FAILED(hr))
        return hr;
    return state.registerObject(this, before);
}

HRESULT CQEQueryInfo::saveObject(QESaveState& state, QERecordArchiveBase& archive) {
    // The record has no place for a join tree and load restores none, so a query info that carries
    // one is not meant to reach this point.
    QE_ASSERT(joinInfo == NULL);
    // The order of the writes from here to endRecord is the format. load reads the parts back in
    // the same sequence, so a part moved or added here needs the same change there, and a new part
    // also needs a version test in load.
    BeginSavedRecord(archive, state, kQETagQueryInfo, this, kQueryInfoVersion);
    SaveObjectReferences(requiredFields.p, state, kQETagRequiredFields, u"Field");
    // Sort fields and parameter values are not prepared: every element is written.
    SaveCollection(sortFields.p, state, kQETagSortFields, false);
    SaveObjectReferences(groupFields.p, state, kQETagGroupFields, u"Field");
    SaveObjectReferences(detailFields.p, state, kQETagDetailFields, u"Field");
    SaveCollection(parameterInputValues.p, state, kQETagParameterValues, false);
    SaveRangeInfo(rangeInfo, state, kQETagRangeInfo);
    SaveRangeInfo(groupRangeInfo, state, kQETagGroupRangeInfo);
    SaveObjectReferences(links.p, state, kQETagLinks, u"Link");
    archive.writeBool(u"SelectDistinctRecords", selectDistinctRecords);
    CComPtr<IQEQueryOptions> options;
    ThrowIfFailed(get_QueryOptions(&options));
    // The options write their own record inside this one, through the state's cookie. Options
    // without IQEPersist stop the save, because load expects an options record at this place in
    // every version it accepts.
    CComQIPtr<IQEPersist> persist(options);
    QE_ASSERT(persist != NULL);
    if (!persist)
        throw QEException(E_UNEXPECTED);
    ThrowIfFailed(persist->SaveObject(state.getCookie()));
    SaveCollection(topNInfos.p, state, kQETagTopNInfos, false);
    archive.endRecord();
    return S_OK;
}

HRESULT CQEQueryInfo::CreateFromArchive(CQEQueryInfo** ppQueryInfo, CQESession* session,
                                        QELoadState& state,
                                        QERecordArchiveBase& archive) noexcept {
    return CreateLooseFromArchive(ppQueryInfo, session, kSourceFile, state, archive);
}

void CQEQueryInfo::load(QELoadState& state, QERecordArchiveBase& archive) {
    setIsOffline(true);
    // The version is kept for the test near the end; the parts before the TopN settings are read
    // whatever it is. A failing step throws, which leaves the collections read so far filled.
    const uint16_t version = BeginLoadedRecord(archive, state, kQETagQueryInfo, this);
    // Shared by the three field lists: the getter supplies the list, and the field references
    // stored under the tag are then resolved into it.
    const auto loadFields = [&](HRESULT (STDMETHODCALLTYPE CQEQueryInfo::*getter)(IQEFields**),
                                const QEPersistTag& tag) {
        CComPtr<IQEFields> list;
        ThrowIfFailed((this->*getter)(&list));
        LoadObjectReferences<IQEField>(list.p, state, archive, tag, u"Field");
    };
    loadFields(&CQEQueryInfo::get_RequiredFields, kQETagRequiredFields);
    // The collections are this object's own classes, made on first use.
    CComPtr<IQESortFields> sorts;
    ThrowIfFailed(get_SortFields(&sorts));
    // The static_cast reaches append on the concrete class and is not checked at run time, so it
    // holds only while get_SortFields returns a CQESortFields. The parameter values below depend
    // on their getter in the same way.
    LoadCollectionRecords<CQESortField>(
        qeSession, state, archive, kQETagSortFields,
        [&](CQESortField& made) { return static_cast<CQESortFields*>(sorts.p)->append(&made); });
    loadFields(&CQEQueryInfo::get_GroupFields, kQETagGroupFields);
    loadFields(&CQEQueryInfo::get_DetailFields, kQETagDetailFields);
    CComPtr<IQEParameterValues> values;
    ThrowIfFailed(get_ParameterInputValues(&values));
    LoadCollectionRecords<CQEParameterValue>(
        qeSession, state, archive, kQETagParameterValues, [&](CQEParameterValue& made) {
            return static_cast<CQEParameterValues*>(values.p)->append(&made);
        });
    LoadRangeInfo(rangeInfo, qeSession, state, archive, kQETagRangeInfo);
    LoadRangeInfo(groupRangeInfo, qeSession, state, archive, kQETagGroupRangeInfo);
    CComPtr<IQELinks> linkList;
    ThrowIfFailed(get_Links(&linkList));
    LoadObjectReferences<IQELink>(linkList.p, state, archive, kQETagLinks, u"Link");
    archive.readBool(u"SelectDistinctRecords", selectDistinctRecords);
    CQEQueryOptions* options = nullptr;
    ThrowIfFailed(CQEQueryOptions::CreateFromArchive(&options, qeSession, state, archive));
    // Attach takes over the pointer without adding a reference; a plain assignment would add a
    // second one that nothing releases.
    queryOptions.Attach(options);
    // A record of version 2304 ends with the options, so this step is left out and no TopN
    // settings are loaded; one of version 2305 goes on to read them.
    if (version >= kTopNInfosVersion) {
        CComPtr<IQETopNInfos> settings;
        ThrowIfFailed(get_TopNInfos(&settings));
        LoadCollectionRecords<CQETopNInfo>(qeSession, state, archive, kQETagTopNInfos,
                                           [&](CQETopNInfo& made) { return settings->Add(&made); });
    }
    archive.endReadRecord();
}
