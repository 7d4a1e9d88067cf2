// The query info's life, its properties and lazy collections, and the members whose work comes
// with the semantic views.
#include "qequeryinfo.h"

#include "qecollectioncreate.h"
#include "qeenumnumber.h"
#include "qefields.h"
#include "qelinks.h"
#include "qeparametervalues.h"
#include "qeplainproperties.h"
#include "qequeryoptions.h"
#include "qesortfields.h"
#include "qetopninfos.h"

#include "atl/comvariant.h"
#include "zxdb_shared/zxdb_dbapi.h"

#include <tuple>
#include <utility>

namespace {

// The source name passed to SetQEError, CreateQECollection and the property helpers, so errors
// raised through them name the same source.
constexpr const char* kSourceFile = "QEQueryInfo";

// The factory of a collection class C, whose CreateInstance takes (out, session), made into
// the slot of interface I.
template <class C, class I>
auto classFactory(CQESession* session) {
    // The session is captured as a bare pointer. That holds because lazyGet runs the factory
    // within the same call and does not store it.
    return [session](CComPtr<I>& slot) {
        C* made = nullptr;
        const HRESULT hr = C::CreateInstance(&made, session);
        // Attach takes over the reference from CreateInstance without adding one; a plain
        // assignment would add a second and leak the object. On failure the slot stays empty.
        if (SUCCEEDED(hr))
            slot.Attach(made);
        return hr;
    };
}

} // namespace

HRESULT CQEQueryInfo::CreateInstance(CQEQueryInfo** ppQueryInfo, CQESession* session) noexcept {
    return CreateQECollection(ppQueryInfo, session, kSourceFile, [session](CQEQueryInfo& made) {
        return made.setQESession(session, true);
    });
}

CQEQueryInfo::CQEQueryInfo() noexcept {
    // Runs after the member initialisers, so what it writes replaces the zeroes of dbQueryOptions.
    InitDbQueryOptions(&dbQueryOptions);
}

CQEQueryInfo::~CQEQueryInfo() {
    // Harmless after prepareForDeletion, which has already emptied the same members. The
    // modifications record is freed only here, so it outlives that earlier call.
    releaseAll();
    freeModificationsRecord();
}

void CQEQueryInfo::prepareForDeletion() {
    releaseAll();
}

// The moves leave each pointer null and the keep-alive vector empty; the references drop when the
// tuple dies at the closing brace. A second call therefore releases nothing.
void CQEQueryInfo::releaseAll() noexcept {
    // Moved out first: a released object may reach back into this one.
    auto held = std::make_tuple(std::move(requiredFields), std::move(sortFields),
                                std::move(groupFields), std::move(detailFields),
                                std::move(parameterInputValues), std::move(rangeInfo),
                                std::move(groupRangeInfo), std::move(joinInfo), std::move(links),
                                std::move(queryOptions), std::move(topNInfos),
                                std::move(propertiesCache), std::move(usedConnections),
                                std::move(keepAliveObjects), std::move(viewConnection));
}

HRESULT CQEQueryInfo::raise(HRESULT hr) const noexcept {
    return SetQEError(kSourceFile, 0, hr, 0, qeSession);
}

bool CQEQueryInfo::usesQueryDefinition() const noexcept {
    return queryType == QueryType_Tables || queryType == QueryType_StoredProcedure ||
           queryType == QueryType_SingleTable;
}

// Tests the slot instead of calling get_ParameterInputValues, so counting never creates the
// collection. A failing get_Count also gives 0.
LONG CQEQueryInfo::getNParameters() const noexcept {
    LONG count = 0;
    if (!parameterInputValues || FAILED(parameterInputValues->get_Count(&count)))
        return 0;
    return count;
}

// Appends to the list without clearing it. With moveLongValuesLast, fields typed string, memo,
// number, blob come out as string, number, memo, blob. On failure the list keeps the fields
// appended so far, while long values already set aside are not in it.
HRESULT CQEQueryInfo::getRequiredFieldList(std::vector<CComPtr<IQEField>>& list,
                                           bool moveLongValuesLast) const {
    if (!requiredFields)
        return S_OK;
    LONG count = 0;
    HRESULT hr = requiredFields->get_Count(&count);
    if (FAILED(hr))
        return hr;
    std::vector<CComPtr<IQEField>> longValues;
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IQEField> field;
        hr = requiredFields->get_Item(CComVariant(int32_t(i)), &field);
        if (FAILED(hr))
            return hr;
        // A null field, or one whose type is not obtained, stays QEUnknownValue and so keeps its
        // place among the ordinary fields. Null entries do reach the list.
        int32_t type = QEUnknownValue;
        if (moveLongValuesLast && field)
            GetEnumNumber(*field.p, &IQEField::get_DataType, type);
        if (moveLongValuesLast && (type == QEMemoValue || type == QEBlobValue))
            longValues.push_back(std::move(field));
        else
            list.push_back(std::move(field));
    }
    for (CComPtr<IQEField>& field : longValues)
        list.push_back(std::move(field));
    return S_OK;
}

// Each call adds one more reference, even for an object already held; all of them go in
// releaseAll.
void CQEQueryInfo::keepAlive(IQEBase* object) {
    if (object)
        keepAliveObjects.emplace_back(object);
}

// Both out pointers are optional and are reset before the failure returns, so a caller never reads
// stale values from them.
HRESULT CQEQueryInfo::processOmnivarField(IQEField*, bool* leaveOut, IQEFields** mappedFields) {
    if (leaveOut)
        *leaveOut = false;
    if (mappedFields)
        *mappedFields = nullptr;
    return E_NOTIMPL;
}

// ---- Lazy collections ------------------------------------------------------------------------

template <class I, class Factory>
HRESULT CQEQueryInfo::lazyGet(CComPtr<I>& slot, I** out, Factory&& factory) {
    if (!out)
        return raise(E_POINTER);
    *out = nullptr;
    // The factory runs only while the slot is empty. A failed one leaves it empty, so the next
    // call tries again.
    if (!slot) {
        const HRESULT hr = factory(slot);
        if (FAILED(hr))
            return hr;
    }
    // Catches a factory that reports success but delivers nothing. Past this point the temporary
    // copy adds a reference that Detach hands to the caller, while the slot keeps its own.
    if (!slot)
        return raise(E_FAIL);
    *out = CComPtr<I>(slot).Detach();
    return S_OK;
}

// Has its own factory because CQEFields::Create takes two flags that classFactory does not pass.
HRESULT CQEQueryInfo::lazyFields(CComPtr<IQEFields>& slot, IQEFields** out) {
    return lazyGet(slot, out, [this](CComPtr<IQEFields>& made) {
        CQEFields* fields = nullptr;
        const HRESULT hr = CQEFields::Create(&fields, qeSession, false, true);
        if (SUCCEEDED(hr))
            made.Attach(fields);
        return hr;
    });
}

// Later calls return the same object, so fields a client adds stay with the query. Merely calling
// this creates the collection, which code testing the slot for null will notice.
HRESULT CQEQueryInfo::get_RequiredFields(IQEFields** ppFields) {
    return lazyFields(requiredFields, ppFields);
}

HRESULT CQEQueryInfo::get_GroupFields(IQEFields** ppFields) {
    return lazyFields(groupFields, ppFields);
}

HRESULT CQEQueryInfo::get_DetailFields(IQEFields** ppFields) {
    return lazyFields(detailFields, ppFields);
}

HRESULT CQEQueryInfo::get_SortFields(IQESortFields** ppSortFields) {
    return lazyGet(sortFields, ppSortFields, classFactory<CQESortFields, IQESortFields>(qeSession));
}

// After the first successful call getParameterValues no longer returns null, even while the
// collection is empty.
HRESULT CQEQueryInfo::get_ParameterInputValues(IQEParameterValues** ppParameterValues) {
    return lazyGet(parameterInputValues, ppParameterValues,
                   classFactory<CQEParameterValues, IQEParameterValues>(qeSession));
}

HRESULT CQEQueryInfo::get_Links(IQELinks** ppLinks) {
    return lazyGet(links, ppLinks, classFactory<CQELinks, IQELinks>(qeSession));
}

// Returns the object given to setQueryOptions if there is one; after a null was set there, the
// next call makes a new one.
HRESULT CQEQueryInfo::get_QueryOptions(IQEQueryOptions** ppOptions) {
    return lazyGet(queryOptions, ppOptions,
                   classFactory<CQEQueryOptions, IQEQueryOptions>(qeSession));
}

HRESULT CQEQueryInfo::get_TopNInfos(IQETopNInfos** ppTopNInfos) {
    return lazyGet(topNInfos, ppTopNInfos, classFactory<CQETopNInfos, IQETopNInfos>(qeSession));
}

// ---- Trees -----------------------------------------------------------------------------------

template <class I>
HRESULT CQEQueryInfo::getTree(const CComPtr<I>& slot, I** out) const {
    // Unlike the collections, a tree is never made on demand. The result is cleared first so that
    // it is null when no tree is set.
    if (out)
        *out = nullptr;
    return GetObjectProperty({kSourceFile, qeSession}, slot.p, out);
}

HRESULT CQEQueryInfo::get_RangeInfo(IQERangeInfoNode** ppRangeInfo) {
    return getTree(rangeInfo, ppRangeInfo);
}

// The tree is shared, not copied, so later changes to it show in the query. Null removes the
// selection, and get_RangeInfo then fails.
HRESULT CQEQueryInfo::put_RangeInfo(IQERangeInfoNode* tree) {
    rangeInfo = tree;
    return S_OK;
}

HRESULT CQEQueryInfo::get_GroupRangeInfo(IQERangeInfoNode** ppRangeInfo) {
    return getTree(groupRangeInfo, ppRangeInfo);
}

HRESULT CQEQueryInfo::put_GroupRangeInfo(IQERangeInfoNode* tree) {
    groupRangeInfo = tree;
    return S_OK;
}

HRESULT CQEQueryInfo::get_JoinInfo(IQEJoinNode** ppJoinInfo) {
    return getTree(joinInfo, ppJoinInfo);
}

HRESULT CQEQueryInfo::put_JoinInfo(IQEJoinNode* tree) {
    joinInfo = tree;
    return S_OK;
}

// ---- Plain properties ------------------------------------------------------------------------

HRESULT CQEQueryInfo::get_SelectDistinctRecords(VARIANT_BOOL* pDistinct) {
    return GetFlagProperty({kSourceFile, qeSession}, selectDistinctRecords, pDistinct);
}

HRESULT CQEQueryInfo::put_SelectDistinctRecords(VARIANT_BOOL distinct) {
    // Any nonzero value counts as true, so 1 works as well as VARIANT_TRUE, which is -1.
    selectDistinctRecords = distinct != VARIANT_FALSE;
    return S_OK;
}

// ---- Planned work: the semantic views come later ---------------------------------------------

template <class I>
HRESULT CQEQueryInfo::notBuiltYet(I** out) const {
    // Only the null pointer goes through raise; E_NOTIMPL is returned directly.
    if (!out)
        return raise(E_POINTER);
    *out = nullptr;
    return E_NOTIMPL;
}

// The fields that row-level filters of a semantic view need come with the views.
HRESULT CQEQueryInfo::get_HiddenFields(IQEFields** ppFields) {
    return notBuiltYet(ppFields);
}
