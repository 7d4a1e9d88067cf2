/* Information ids of DbGetInfo, each named after the connection property its answer becomes.
   Booleans are non-zero for true. The engine asks the ids in its own order, also with no
   connection before logon; an id whose call fails takes the default noted here (0 unless
   stated). Ids 22 and above 42 are never asked. */
#ifndef ZXDB_SHARED_ZXDB_CAPABILITIES_H
#define ZXDB_SHARED_ZXDB_CAPABILITIES_H

enum {
    DbInfo_CanPushDownSorting = 1,
    DbInfo_CanPushDownGrouping = 2,
    DbInfo_CanPushDownSelection = 3,
    DbInfo_CanPushDownSelectIsNull = 4,
    DbInfo_CanPushDownOrSelections = 5,
    DbInfo_CanPushDownAggregation = 6,
    DbInfo_ExpressionsSupported = 7,
    DbInfo_CanDoSelectDistinct = 8,
    DbInfo_CanShowSqlQuery = 9,
    DbInfo_CanConnectAsync = 10,
    DbInfo_CanExecuteAsynchronously = 11,
    DbInfo_CanOpenDataFiles = 12,
    DbInfo_CanUseConnectionStrings = 13,
    DbInfo_CanScrollRowsets = 14,
    DbInfo_CanUseBookmarks = 15,
    DbInfo_SupportedJoinTypes = 16, /* QEJoinTypeEnum bits; default all bits */
    DbInfo_SupportedLinkTypes = 17, /* QELinkOperatorEnum bits; default all bits */
    /* Quote characters: the prefix in bits 16 to 31, the suffix in bits 0 to 15, 0 for none;
       asked only while the connection is open. */
    DbInfo_QuotePrefixSuffix = 18,
    DbInfo_QuotePrefixSuffix2 = 19,
    DbInfo_QuotePrefixSuffix3 = 20,
    DbInfo_DllResourceVersion = 21, /* a number */
    DbInfo_FetchValuesSequentially = 23,
    DbInfo_CanAttachToRowsets = 24,
    /* No property: when 0 and the connection is not open, ids 1 to 39 are not asked. Default 1. */
    DbInfo_CapabilitiesBeforeLogon = 25,
    DbInfo_CanExecuteCommand = 26,
    DbInfo_ApplyInnerJoinsFirst = 27,
    DbInfo_LinksAreReadOnly = 28,
    DbInfo_TablesAreTableJoined = 29,
    DbInfo_ExternalIndexesAreSupported = 30,
    DbInfo_SortLinksByJoinType = 31,
    DbInfo_SortLinksByLevel = 32,
    DbInfo_AvoidCyclicSmartLinks = 33,
    DbInfo_AvoidManyToOneSmartLinks = 34,
    DbInfo_CanVerifyLightly = 35,
    DbInfo_CanHandleParameterizedCommand = 36,
    DbInfo_CanSupportExternalJoins = 37,
    DbInfo_CanSupportCustomizedQueryBuilder = 38,
    DbInfo_PushDownOnStoredProcedures = 39,
    DbInfo_AddLinkPushDownToFilter = 40, /* default 1 */
    DbInfo_UseJoinedTableCache = 41,
    DbInfo_BatchLookupSizeForCacheJoin = 42 /* a number */
};

#endif
