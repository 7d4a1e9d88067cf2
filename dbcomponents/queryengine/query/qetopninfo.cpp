/*
 * Creates TopN settings and gives access to their values. The setters store straight into the
 * members and cannot fail, while the getters pass the member to shared property helpers together
 * with the source name and the session. Flags are kept as bool, so they are converted from
 * VARIANT_BOOL on the way in and back on the way out.
 */
#include "qetopninfo.h"

#include "qecollectioncreate.h"
#include "qeplainproperties.h"

namespace {

constexpr const char* kSourceFile = "QETopNInfo";

// VARIANT_TRUE is -1, so a caller that puts 1 stores false: 1 == -1 does not hold.
bool isVariantTrue(VARIANT_BOOL value) noexcept {
    return value == VARIANT_TRUE;
}

} // namespace

HRESULT CQETopNInfo::CreateInstance(CQETopNInfo** ppInfo, CQESession* session) noexcept {
    // The new object gets its session inside the callback, whose result goes back to the creating
    // helper.
    return CreateQECollection(ppInfo, session, kSourceFile, [session](CQETopNInfo& made) {
        return made.setQESession(session, true);
    });
}

HRESULT CQETopNInfo::getFlag(bool flag, VARIANT_BOOL* out) const {
    return GetFlagProperty({kSourceFile, getQESession()}, flag, out);
}

HRESULT CQETopNInfo::get_GroupField(IQEField** ppField) {
    return GetObjectProperty({kSourceFile, getQESession()}, groupField.p, ppField);
}

HRESULT CQETopNInfo::put_GroupField(IQEField* field) {
    // The smart pointer takes a reference on the new field and releases the previous one.
    groupField = field;
    return S_OK;
}

HRESULT CQETopNInfo::get_SummaryField(IQESummaryField** ppField) {
    return GetObjectProperty({kSourceFile, getQESession()}, summaryField.p, ppField);
}

HRESULT CQETopNInfo::put_SummaryField(IQESummaryField* field) {
    summaryField = field;
    return S_OK;
}

HRESULT CQETopNInfo::get_DoTopN(VARIANT_BOOL* pDoTopN) {
    return getFlag(doTopN, pDoTopN);
}

HRESULT CQETopNInfo::put_DoTopN(VARIANT_BOOL value) {
    doTopN = isVariantTrue(value);
    return S_OK;
}

HRESULT CQETopNInfo::get_NumberToDo(LONG* pNumber) {
    return GetPlainProperty({kSourceFile, getQESession()}, numberToDo, pNumber);
}

HRESULT CQETopNInfo::put_NumberToDo(LONG number) {
    numberToDo = number;
    return S_OK;
}

HRESULT CQETopNInfo::get_IncludeTies(VARIANT_BOOL* pIncludeTies) {
    return getFlag(includeTies, pIncludeTies);
}

HRESULT CQETopNInfo::put_IncludeTies(VARIANT_BOOL value) {
    includeTies = isVariantTrue(value);
    return S_OK;
}

HRESULT CQETopNInfo::get_IncludeOthers(VARIANT_BOOL* pIncludeOthers) {
    return getFlag(includeOthers, pIncludeOthers);
}

HRESULT CQETopNInfo::put_IncludeOthers(VARIANT_BOOL value) {
    includeOthers = isVariantTrue(value);
    return S_OK;
}
