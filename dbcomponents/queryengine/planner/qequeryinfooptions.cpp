// The query info's driver options block: refreshed from its QueryOptions object, with the SQL
// modifications record that it owns, made once from the options' SQLModifications.
#include "qequeryinfo.h"

#include "iqequerymodifications.h"

#include "atl/comptr.h"
#include "win/oleauto.h"
#include "zxdb_shared/zxdb_dbapi.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"

#include <cstdlib>

namespace {

// The flag as 0 or 1 into the word, only when its getter succeeds.
template <class I>
void readFlag(I& object, HRESULT (STDMETHODCALLTYPE I::*getter)(VARIANT_BOOL*), DbFlag& word) {
    VARIANT_BOOL value = VARIANT_FALSE;
    if (SUCCEEDED((object.*getter)(&value)))
        word = value != VARIANT_FALSE ? 1 : 0;
}

// A C-heap copy of the text the getter gives; null when it fails or gives no string (or the
// copy cannot be made).
DbChar* readText(IQEQueryModifications& modifications,
                 HRESULT (STDMETHODCALLTYPE IQEQueryModifications::*getter)(BSTR*)) {
    BSTR text = nullptr;
    DbChar* copy = nullptr;
    if (SUCCEEDED((modifications.*getter)(&text)) && text)
        copy = DuplicateWideString(text);
    SysFreeString(text);
    return copy;
}

} // namespace

void CQEQueryInfo::makeModificationsRecord(IQEQueryOptions& options) {
    CComPtr<IQEQueryModifications> modifications;
    if (FAILED(options.get_SQLModifications(&modifications)) || !modifications)
        return;
    auto* record = static_cast<DbQueryModifications*>(std::malloc(sizeof(DbQueryModifications)));
    if (!record)
        return; // the next call tries again
    InitDbQueryModifications(record);
    IQEQueryModifications& from = *modifications;
    readFlag(from, &IQEQueryModifications::get_OverrideFrom, record->overrideFrom);
    record->fromPrefix = readText(from, &IQEQueryModifications::get_FromPrefix);
    record->fromSuffix = readText(from, &IQEQueryModifications::get_FromSuffix);
    readFlag(from, &IQEQueryModifications::get_OverrideWhere, record->overrideWhere);
    record->wherePrefix = readText(from, &IQEQueryModifications::get_WherePrefix);
    record->whereSuffix = readText(from, &IQEQueryModifications::get_WhereSuffix);
    readFlag(from, &IQEQueryModifications::get_OverrideOrderBy, record->overrideOrderBy);
    record->orderByPrefix = readText(from, &IQEQueryModifications::get_OrderByPrefix);
    record->orderBySuffix = readText(from, &IQEQueryModifications::get_OrderBySuffix);
    dbQueryOptions.queryModifications = record;
}

void CQEQueryInfo::freeModificationsRecord() noexcept {
    FreeDbQueryModifications(&dbQueryOptions);
}

const DbQueryOptions& CQEQueryInfo::getDbQueryOptions(bool withModifications) {
    if (!queryOptions)
        return dbQueryOptions;
    IQEQueryOptions& options = *queryOptions;
    if (withModifications && !dbQueryOptions.queryModifications)
        makeModificationsRecord(options);
    ULONG maxRecords = 0;
    if (SUCCEEDED(options.get_MaxRecordsToRead(&maxRecords)))
        dbQueryOptions.maxRecordsToRead = maxRecords;
    if (noRecordLimit)
        dbQueryOptions.maxRecordsToRead = 0;
    readFlag(options, &IQEQueryOptions::get_UseRobustPlan, dbQueryOptions.useRobustPlan);
    readFlag(options, &IQEQueryOptions::get_MaintainPre9Behaviour,
             dbQueryOptions.maintainPre9Behaviour);
    readFlag(options, &IQEQueryOptions::get_LinkOrderingEnforced,
             dbQueryOptions.linkOrderingEnforced);
    return dbQueryOptions;
}
