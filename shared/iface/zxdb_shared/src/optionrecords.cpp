// The small option records handed to the driver with a call: initialisation, logon, table
// lists and table information, logon matching, connection parameters, reads.
#include "freshrecord.h"
#include "heap.h"
#include "sizegate.h"

#include "zxdb_shared/zxdb_dbapi.h"

extern "C" DbInitInfo* InitDbInitInfo(DbInitInfo* memory) {
    zxdb::freshRecord(memory);
    memory->runtimeLocation = QERuntimeLocation_Client;
    return memory;
}

namespace {

// DbInitInfo and DbTableListOptions both hold their two strings at offsets 24 and 32.
template <class Record, DbChar* Record::*First, DbChar* Record::*Second>
void releaseTwoStrings(Record* record) {
    if (record == nullptr)
        return;
    // The two fields are chosen by the member pointers given as template arguments. Each string is
    // nulled as it is freed, so a repeated call does no harm; the record itself stays allocated.
    zxdb::heap::release(record->*First);
    zxdb::heap::release(record->*Second);
}

} // namespace

extern "C" void FreeDbInitInfoStrings(DbInitInfo* info) {
    static_assert(offsetof(DbInitInfo, searchPath) == 24 && offsetof(DbInitInfo, tempPath) == 32);
    releaseTwoStrings<DbInitInfo, &DbInitInfo::searchPath, &DbInitInfo::tempPath>(info);
}

extern "C" void FreeDbTableListOptionsStrings(DbTableListOptions* options) {
    static_assert(offsetof(DbTableListOptions, matchTableName) == 24 &&
                  offsetof(DbTableListOptions, matchOwnerName) == 32);
    releaseTwoStrings<DbTableListOptions, &DbTableListOptions::matchTableName,
                      &DbTableListOptions::matchOwnerName>(options);
}

// The 8 reserved bytes at the end are left as they are.
DbTableListOptions::DbTableListOptions()
    : size(sizeof(DbTableListOptions)), includeBaseTables(1), includeViews(1),
      includeSystemTables(1), includeSynonyms(1), includeStoredProcedures(1), includeAliases(1),
      maxNTables(0), matchTableName(nullptr), matchOwnerName(nullptr), reserved1(0), reserved2(0) {}

// Runs the constructor in the caller's memory and allocates nothing. Unlike the freshRecord
// initialisers it does not clear the whole record, so bytes the constructor does not name keep
// their old content.
extern "C" DbTableListOptions* InitDbTableListOptions(DbTableListOptions* memory) {
    return new (memory) DbTableListOptions();
}

DbTableInfoOptions::DbTableInfoOptions()
    : size(sizeof(DbTableInfoOptions)), optionWord(0), optionFlag(0), reserved1(0), reserved2(0) {}

// Delegating first sets this record's own full size and the defaults, so the caller's size is
// never taken over and a short or null caller still yields a complete record. The reserved fields
// stay zero whatever the caller has in them.
DbTableInfoOptions::DbTableInfoOptions(const DbTableInfoOptions* caller) : DbTableInfoOptions() {
    if (caller == nullptr)
        return;
    // Read without a size check, so a caller that is not null must at least reach the end of
    // optionWord.
    optionWord = caller->optionWord;
    // A caller with size 8 keeps the default optionFlag of 0, while one with size 10 or more
    // supplies its own.
    if (zxdb::sizeCovers(caller, ZXDB_FIELD_END(DbTableInfoOptions, optionFlag)))
        optionFlag = caller->optionFlag;
}
static_assert(ZXDB_FIELD_END(DbTableInfoOptions, optionFlag) == 10);

extern "C" DbTableInfoOptions* InitDbTableInfoOptions(DbTableInfoOptions* memory) {
    return new (memory) DbTableInfoOptions();
}

// The memory must not be the caller's own record, because the defaults are written before the
// caller's options are read.
extern "C" DbTableInfoOptions* CopyDbTableInfoOptions(DbTableInfoOptions* memory,
                                                      const DbTableInfoOptions* caller) {
    return new (memory) DbTableInfoOptions(caller);
}

// Starts with matching by authentication switched on; the other fields except the size are zero.
extern "C" DbMatchLogonOptions* InitDbMatchLogonOptions(DbMatchLogonOptions* memory) {
    zxdb::freshRecord(memory);
    memory->optionWord = QEMatchConnection_MatchAuthentication;
    return memory;
}

extern "C" DbConnectionParameterOptions*
InitDbConnectionParameterOptions(DbConnectionParameterOptions* memory) {
    return zxdb::freshRecord(memory);
}

// No option has a default other than zero here, so the stamped size is all that differs from a
// cleared record.
extern "C" DbReadOptions* InitDbReadOptions(DbReadOptions* memory) {
    return zxdb::freshRecord(memory);
}
