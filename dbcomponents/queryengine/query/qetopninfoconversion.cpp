/*
 * Turns a TopN setting into the driver's record. The field records are built first, each in an
 * owner that frees it on an early return, then the plain values are read into locals. The target
 * record is written only when nothing can fail any more, and ownership of the field records passes
 * to it at that point.
 */
#include "qetopninfoconversion.h"

#include "iqesummaryfield.h"
#include "makedbfieldinfo.h"

#include "atl/comptr.h"
#include "zxdb_shared/zxdb_dbapi.h"
#include "zxdb_shared/zxdb_query.h"
#include "zxdb_shared/zxdb_records.h"

#include <cstdlib>
#include <memory>

namespace {

// A field record on the C heap that goes with its strings unless it is handed over.
struct HeapFieldInfoDeleter {
    // The strings go first, since they are reached through the record. std::free matches the
    // malloc in fieldInfoOf.
    void operator()(DbFieldInfo* record) const noexcept {
        FreeDbFieldInfoStrings(record);
        std::free(record);
    }
};
using HeapFieldInfo = std::unique_ptr<DbFieldInfo, HeapFieldInfoDeleter>;

// The field records of a TopN setting come from the one conversion of fields into driver
// records.
HRESULT makeFieldInfo(IQEField* field, DbFieldInfo* record, const QETableToDbTableMap& tableMap) {
    return MakeDbFieldInfo(field, *record, tableMap);
}

HRESULT fieldInfoOf(IQEField* field, const QETableToDbTableMap& tableMap, QETopNFieldInfoMaker make,
                    HeapFieldInfo& out) {
    auto* memory = static_cast<DbFieldInfo*>(std::malloc(sizeof(DbFieldInfo)));
    if (!memory)
        return E_OUTOFMEMORY;
    // The record is initialised before the owner takes it: the deleter frees its strings, and on
    // raw memory those pointers would be garbage. If the maker fails halfway, the owner frees what
    // was filled so far and out stays unchanged.
    HeapFieldInfo record(InitDbFieldInfo(memory));
    const HRESULT hr = make(field, record.get(), tableMap);
    if (SUCCEEDED(hr))
        out = std::move(record);
    return hr;
}

// Any value but 0 counts as set, so both -1 and 1 give 1.
DbFlag flagOf(VARIANT_BOOL value) noexcept {
    return value != VARIANT_FALSE ? 1 : 0;
}

} // namespace

HRESULT ConvertIQETopNInfoToDbTopNInfo(IQETopNInfo* info, DbTopNInfo* record,
                                       const QETableToDbTableMap& tableMap) {
    return ConvertIQETopNInfoToDbTopNInfo(info, record, tableMap, &makeFieldInfo);
}

HRESULT ConvertIQETopNInfoToDbTopNInfo(IQETopNInfo* info, DbTopNInfo* record,
                                       const QETableToDbTableMap& tableMap,
                                       QETopNFieldInfoMaker make) {
    if (!info || !record || !make)
        return E_UNEXPECTED;
    CComPtr<IQEField> groupField;
    HRESULT hr = info->get_GroupField(&groupField);
    if (FAILED(hr))
        return hr;
    HeapFieldInfo group;
    hr = fieldInfoOf(groupField, tableMap, make, group);
    if (FAILED(hr))
        return hr;

    // The summary field is optional: when its getter fails or gives null, the owner stays empty
    // and the conversion goes on. A summary field that is present but cannot be converted does end
    // it.
    HeapFieldInfo summary;
    CComPtr<IQESummaryField> summaryField;
    if (SUCCEEDED(info->get_SummaryField(&summaryField)) && summaryField) {
        hr = fieldInfoOf(summaryField, tableMap, make, summary);
        if (FAILED(hr))
            return hr;
    }

    VARIANT_BOOL doTopN = VARIANT_TRUE;
    LONG numberToDo = -1;
    VARIANT_BOOL includeTies = VARIANT_FALSE;
    VARIANT_BOOL includeOthers = VARIANT_FALSE;
    if (FAILED(hr = info->get_DoTopN(&doTopN)) || FAILED(hr = info->get_NumberToDo(&numberToDo)) ||
        FAILED(hr = info->get_IncludeTies(&includeTies)) ||
        FAILED(hr = info->get_IncludeOthers(&includeOthers)))
        return hr;

    // An empty owner releases null, which is how a missing summary field is recorded. Earlier
    // pointers in the record are overwritten without being freed, so it must not own field records
    // yet.
    record->groupField = group.release();
    record->summaryField = summary.release();
    record->doTopN = flagOf(doTopN);
    record->numberToDo = int32_t(numberToDo);
    record->includeTies = flagOf(includeTies);
    record->includeOthers = flagOf(includeOthers);
    return S_OK;
}
