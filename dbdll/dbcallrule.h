// How each driver-call wrapper of DbDll reaches its driver: whether the instance is initialised
// on demand first, whether the direct call counts towards the module's limit of direct calls,
// and whether the call may be carried to the instance's worker thread.
#ifndef ZXQE_DBDLL_DBCALLRULE_H
#define ZXQE_DBDLL_DBCALLRULE_H

struct DbCallRule {
    bool initialize;
    bool limited;
    bool carried;
};

namespace DbCallRules {

inline constexpr DbCallRule kInitializedLimited{true, true, true};
inline constexpr DbCallRule kLimited{false, true, true};
inline constexpr DbCallRule kExempt{false, false, true};
// Always made on the calling thread, outside the limiter.
inline constexpr DbCallRule kCallerThread{false, false, false};

inline constexpr DbCallRule attachToRowset = kInitializedLimited;
inline constexpr DbCallRule bindToField = kExempt;
inline constexpr DbCallRule buildCommand = kLimited;
inline constexpr DbCallRule buildFullyQualifiedTableName = kLimited;
inline constexpr DbCallRule canAttachToRowset = kInitializedLimited;
inline constexpr DbCallRule canOpenDataFile = kInitializedLimited;
inline constexpr DbCallRule cancelLogon = kExempt;
// A cancel must reach the driver while the read it stops runs: carried to the worker it would
// wait behind that very read. Drivers accept it from any thread (zxdb_entrypoints.h).
inline constexpr DbCallRule cancelQuery = kCallerThread;
inline constexpr DbCallRule checkValidAlias = kExempt;
inline constexpr DbCallRule closeRowset = kExempt;
inline constexpr DbCallRule convertValueToString = kCallerThread;
inline constexpr DbCallRule executeQuery = kLimited;
inline constexpr DbCallRule fetchChildTables = kLimited;
inline constexpr DbCallRule fetchDatabaseType = kInitializedLimited;
inline constexpr DbCallRule fetchLogonUIInfo = kInitializedLimited;
inline constexpr DbCallRule fetchRowsetFields = kLimited;
inline constexpr DbCallRule fetchServerName = kLimited;
inline constexpr DbCallRule fetchTableFields = kLimited;
inline constexpr DbCallRule fetchTableIndexes = kLimited;
inline constexpr DbCallRule fetchTableInfo = kLimited;
inline constexpr DbCallRule fetchTableList = kLimited;
inline constexpr DbCallRule fetchTableParameters = kLimited;
inline constexpr DbCallRule fetchTableQualifiers = kLimited;
inline constexpr DbCallRule freeBlob = kCallerThread;
inline constexpr DbCallRule freeBookmark = kExempt;
inline constexpr DbCallRule freeFieldBinding = kExempt;
inline constexpr DbCallRule freeFieldValue = kCallerThread;
inline constexpr DbCallRule getBookmark = kExempt;
inline constexpr DbCallRule getConnectionParameters = kLimited;
inline constexpr DbCallRule getForeignKeyInfo = kLimited;
inline constexpr DbCallRule getInfo = kInitializedLimited;
inline constexpr DbCallRule getNRecords = kLimited;
inline constexpr DbCallRule getNativeConnectionPtr = kCallerThread;
inline constexpr DbCallRule getServerFunctionInfo = kExempt;
inline constexpr DbCallRule handleUIPropertyRequest = kCallerThread;
inline constexpr DbCallRule initPerThread = kLimited;
inline constexpr DbCallRule initializeDriver = kLimited;
inline constexpr DbCallRule logoffServer = kExempt;
inline constexpr DbCallRule logonServer = kInitializedLimited;
inline constexpr DbCallRule marshalCallback = kExempt;
inline constexpr DbCallRule matchLogonInfo = kInitializedLimited;
inline constexpr DbCallRule notifyEvent = kExempt;
inline constexpr DbCallRule parseExpressionOnServer = kLimited;
// Counted only for memo and blob values.
inline constexpr DbCallRule readFieldValue = kExempt;
inline constexpr DbCallRule readFieldValueLong = kLimited;
inline constexpr DbCallRule readRecord = kLimited;
inline constexpr DbCallRule readRecordEx = kLimited;
inline constexpr DbCallRule readVariantColumnValue = kExempt;
inline constexpr DbCallRule setConnectionParameterValues = kLimited;
inline constexpr DbCallRule terminate = kExempt;
inline constexpr DbCallRule uninitPerThread = kExempt;
inline constexpr DbCallRule updateFilter = kLimited;
inline constexpr DbCallRule updateLogonInfo = kLimited;

} // namespace DbCallRules

#endif
