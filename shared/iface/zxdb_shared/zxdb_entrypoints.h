/* The 78 entry points of a driver module, looked up by name; none is required. A missing one
   makes only its own call fail with DbErr_NotImplemented. Of the pairs DbLogonServer2 /
   DbLogonServer, DbFetchLogonUIInfo2 / DbFetchLogonUIInfo, DbFetchTableInfoEx /
   DbFetchTableInfo, DbBindToFieldEx / DbBindToField and DbExecuteQueryEx / DbExecuteQuery the
   first alone is called when the module has it.

   Arguments: records and strings given in belong to the engine and live for the call only;
   out records, arrays and strings are the driver's until the engine hands them back through the
   matching DbFree entry point. `err` receives the driver's own error chain on failure.

   ZXDB_ENTRY_POINTS(X) calls X(number, name, return type, parenthesised parameter list) once
   per entry point, in table order. Entry points the engine never calls take no arguments. */
#ifndef ZXDB_SHARED_ZXDB_ENTRYPOINTS_H
#define ZXDB_SHARED_ZXDB_ENTRYPOINTS_H

#include "zxdb_shared/zxdb_dates.h"
#include "zxdb_shared/zxdb_jointree.h"
#include "zxdb_shared/zxdb_properties.h"
#include "zxdb_shared/zxdb_query.h"
#include "zxdb_shared/zxdb_records.h"
#include "zxdb_shared/zxdb_types.h"
#include "zxdb_shared/zxdb_values.h"

/* Notes on particular arguments:
   - DbFetchTableInfo(Ex) answers DbErr_InvalidArgument (12), or success without a record, for a
     table that does not exist (any more): the engine takes only these two answers as the table
     being gone (a resynchronisation then reports it removed); any other failure is an error
     and the table stays.
   - DbCancelQuery takes the rowset (the driver finds its connection from it) and option 0.
     The engine calls it on the caller's thread, also for a module that is not thread-safe and
     while another call (the read it is to stop) runs on the connection on another thread: a
     driver accepts it from any thread at any time, makes the running call end with
     DbErr_Aborted as soon as it can, and returns at once.
   - DbReadFieldValue writes the value into the engine's *ioBuffer of bufferSize bytes, or
     replaces *ioBuffer by a buffer of its own (released with DbFreeFieldValue unless
     *outFlags holds DbValue_DoNotFreeBuffer); a blob comes back as its HGLOBAL in *ioBuffer
     (released with DbFreeBlob). The engine presets *outIsNull 1, *outValueType 255 and
     *outFlags 0; a value is null only when the driver wrote 1.
   - DbBindToFieldEx sets *outUsesClientBuffer to 1 only when it will write the column into
     the binding's bufferLocation during DbReadRecordEx.
   - DbReadRecordEx takes one entry per column in each array: bindings, requested value types
     and field sizes in; null flags, value types and value flags out.
   - DbExecuteQueryEx takes the client bindings as an array of nBindings pointers.
   - DbLogonServer and DbLogonServer2 write the connection into *ioConnection, also before
     answering DbErr_StillRunning, and recognise it when called again; on failure they leave
     the location 0 and free what they made. DbExecuteQuery and DbExecuteQueryEx do the same
     with *ioRowset; their outParamValues holds one DbValue per parameter of the definition
     for output values (the driver sets size 24; contents come from malloc, the engine frees
     them).
   - DbParseExpressionOnServer types ioField (kind 2, expressionText set) over the given
     tables: on success the engine takes valueType, fieldSize, attributes and precision.
   - DbConvertValueToString quotes text when quote is 1, doubling inner quotes.
   - DbHandleUIPropertyRequest's context is a text the logon dialog passes through.
   - DbFetchTableFields receives the table's parameters and their values as parallel arrays.
   - DbNotifyEvent codes: 0 product locale, 1 preferred-view locale; arg1 is the new LCID and
     arg2 the address of a uint16_t the driver sets non-zero when a refresh is needed.
   - DbBuildFullyQualifiedTableName's text is handed back through DbFreeString like every
     other returned text. */

/* clang-format off */
#define ZXDB_ENTRY_POINTS(X)                                                                        \
    X(1, IsThreadSafe, int32_t, (void))                                                             \
    X(2, InitPerThread, int32_t, (void))                                                            \
    X(3, UninitPerThread, int32_t, (void))                                                          \
    X(4, DbCanMakeThreadSafeConnection, DbResult,                                                   \
      (const DbLogonInfo* logon, const DbChar* currentDirectory, const DbChar* language,           \
       uint16_t* outThreadSafe))                                                                    \
    X(5, DbInitialize, DbResult,                                                                    \
      (const DbInitInfo* info, const DbChar* processLanguage, DbErrorInfo** err))                   \
    X(6, DbTerminate, DbResult, (const DbChar* language, DbErrorInfo** err))                        \
    X(7, DbGetInfo, DbResult,                                                                       \
      (DbConnectionHandle connection, uint32_t infoId, uint32_t* outValue, DbErrorInfo** err))      \
    X(8, DbFetchDatabaseType, DbResult,                                                             \
      (const DbChar* language, DbChar** outText, DbErrorInfo** err))                                \
    X(9, DbLogonServer, DbResult,                                                                   \
      (const DbLogonInfo* logon, DbLogonInfo** outUpdatedLogon, const DbLogonOptions* options,     \
       const DbChar* currentDirectory, const DbChar* language, DbConnectionHandle* ioConnection,  \
       DbErrorInfo** err))                                                                          \
    X(10, DbLogonServer2, DbResult,                                                                 \
      (const DbLogonInfo* logon, DbLogonInfo** outUpdatedLogon, const DbLogonOptions* options,     \
       const DbChar* currentDirectory, uint32_t productLcid, uint32_t preferredViewLcid,          \
       DbConnectionHandle* ioConnection, DbErrorInfo** err))                                        \
    X(11, DbNotifyEvent, DbResult,                                                                  \
      (DbConnectionHandle connection, uint32_t eventCode, uint64_t arg1, uint64_t arg2,            \
       DbErrorInfo** err))                                                                          \
    X(12, DbLogoffServer, DbResult, (DbConnectionHandle connection, DbErrorInfo** err))             \
    X(13, DbCancelLogon, DbResult, (DbConnectionHandle connection, DbErrorInfo** err))              \
    X(14, DbFreeLogonInfo, DbResult, (DbLogonInfo* logon))                                          \
    X(15, DbFetchServerName, DbResult,                                                              \
      (DbConnectionHandle connection, DbChar** outText, DbErrorInfo** err))                         \
    X(16, DbMatchLogonInfo, DbResult,                                                               \
      (const DbLogonInfo* first, const DbLogonInfo* second, const DbChar* firstDirectory,          \
       const DbChar* secondDirectory, const DbChar* language, const DbMatchLogonOptions* options,  \
       uint16_t* outMatch))                                                                         \
    X(17, DbFetchLogonUIInfo2, DbResult,                                                            \
      (DbConnectionHandle connection, const DbLogonInfo* logon, const DbChar* currentDirectory,    \
       uint32_t productLcid, uint32_t preferredViewLcid, DbLogonInfo** outLogon,                   \
       DbErrorInfo** err))                                                                          \
    X(18, DbFetchLogonUIInfo, DbResult,                                                             \
      (DbConnectionHandle connection, const DbLogonInfo* logon, const DbChar* currentDirectory,    \
       const DbChar* language, DbLogonInfo** outLogon, DbErrorInfo** err))                         \
    X(19, DbUpdateLogonInfo, DbResult,                                                              \
      (DbConnectionHandle connection, const DbLogonInfo* logon, DbLogonInfo** outLogon,            \
       const DbChar* currentDirectory, const DbChar* language, DbErrorInfo** err))                 \
    X(20, DbFetchTableQualifiers, DbResult,                                                         \
      (DbConnectionHandle connection, const DbTableListOptions* options,                           \
       const DbTableQualifier* parent, DbTableQualifier*** outArray, uint32_t* outCount,           \
       DbErrorInfo** err))                                                                          \
    X(21, DbFreeTableQualifiers, DbResult, (uint32_t count, DbTableQualifier** array))              \
    X(22, DbFetchTableList, DbResult,                                                               \
      (DbConnectionHandle connection, const DbTableListOptions* options,                           \
       const DbTableQualifier* parent, uint8_t directOnly, DbTableInfo*** outArray,                \
       uint32_t* outCount, DbErrorInfo** err))                                                      \
    X(23, DbFreeTableList, DbResult, (uint32_t* count, DbTableInfo** array))                        \
    X(24, DbFetchTableInfo, DbResult,                                                               \
      (DbConnectionHandle connection, const DbChar* tableName, DbTableInfo** outTable,             \
       DbErrorInfo** err))                                                                          \
    X(25, DbCheckValidAlias, DbResult,                                                              \
      (DbConnectionHandle connection, const DbTableInfo* table, DbChar** outAlias,                 \
       DbErrorInfo** err))                                                                          \
    X(26, DbFetchChildTableAndFieldList, DbResult,                                                  \
      (DbConnectionHandle connection, const DbTableInfo* table, DbTableInfo*** outTables,          \
       uint32_t* outTableCount, DbFieldInfo**** outFieldLists, uint32_t** outFieldCounts,          \
       DbErrorInfo** err))                                                                          \
    X(27, DbFreeChildTableAndFieldList, DbResult,                                                   \
      (DbTableInfo*** tables, uint32_t* tableCount, DbFieldInfo**** fieldLists,                    \
       uint32_t** fieldCounts, DbErrorInfo** err))                                                  \
    X(28, DbFetchTableInfoEx, DbResult,                                                             \
      (DbConnectionHandle connection, const DbChar* tableName, const DbTableInfoOptions* options,  \
       DbTableInfo** outTable, DbErrorInfo** err))                                                  \
    X(29, DbFreeTableInfo, DbResult, (DbTableInfo* table))                                          \
    X(30, DbFetchTableFields, DbResult,                                                             \
      (DbConnectionHandle connection, const DbTableInfo* table, uint32_t nParameters,              \
       DbParameter** parameters, DbValue** values, uint32_t* outCount, DbFieldInfo*** outArray,    \
       DbErrorInfo** err))                                                                          \
    X(31, DbFreeFieldList, DbResult, (uint32_t count, DbFieldInfo** array))                         \
    X(32, DbFetchTableParameters, DbResult,                                                         \
      (DbConnectionHandle connection, const DbTableInfo* table, uint32_t* outCount,                \
       DbParameter*** outArray, DbErrorInfo** err))                                                 \
    X(33, DbFreeParametersList, DbResult, (uint32_t count, DbParameter** array))                    \
    X(34, DbFetchTableIndexes, DbResult,                                                            \
      (DbConnectionHandle connection, const DbTableInfo* table, uint32_t* outCount,                \
       DbIndexInfo*** outArray, DbErrorInfo** err))                                                 \
    X(35, DbFreeIndexList, DbResult, (uint32_t count, DbIndexInfo** array))                         \
    X(36, DbGetForeignKeyInfo, DbResult,                                                            \
      (DbConnectionHandle connection, const DbTableInfo* primaryKeyTable,                          \
       const DbTableInfo* foreignKeyTable, uint32_t* outCount, DbForeignKeyInfo*** outArray,       \
       DbErrorInfo** err))                                                                          \
    X(37, DbFreeForeignKeyInfoList, DbResult, (uint32_t count, DbForeignKeyInfo** array))           \
    X(38, DbGetTableRelationships, DbResult, (void))                                                \
    X(39, DbFreeRelationshipInfoList, DbResult, (void))                                             \
    X(40, DbBuildCommand, DbResult,                                                                 \
      (DbConnectionHandle connection, const DbQueryDefinition* definition,                         \
       const DbQueryOptions* options, uint8_t forDisplay, DbChar** outText, DbErrorInfo** err))    \
    X(41, DbExecuteQuery, DbResult,                                                                 \
      (DbConnectionHandle connection, uint32_t queryType, const DbQueryDefinition* definition,     \
       const DbQueryOptions* options, const DbChar* commandText, uintptr_t reserved,               \
       DbRowsetHandle* ioRowset, DbValue* outParamValues, DbErrorInfo** err))                      \
    X(42, DbCancelQuery, DbResult, (DbRowsetHandle rowset, uint32_t option, DbErrorInfo** err))     \
    X(43, DbCanAttachToRowset, DbResult,                                                            \
      (const VARIANT* rowsetInfo, const DbChar* language, uint32_t* outScore, DbErrorInfo** err))  \
    X(44, DbAttachToRowset, DbResult,                                                               \
      (const VARIANT* rowsetInfo, const DbChar* language, DbRowsetHandle* outRowset,               \
       DbChar** outName, DbLogonInfo** outLogon, DbChar** outText2, DbErrorInfo** err))            \
    X(45, DbCloseRowset, DbResult, (DbRowsetHandle rowset, DbErrorInfo** err))                      \
    X(46, DbUpdateFilter, DbResult,                                                                 \
      (DbRowsetHandle rowset, const DbRangeInfo* filter, DbErrorInfo** err))                       \
    X(47, DbUpdateSort, DbResult, (void))                                                           \
    X(48, DbFetchRowsetFields, DbResult,                                                            \
      (DbRowsetHandle rowset, uint32_t* outCount, DbFieldInfo*** outArray, DbErrorInfo** err))     \
    X(49, DbGetChildRowsetInfo, DbResult, (void))                                                   \
    X(50, DbFreeChildRowsetInfoList, DbResult, (void))                                              \
    X(51, DbBindToField, DbResult,                                                                  \
      (DbRowsetHandle rowset, const DbClientBinding* field, DbFieldBinding* outBinding,            \
       DbErrorInfo** err))                                                                          \
    X(52, DbFreeFieldBinding, DbResult, (DbFieldBinding binding))                                   \
    X(53, DbReadRecord, DbResult,                                                                   \
      (DbRowsetHandle rowset, uint32_t direction, DbBookmark bookmark,                             \
       const DbReadOptions* options, DbErrorInfo** err))                                            \
    X(54, DbGetBookmark, DbResult,                                                                  \
      (DbRowsetHandle rowset, DbBookmark* outBookmark, DbErrorInfo** err))                         \
    X(55, DbFreeBookmark, DbResult, (DbBookmark bookmark))                                          \
    X(56, DbGetNRecords, DbResult,                                                                  \
      (DbRowsetHandle rowset, uint32_t option, int32_t* outCount, DbErrorInfo** err))              \
    X(57, DbReadFieldValue, DbResult,                                                               \
      (DbRowsetHandle rowset, DbFieldBinding column, uint32_t valueType, uint32_t length,          \
       void** ioBuffer, uint32_t bufferSize, uint16_t* outIsNull, uint32_t* outValueType,          \
       uint32_t* outFlags, DbErrorInfo** err))                                                      \
    X(58, DbReadVariantColumnValue, DbResult,                                                       \
      (DbRowsetHandle rowset, DbFieldBinding column, uint32_t valueType, uint32_t length,          \
       VARIANT* outValue, DbErrorInfo** err))                                                       \
    X(59, DbFreeFieldValue, DbResult, (void* buffer))                                               \
    X(60, DbCanOpenDataFile, DbResult,                                                              \
      (const DbChar* path, const DbChar* currentDirectory, const DbChar* language,                 \
       uint32_t* outScore, DbErrorInfo** err))                                                      \
    X(61, DbGetServerFunctionInfo, DbResult,                                                        \
      (DbConnectionHandle connection, uint32_t selection, DbServerFunctionList** outList,          \
       DbErrorInfo** err))                                                                          \
    X(62, DbFreeServerFunctionInfo, DbResult, (DbServerFunctionList* list))                         \
    X(63, DbParseExpressionOnServer, DbResult,                                                      \
      (DbConnectionHandle connection, DbFieldInfo* ioField, uint32_t nTables,                      \
       DbTableInfo** tables, DbErrorInfo** err))                                                    \
    X(64, DbFreeString, DbResult, (DbChar* text))                                                   \
    X(65, DbFreeBlob, DbResult, (HGLOBAL blob))                                                     \
    X(66, DbFreeErrorInfo, DbResult, (DbErrorInfo* error))                                          \
    X(67, DbConvertValueToString, DbResult,                                                         \
      (DbConnectionHandle connection, const DbValue* value, uint32_t valueType,                    \
       uint32_t attributes, uint16_t quote, DbChar** outText, DbErrorInfo** err))                  \
    X(68, DbHandleUIPropertyRequest, DbResult,                                                      \
      (DbConnectionHandle connection, uint32_t requestId, const DbPropertyCollection* properties,  \
       const DbChar* currentDirectory, const DbChar* language, const DbChar* context,              \
       DbPropertyCollection** outProperties, DbErrorInfo** err))                                    \
    X(69, DbFreePropertyCollection, DbResult, (DbPropertyCollection* properties))                   \
    X(70, DbGetNativeConnectionPtr, DbResult,                                                       \
      (DbConnectionHandle connection, IUnknown** outObject, DbErrorInfo** err))                    \
    X(71, DbGetConnectionParameters, DbResult,                                                      \
      (DbConnectionHandle connection, const DbConnectionParameterOptions* options,                 \
       uint32_t* outCount, DbParameter*** outArray, DbErrorInfo** err))                             \
    X(72, DbSetConnectionParameterValues, DbResult,                                                 \
      (DbConnectionHandle connection, uint32_t count, DbParameter** parameters, DbValue** values,  \
       DbErrorInfo** err))                                                                          \
    X(73, DbBindToFieldEx, DbResult,                                                                \
      (DbRowsetHandle rowset, const DbClientBinding* field, uint16_t* outUsesClientBuffer,         \
       DbFieldBinding* outBinding, DbErrorInfo** err))                                              \
    X(74, DbReadRecordEx, DbResult,                                                                 \
      (DbRowsetHandle rowset, uint32_t direction, DbBookmark bookmark,                             \
       const DbReadOptions* options, uint32_t nColumns, const DbFieldBinding* bindings,            \
       const uint32_t* valueTypes, const uint32_t* fieldSizes, uint16_t* outNullFlags,             \
       uint32_t* outValueTypes, uint32_t* valueFlags, DbErrorInfo** err))                           \
    X(75, DbForceInitialize, void, (void))                                                          \
    X(76, DbForceTerminate, DbResult, (void))                                                       \
    X(77, DbExecuteQueryEx, DbResult,                                                               \
      (DbConnectionHandle connection, uint32_t queryType, const DbQueryDefinition* definition,     \
       const DbQueryOptions* options, const DbChar* commandText, uintptr_t reserved,               \
       uint32_t nBindings, DbClientBinding** bindings, DbRowsetHandle* ioRowset,                   \
       DbValue* outParamValues, DbErrorInfo** err))                                                 \
    X(78, DbBuildFullyQualifiedTableName, DbResult,                                                 \
      (DbConnectionHandle connection, const DbChar* catalog, const DbChar* schema,                 \
       const DbChar* table, DbChar** outText, DbErrorInfo** err))
/* clang-format on */

enum { ZXDB_ENTRY_POINT_COUNT = 78 };

/* Pfn<name>: the function-pointer type of each entry point. */
#define ZXDB_DEFINE_ENTRY_POINT_TYPE(number, name, ret, params) typedef ret(*Pfn##name) params;
ZXDB_ENTRY_POINTS(ZXDB_DEFINE_ENTRY_POINT_TYPE)
#undef ZXDB_DEFINE_ENTRY_POINT_TYPE

/* For a driver module: ZXDB_ENTRY_POINTS(ZXDB_DECLARE_ENTRY_POINT) declares every entry point
   exported with C linkage; the module then defines those it implements. */
#define ZXDB_DECLARE_ENTRY_POINT(number, name, ret, params) ZXDB_EXPORT ret name params;

#endif
