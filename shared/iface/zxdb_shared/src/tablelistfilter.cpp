// The filter a table list must pass: table type, table-name pattern, owner-name pattern.
#include "dbassert.h"

#include "zxdb_shared/zxdb_dbdllcommon.h"

namespace {

// The include flag of table types 1 to 6.
constexpr DbFlag DbTableListOptions::*kIncludeFlags[] = {
    &DbTableListOptions::includeBaseTables,       &DbTableListOptions::includeViews,
    &DbTableListOptions::includeSystemTables,     &DbTableListOptions::includeSynonyms,
    &DbTableListOptions::includeStoredProcedures, &DbTableListOptions::includeAliases};

bool isEmpty(const DbChar* text) {
    return text == nullptr || *text == 0;
}

// Sets the pattern characters for table and owner names alike, so both filters follow the same
// rules.
bool matchesName(const DbChar* name, const DbChar* pattern) {
    return MatchLikePattern(name, pattern, false, u'_', u'%', u'\\');
}

} // namespace

// The order of the tests matters: a null table name fails even without options, while null options
// accept any named table before its type is looked at, so an out-of-range type is then neither
// refused nor reported.
extern "C" bool MatchTableListOptions(const DbTableListOptions* options, uint32_t tableType,
                                      const DbChar* tableName, const DbChar* ownerName) {
    if (tableName == nullptr)
        return false;
    if (options == nullptr)
        return true;
    // Guards the array index below: type 1 reads entry 0 and type 6 entry 5, while an unsigned 0
    // would wrap around to a huge index.
    if (tableType < QETableType_BaseTable || tableType > QETableType_Alias) {
        ZXDB_REPORT("false", "dbdllcommon");
        return false;
    }
    if (options->*kIncludeFlags[tableType - 1] == 0)
        return false;
    if (!isEmpty(options->matchTableName) && !matchesName(tableName, options->matchTableName))
        return false;
    // A table without an owner name passes even when an owner pattern is set; only a known owner
    // can be refused.
    if (ownerName == nullptr || isEmpty(options->matchOwnerName))
        return true;
    return matchesName(ownerName, options->matchOwnerName);
}
