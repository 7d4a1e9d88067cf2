/*
 * Holds the filter for a table listing and transfers it to the driver's request record. The COM
 * accessors are thin: the include properties go through getFlag and putFlag with an index into one
 * array, and the two name patterns go through getPattern and putPattern. toDbTableListOptions then
 * writes the current state into a record, which keeps its own copies of the patterns. Failures
 * found in the accessors are reported through raise, which adds the source name and the session.
 */
#include "qefetchtableoptions.h"

#include "bstrtext.h"
#include "qecollectioncreate.h"
#include "qeerrorraise.h"

#include "zxdb_shared/zxdb_dbapi.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"

#include <cstdlib>
#include <new>

using NQLib500::SWCharString;

namespace {

constexpr const char* kSourceFile = "QEFetchTableOptions";

// Replaces the record's copy of a pattern by a new one.
void replacePattern(DbChar*& slot, const SWCharString& pattern) noexcept {
    // The old copy is released with free, so the slot must hold null or a block from the malloc
    // family on entry; an uninitialised slot would be passed to free.
    std::free(slot);
    slot = DuplicateWideString(pattern.c_str());
}

} // namespace

HRESULT CQEFetchTableOptions::CreateInstance(CQEFetchTableOptions** ppOptions,
                                             CQESession* session) noexcept {
    // The defaults come from the member initialisers, so setting the session is the only setup
    // step, and its result decides whether creation succeeds.
    return CreateQECollection(
        ppOptions, session, kSourceFile,
        [session](CQEFetchTableOptions& made) { return made.setQESession(session, true); });
}

HRESULT CQEFetchTableOptions::raise(HRESULT hr) const noexcept {
    return SetQEError(kSourceFile, 0, hr, 0, qeSession);
}

HRESULT CQEFetchTableOptions::toDbTableListOptions(DbTableListOptions* record) const noexcept {
    // A null record is accepted and nothing is written, unlike the getters, which raise E_POINTER
    // for a null result pointer.
    if (!record)
        return S_OK;
    // The order must match the Flag enumeration, because the loop pairs the two by index:
    // include[4], StoredProcedures, goes to flags[4], includeStoredProcedures. A new kind needs an
    // entry in the enumeration, the array and this list at the same position.
    DbFlag* const flags[] = {&record->includeBaseTables,       &record->includeViews,
                             &record->includeSystemTables,     &record->includeSynonyms,
                             &record->includeStoredProcedures, &record->includeAliases};
    for (size_t i = 0; i < include.size(); ++i)
        *flags[i] = include[i] ? 1 : 0;
    record->maxNTables = maxNTables;
    replacePattern(record->matchTableName, matchTableName);
    replacePattern(record->matchOwnerName, matchOwnerName);
    return S_OK;
}

HRESULT CQEFetchTableOptions::getFlag(Flag flag, VARIANT_BOOL* pInclude) const noexcept {
    if (!pInclude)
        return raise(E_POINTER);
    *pInclude = include[flag] ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CQEFetchTableOptions::putFlag(Flag flag, VARIANT_BOOL value) noexcept {
    // Any nonzero value switches the flag on, so 1 works as well as VARIANT_TRUE, which is -1.
    // getFlag afterwards gives back VARIANT_TRUE in both cases.
    include[flag] = value != 0;
    return S_OK;
}

HRESULT CQEFetchTableOptions::getPattern(const SWCharString& pattern,
                                         BSTR* pPattern) const noexcept {
    if (!pPattern)
        return raise(E_POINTER);
    // A failed copy is raised with its own code, so the caller sees the reason CopyToBstr gave.
    const HRESULT hr = CopyToBstr(pattern.view(), pPattern);
    return FAILED(hr) ? raise(hr) : S_OK;
}

HRESULT CQEFetchTableOptions::putPattern(SWCharString& pattern, BSTR text) noexcept {
    pattern.clear();
    try {
        // The assignment may allocate, and this method is noexcept, so bad_alloc is caught here
        // and becomes an HRESULT.
        pattern.assign(BstrView(text));
    } catch (const std::bad_alloc&) {
        // After a failure the pattern is empty; the earlier pattern is not restored, as it was
        // cleared before the attempt.
        pattern.clear();
        return raise(E_OUTOFMEMORY);
    }
    return S_OK;
}

// The include accessors from here to put_IncludeAliases differ only in the Flag they pass on.
HRESULT CQEFetchTableOptions::get_IncludeBaseTables(VARIANT_BOOL* pInclude) {
    return getFlag(BaseTables, pInclude);
}
HRESULT CQEFetchTableOptions::put_IncludeBaseTables(VARIANT_BOOL value) {
    return putFlag(BaseTables, value);
}
HRESULT CQEFetchTableOptions::get_IncludeViews(VARIANT_BOOL* pInclude) {
    return getFlag(Views, pInclude);
}
HRESULT CQEFetchTableOptions::put_IncludeViews(VARIANT_BOOL value) {
    return putFlag(Views, value);
}
HRESULT CQEFetchTableOptions::get_IncludeSystemTables(VARIANT_BOOL* pInclude) {
    return getFlag(SystemTables, pInclude);
}
HRESULT CQEFetchTableOptions::put_IncludeSystemTables(VARIANT_BOOL value) {
    return putFlag(SystemTables, value);
}
HRESULT CQEFetchTableOptions::get_IncludeSynonyms(VARIANT_BOOL* pInclude) {
    return getFlag(Synonyms, pInclude);
}
HRESULT CQEFetchTableOptions::put_IncludeSynonyms(VARIANT_BOOL value) {
    return putFlag(Synonyms, value);
}
HRESULT CQEFetchTableOptions::get_IncludeStoredProcedures(VARIANT_BOOL* pInclude) {
    return getFlag(StoredProcedures, pInclude);
}
HRESULT CQEFetchTableOptions::put_IncludeStoredProcedures(VARIANT_BOOL value) {
    return putFlag(StoredProcedures, value);
}
HRESULT CQEFetchTableOptions::get_IncludeAliases(VARIANT_BOOL* pInclude) {
    return getFlag(Aliases, pInclude);
}
HRESULT CQEFetchTableOptions::put_IncludeAliases(VARIANT_BOOL value) {
    return putFlag(Aliases, value);
}

HRESULT CQEFetchTableOptions::get_MaxNTables(LONG* pMaxNTables) {
    if (!pMaxNTables)
        return raise(E_POINTER);
    *pMaxNTables = maxNTables;
    return S_OK;
}

HRESULT CQEFetchTableOptions::put_MaxNTables(LONG value) {
    // The value is kept as given, negative ones included, and goes into the request record without
    // a check.
    maxNTables = value;
    return S_OK;
}

HRESULT CQEFetchTableOptions::get_MatchTableName(BSTR* pPattern) {
    return getPattern(matchTableName, pPattern);
}

HRESULT CQEFetchTableOptions::put_MatchTableName(BSTR pattern) {
    return putPattern(matchTableName, pattern);
}

HRESULT CQEFetchTableOptions::get_MatchOwnerName(BSTR* pPattern) {
    return getPattern(matchOwnerName, pPattern);
}

HRESULT CQEFetchTableOptions::put_MatchOwnerName(BSTR pattern) {
    return putPattern(matchOwnerName, pattern);
}
