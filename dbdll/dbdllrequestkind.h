// The requests that carry a driver instance's calls to its worker thread: one for each DbDll
// method that can be carried. ZXQE_DBDLL_REQUESTS(X) lists them as X(class name). Cancelling a
// query is never carried (dbcallrule.h), so it has no request.
#ifndef ZXQE_DBDLL_DBDLLREQUESTKIND_H
#define ZXQE_DBDLL_DBDLLREQUESTKIND_H

// The single list behind both the DbRequestKind enumerators and the request aliases in
// dbdllrequests.h, so a name added here gets both. X(DbGetInfoRequest), for instance, yields the
// enumerator DbGetInfoRequest and the alias DbGetInfoRequest for
// DbDllCallRequest<DbRequestKind::DbGetInfoRequest>. Every line but the last needs its trailing
// backslash, or the macro ends early. A name may appear only once, since a repeated enumerator
// does not compile. The last four entries carry the engine's own work, a callback or a record pool
// action, and not a driver entry point. Methods that pass void as their request type have no entry
// here.
#define ZXQE_DBDLL_REQUESTS(X)                                                                     \
    X(DbAttachToRowsetRequest)                                                                     \
    X(DbBindToFieldRequest)                                                                        \
    X(DbBuildCommandRequest)                                                                       \
    X(DbBuildFullyQualifiedTableNameRequest)                                                       \
    X(DbCanAttachToRowsetRequest)                                                                  \
    X(DbCanOpenDataFileRequest)                                                                    \
    X(DbCancelLogonRequest)                                                                        \
    X(DbCheckValidAliasRequest)                                                                    \
    X(DbCloseRowsetRequest)                                                                        \
    X(DbExecuteQueryRequest)                                                                       \
    X(DbFetchChildTablesRequest)                                                                   \
    X(DbFetchDatabaseTypeRequest)                                                                  \
    X(DbFetchLogonUIInfoRequest)                                                                   \
    X(DbFetchRowsetFieldsRequest)                                                                  \
    X(DbFetchServerNameRequest)                                                                    \
    X(DbFetchTableFieldsRequest)                                                                   \
    X(DbFetchTableIndexesRequest)                                                                  \
    X(DbFetchTableInfoRequest)                                                                     \
    X(DbFetchTableListRequest)                                                                     \
    X(DbFetchTableParametersRequest)                                                               \
    X(DbFetchTableQualifiersRequest)                                                               \
    X(DbFreeBookmarkRequest)                                                                       \
    X(DbFreeFieldBindingRequest)                                                                   \
    X(DbGetBookmarkRequest)                                                                        \
    X(DbGetConnectionParametersRequest)                                                            \
    X(DbGetForeignKeyInfoRequest)                                                                  \
    X(DbGetInfoRequest)                                                                            \
    X(DbGetNRecordsRequest)                                                                        \
    X(DbGetServerFunctionInfoRequest)                                                              \
    X(DbInitPerThreadRequest)                                                                      \
    X(DbInitializeRequest)                                                                         \
    X(DbLogoffServerRequest)                                                                       \
    X(DbLogonServerRequest)                                                                        \
    X(DbMatchLogonInfoRequest)                                                                     \
    X(DbNotifyEventRequest)                                                                        \
    X(DbParseExpressionOnServerRequest)                                                            \
    X(DbReadFieldValueRequest)                                                                     \
    X(DbReadRecordExRequest)                                                                       \
    X(DbReadRecordRequest)                                                                         \
    X(DbReadVariantColumnValueRequest)                                                             \
    X(DbSetConnectionParameterValuesRequest)                                                       \
    X(DbTerminateRequest)                                                                          \
    X(DbUninitPerThreadRequest)                                                                    \
    X(DbUpdateFilterRequest)                                                                       \
    X(DbUpdateLogonInfoRequest)                                                                    \
    X(MarshalCallbackRequest)                                                                      \
    X(RemoveRecordPoolRequest)                                                                     \
    X(RestartRecordPoolRequest)                                                                    \
    X(StopRecordPoolRequest)

// Tells the request types apart: each enumerator, used as a template argument, makes a separate
// DbDllCallRequest type. The enum has to stay scoped, because dbdllrequests.h declares an alias of
// the same name for each enumerator in the enclosing scope, and unscoped enumerators would clash
// with them. Values follow the order of the list from zero, so DbAttachToRowsetRequest is 0 and
// DbBindToFieldRequest is 1; inserting a name shifts the values after it. The helper macro is
// undefined right after use, which keeps it out of the files that include this header.
enum class DbRequestKind {
#define ZXQE_DBDLL_REQUEST_KIND(name) name,
    ZXQE_DBDLL_REQUESTS(ZXQE_DBDLL_REQUEST_KIND)
#undef ZXQE_DBDLL_REQUEST_KIND
};

#endif
