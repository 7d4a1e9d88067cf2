// The release entry points. Each checks that what comes back was handed out by the module, as
// that kind, and not returned before; only then is it freed.
#include "entrypointsupport.h"

#include "win/globalmem.h"

using namespace zxfake;

namespace {

// Indexed by the ZxFakeKind_ value, so the names must stand in the order of those constants.
const char* const kKindNames[] = {
    "string",           "error chain",      "logon info",          "qualifier list", "table list",
    "table info",       "child-table list", "field list",          "parameter list", "index list",
    "foreign-key list", "server functions", "property collection", "field value",    "blob",
    "bookmark",         "field binding"};
// Catches a kind added without a name, but not two names in the wrong order.
static_assert(std::size(kKindNames) == ZxFakeKind_Count);

// Checks the release of root as kind and frees it with free(records, countHandedOut) when it
// may. count is the count given back with an array (checked when checkCount).
template <class Free>
DbResult release(EntryPoint entryPoint, const void* root, uint32_t kind, uint32_t count,
                 bool checkCount, Free&& free) {
    // Releases have no error output to fill, hence the null.
    FakeCall call(entryPoint, nullptr, {.handle = root, .arg1 = count});
    // Unlike the read entry points, the body below does not depend on this result. The memory is
    // taken back even when the call is to report an error, and misuse is recorded as a violation
    // without changing the result.
    DbResult result = call.start(DbErr_NoError);
    {
        // The lock covers both taking back and freeing, and ends with this block, before finish.
        auto lock = call.lock();
        FakeState& state = call.state();
        const std::string what = std::string(entryPointName(entryPoint)) + " ";
        AllocationTracker::Root info;
        // Only Accepted and Retired lead to free; the other outcomes leave the memory alone. info
        // receives the count and the producer noted when the root was handed out.
        switch (state.memory.takeBack(root, kind, &info)) {
        case AllocationTracker::Return::Accepted:
            // A list handed out with 3 entries and given back with 2 is recorded as a violation,
            // yet all 3 are freed, because free gets info.count and not the caller's count.
            if (checkCount && count != info.count)
                state.violation(Violation::WrongFree, what + "with count " + std::to_string(count) +
                                                          ", handed out " +
                                                          std::to_string(info.count) + " by " +
                                                          entryPointName(info.producer));
            // A wrong count does not stop the release; otherwise the records would leak on top of
            // the violation.
            [[fallthrough]];
        // Entered directly, this case frees without comparing the counts.
        case AllocationTracker::Return::Retired: {
            DriverRecords records(state.memory);
            free(records, info.count);
            break;
        }
        // Releasing null does nothing and is not a violation.
        case AllocationTracker::Return::Null:
            break;
        // Only recorded: freeing the block a second time could corrupt the heap and hide the
        // mistake being reported.
        case AllocationTracker::Return::DoubleFree:
            state.violation(Violation::DoubleFree,
                            what + "of a " + kKindNames[kind] + " already returned");
            break;
        // Nothing is freed, since walking the memory as the wrong record type would follow fields
        // that are not there.
        case AllocationTracker::Return::WrongKind:
            state.violation(Violation::WrongFree,
                            what + "of something that is not a " + kKindNames[kind]);
            break;
        case AllocationTracker::Return::Foreign:
            state.violation(Violation::ForeignFree,
                            what + "of a " + kKindNames[kind] + " the module did not hand out");
            break;
        }
    }
    return call.finish(result);
}

// Releases of a single block of the tracker (strings, value buffers, bindings, bookmarks).
DbResult releaseBlock(EntryPoint entryPoint, void* block, uint32_t kind) {
    // These blocks have no count to compare and no entries to walk, so 0 is passed unchecked and
    // freeBlock is enough.
    return release(entryPoint, block, kind, 0, false,
                   [&](DriverRecords& records, uint32_t) { records.freeBlock(block); });
}

// Releases of an array of records: the count handed out decides what is freed.
template <class T, class FreeEntry>
DbResult releaseArray(EntryPoint entryPoint, T** array, uint32_t kind, uint32_t count,
                      FreeEntry freeEntry) {
    return release(
        entryPoint, array, kind, count, true, [&](DriverRecords& records, uint32_t handedOut) {
            // freeEntry is a DriverRecords member function, called once per entry handed out. A
            // caller's count that is too large therefore cannot make the loop run past the array.
            records.freeArray(array, handedOut, [&](T* entry) { (records.*freeEntry)(entry); });
        });
}

} // namespace

ZXDB_EXPORT DbResult DbFreeLogonInfo(DbLogonInfo* logon) {
    return release(EntryPoint::DbFreeLogonInfo, logon, ZxFakeKind_LogonInfo, 0, false,
                   [&](DriverRecords& records, uint32_t) { records.freeLogonInfo(logon); });
}

ZXDB_EXPORT DbResult DbFreeTableQualifiers(uint32_t count, DbTableQualifier** array) {
    return releaseArray(EntryPoint::DbFreeTableQualifiers, array, ZxFakeKind_TableQualifiers, count,
                        &DriverRecords::freeQualifier);
}

ZXDB_EXPORT DbResult DbFreeTableList(uint32_t* count, DbTableInfo** array) {
    // This call takes its count by address. A null count is treated as 0, which is flagged when
    // the list was handed out with entries.
    return releaseArray(EntryPoint::DbFreeTableList, array, ZxFakeKind_TableList,
                        count ? *count : 0, &DriverRecords::freeTableInfo);
}

ZXDB_EXPORT DbResult DbFreeChildTableAndFieldList(DbTableInfo*** tables, uint32_t* tableCount,
                                                  DbFieldInfo**** fieldLists,
                                                  uint32_t** fieldCounts, DbErrorInfo** err) {
    (void)err;
    // The field lists go with the tables, one per table.
    DbFieldInfo*** lists = fieldLists ? *fieldLists : nullptr;
    // The inner pointers are fetched before the release, because the lambda needs them and the
    // caller's variables are cleared afterwards.
    uint32_t* counts = fieldCounts ? *fieldCounts : nullptr;
    // Only the table array is checked as the root. The field lists and their counts have no check
    // of their own and are freed only if the tables are.
    DbResult result = release(
        EntryPoint::DbFreeChildTableAndFieldList, tables ? *tables : nullptr,
        ZxFakeKind_ChildTables, tableCount ? *tableCount : 0, true,
        [&](DriverRecords& records, uint32_t handedOut) {
            // counts[i] is the length of lists[i]: with two tables and counts of 3 and 0, three
            // fields are freed for the first and none for the second. This must finish before the
            // lists and counts blocks are freed.
            for (uint32_t i = 0; lists && counts && i < handedOut; ++i)
                records.freeArray(lists[i], counts[i],
                                  [&](DbFieldInfo* field) { records.freeFieldInfo(field); });
            if (lists)
                records.freeBlock(lists);
            if (counts)
                records.freeBlock(counts);
            // No null test on tables is needed: a null tables gives release a null root, and then
            // this lambda does not run.
            records.freeArray(*tables, handedOut,
                              [&](DbTableInfo* table) { records.freeTableInfo(table); });
        });
    // The caller's variables are cleared whatever the outcome, so repeating the call with the same
    // variables releases null instead of the old pointers.
    if (tables)
        *tables = nullptr;
    if (tableCount)
        *tableCount = 0;
    if (fieldLists)
        *fieldLists = nullptr;
    if (fieldCounts)
        *fieldCounts = nullptr;
    return result;
}

ZXDB_EXPORT DbResult DbFreeTableInfo(DbTableInfo* table) {
    return release(EntryPoint::DbFreeTableInfo, table, ZxFakeKind_TableInfo, 0, false,
                   [&](DriverRecords& records, uint32_t) { records.freeTableInfo(table); });
}

ZXDB_EXPORT DbResult DbFreeFieldList(uint32_t count, DbFieldInfo** array) {
    return releaseArray(EntryPoint::DbFreeFieldList, array, ZxFakeKind_FieldList, count,
                        &DriverRecords::freeFieldInfo);
}

ZXDB_EXPORT DbResult DbFreeParametersList(uint32_t count, DbParameter** array) {
    return releaseArray(EntryPoint::DbFreeParametersList, array, ZxFakeKind_ParameterList, count,
                        &DriverRecords::freeParameter);
}

// The count is still compared with the one handed out, but freeing does not use it.
ZXDB_EXPORT DbResult DbFreeIndexList(uint32_t count, DbIndexInfo** array) {
    return release(EntryPoint::DbFreeIndexList, array, ZxFakeKind_IndexList, count, true,
                   [&](DriverRecords& records, uint32_t) {
                       // Zero entries and an empty callback mean that no index entry is freed one
                       // by one; only the array itself is passed on.
                       records.freeArray(array, 0, [](DbIndexInfo*) {});
                   });
}

ZXDB_EXPORT DbResult DbFreeForeignKeyInfoList(uint32_t count, DbForeignKeyInfo** array) {
    return release(EntryPoint::DbFreeForeignKeyInfoList, array, ZxFakeKind_ForeignKeyList, count,
                   true, [&](DriverRecords& records, uint32_t) {
                       // Handled like the index list: the entries are not visited.
                       records.freeArray(array, 0, [](DbForeignKeyInfo*) {});
                   });
}

ZXDB_EXPORT DbResult DbFreeFieldBinding(DbFieldBinding binding) {
    return releaseBlock(EntryPoint::DbFreeFieldBinding, binding, ZxFakeKind_FieldBinding);
}

ZXDB_EXPORT DbResult DbFreeBookmark(DbBookmark bookmark) {
    return releaseBlock(EntryPoint::DbFreeBookmark, bookmark, ZxFakeKind_Bookmark);
}

// Meant for the buffers DbReadFieldValue allocates and hands out. The caller's own buffer, or one
// marked DbValue_DoNotFreeBuffer, was not handed out as a field value and must not be passed here.
ZXDB_EXPORT DbResult DbFreeFieldValue(void* buffer) {
    return releaseBlock(EntryPoint::DbFreeFieldValue, buffer, ZxFakeKind_FieldValue);
}

ZXDB_EXPORT DbResult DbFreeServerFunctionInfo(DbServerFunctionList* list) {
    return release(EntryPoint::DbFreeServerFunctionInfo, list, ZxFakeKind_ServerFunctionInfo, 0,
                   false,
                   [&](DriverRecords& records, uint32_t) { records.freeServerFunctions(list); });
}

ZXDB_EXPORT DbResult DbFreeString(DbChar* text) {
    return releaseBlock(EntryPoint::DbFreeString, text, ZxFakeKind_String);
}

ZXDB_EXPORT DbResult DbFreeBlob(HGLOBAL blob) {
    // The blob is a global memory handle and not a block of the tracker, so it goes to GlobalFree
    // and the records argument is unused.
    return release(EntryPoint::DbFreeBlob, blob, ZxFakeKind_Blob, 0, false,
                   [&](DriverRecords&, uint32_t) { GlobalFree(blob); });
}

ZXDB_EXPORT DbResult DbFreeErrorInfo(DbErrorInfo* error) {
    // The head of the chain is the root that is checked; the errors linked to it are left to
    // freeErrorChain.
    return release(EntryPoint::DbFreeErrorInfo, error, ZxFakeKind_ErrorInfo, 0, false,
                   [&](DriverRecords& records, uint32_t) { records.freeErrorChain(error); });
}

ZXDB_EXPORT DbResult DbFreePropertyCollection(DbPropertyCollection* properties) {
    return release(
        EntryPoint::DbFreePropertyCollection, properties, ZxFakeKind_PropertyCollection, 0, false,
        [&](DriverRecords& records, uint32_t) { records.freePropertyCollection(properties); });
}
