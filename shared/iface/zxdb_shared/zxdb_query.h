/* Query records: the definition of one driver query, its selection trees, TopN requests and
   the options that go with it. The join tree is in zxdb_jointree.h. */
#ifndef ZXDB_SHARED_ZXDB_QUERY_H
#define ZXDB_SHARED_ZXDB_QUERY_H

#include "zxdb_shared/zxdb_records.h"
#include "zxdb_shared/zxdb_types.h"

/* Query types handed to DbExecuteQuery and DbExecuteQueryEx. */
enum {
    QueryType_Unknown = 0,
    QueryType_QueryInfo = 1,
    QueryType_Tables = 2,      /* a command over the tables; columns bound by ordinal */
    QueryType_CommandText = 3, /* run the given command text */
    QueryType_StoredProcedure = 4,
    QueryType_SingleTable = 5, /* one table that a command cannot serve */
    QueryType_AttachToRowset = 6
};

/* The whole query of one driver query. */
struct DbQueryDefinition {
    uint32_t size; /* 128; copies keep the source's size */
    uint32_t nTables;
    DbTableInfo** tables;
    uint32_t nRequiredFields;
    DbFieldInfo** requiredFields;
    DbLinkTreeNode* linkTree;     /* owned; null */
    DbRangeInfo* recordSelection; /* owned; null */
    DbRangeInfo* groupSelection;  /* owned; null */
    uint32_t nSortFields;
    DbSortField** sortFields;
    uint32_t nGroupFields;
    DbGroupField** groupFields;
    uint32_t nParameters;
    DbParameter** parameters;
    DbValue** parameterValues; /* parallel to parameters; null entries for no input value */
    DbFlag selectDistinct;
    uint32_t nTopNInfos;    /* from size 120 */
    DbTopNInfo** topNInfos; /* from size 120 */
};

struct DbSortField {
    uint32_t size;      /* 24 */
    DbFieldInfo* field; /* owned */
    DbFlag ascending;   /* 1 */
};

struct DbGroupField {
    uint32_t size;      /* 16 */
    DbFieldInfo* field; /* owned */
};

/* DbRangeInfo.nodeKind; other values are invalid. */
enum {
    DbRangeNode_None = 0,
    DbRangeNode_And = 1,        /* every child must hold */
    DbRangeNode_Or = 2,         /* any child must hold */
    DbRangeNode_FieldRange = 3, /* one field range */
    DbRangeNode_Empty = 5       /* a node without content */
};

/* A node of a selection tree. */
struct DbRangeInfo {
    uint32_t size; /* 32 */
    int32_t nodeKind;
    uint32_t nChildren;
    DbRangeInfo** children;   /* kinds 1 and 2; owned */
    DbFieldRange* fieldRange; /* kind 3; owned */
};

struct DbFieldRange {
    uint32_t size;          /* 32 */
    DbFieldInfo* field;     /* owned */
    uint32_t rangeOperator; /* QERangeOperatorEnum; 1 */
    DbValue* values;        /* owned: a scalar, range, list, field or parameter */
};

struct DbTopNInfo {
    uint32_t size;             /* 48 */
    DbFieldInfo* groupField;   /* owned */
    DbFieldInfo* summaryField; /* owned; may be empty */
    DbFlag doTopN;             /* 1 */
    uint16_t reserved1;        /* 0, so that doTopN also reads right as a 32-bit word */
    int32_t numberToDo;        /* -1 */
    DbFlag includeTies;
    DbFlag includeOthers;
    uint32_t reserved2[3];
};

/* Kept in each query and passed with DbBuildCommand and DbExecuteQuery. */
struct DbQueryOptions {
    uint32_t size;             /* 32 */
    uint32_t maxRecordsToRead; /* 0: no limit */
    DbFlag asynchronous;
    DbFlag scrollable;
    DbFlag useBookmarks;
    DbFlag rangeIncludesParentLink; /* the selection already holds the parent-link criteria */
    DbQueryModifications* queryModifications; /* owned; null */
    DbFlag useRobustPlan;
    DbFlag maintainPre9Behaviour;
    DbFlag linkOrderingEnforced;
    uint16_t reserved;
};

/* Prefixes, suffixes and overrides of the command's clauses. No size field. */
struct DbQueryModifications {
    DbFlag overrideFrom;
    DbChar* fromPrefix;
    DbChar* fromSuffix;
    DbFlag overrideWhere;
    DbChar* wherePrefix;
    DbChar* whereSuffix;
    DbFlag overrideOrderBy;
    DbChar* orderByPrefix;
    DbChar* orderBySuffix;
};

ZXDB_ASSERT_SIZE(DbQueryDefinition, 128);
ZXDB_ASSERT_OFFSET(DbQueryDefinition, nTables, 4);
ZXDB_ASSERT_OFFSET(DbQueryDefinition, tables, 8);
ZXDB_ASSERT_OFFSET(DbQueryDefinition, nRequiredFields, 16);
ZXDB_ASSERT_OFFSET(DbQueryDefinition, requiredFields, 24);
ZXDB_ASSERT_OFFSET(DbQueryDefinition, linkTree, 32);
ZXDB_ASSERT_OFFSET(DbQueryDefinition, recordSelection, 40);
ZXDB_ASSERT_OFFSET(DbQueryDefinition, groupSelection, 48);
ZXDB_ASSERT_OFFSET(DbQueryDefinition, nSortFields, 56);
ZXDB_ASSERT_OFFSET(DbQueryDefinition, sortFields, 64);
ZXDB_ASSERT_OFFSET(DbQueryDefinition, nGroupFields, 72);
ZXDB_ASSERT_OFFSET(DbQueryDefinition, groupFields, 80);
ZXDB_ASSERT_OFFSET(DbQueryDefinition, nParameters, 88);
ZXDB_ASSERT_OFFSET(DbQueryDefinition, parameters, 96);
ZXDB_ASSERT_OFFSET(DbQueryDefinition, parameterValues, 104);
ZXDB_ASSERT_OFFSET(DbQueryDefinition, selectDistinct, 112);
ZXDB_ASSERT_OFFSET(DbQueryDefinition, nTopNInfos, 116);
ZXDB_ASSERT_OFFSET(DbQueryDefinition, topNInfos, 120);

ZXDB_ASSERT_SIZE(DbSortField, 24);
ZXDB_ASSERT_OFFSET(DbSortField, field, 8);
ZXDB_ASSERT_OFFSET(DbSortField, ascending, 16);

ZXDB_ASSERT_SIZE(DbGroupField, 16);
ZXDB_ASSERT_OFFSET(DbGroupField, field, 8);

ZXDB_ASSERT_SIZE(DbRangeInfo, 32);
ZXDB_ASSERT_OFFSET(DbRangeInfo, nodeKind, 4);
ZXDB_ASSERT_OFFSET(DbRangeInfo, nChildren, 8);
ZXDB_ASSERT_OFFSET(DbRangeInfo, children, 16);
ZXDB_ASSERT_OFFSET(DbRangeInfo, fieldRange, 24);

ZXDB_ASSERT_SIZE(DbFieldRange, 32);
ZXDB_ASSERT_OFFSET(DbFieldRange, field, 8);
ZXDB_ASSERT_OFFSET(DbFieldRange, rangeOperator, 16);
ZXDB_ASSERT_OFFSET(DbFieldRange, values, 24);

ZXDB_ASSERT_SIZE(DbTopNInfo, 48);
ZXDB_ASSERT_OFFSET(DbTopNInfo, groupField, 8);
ZXDB_ASSERT_OFFSET(DbTopNInfo, summaryField, 16);
ZXDB_ASSERT_OFFSET(DbTopNInfo, doTopN, 24);
ZXDB_ASSERT_OFFSET(DbTopNInfo, reserved1, 26);
ZXDB_ASSERT_OFFSET(DbTopNInfo, numberToDo, 28);
ZXDB_ASSERT_OFFSET(DbTopNInfo, includeTies, 32);
ZXDB_ASSERT_OFFSET(DbTopNInfo, includeOthers, 34);

ZXDB_ASSERT_SIZE(DbQueryOptions, 32);
ZXDB_ASSERT_OFFSET(DbQueryOptions, maxRecordsToRead, 4);
ZXDB_ASSERT_OFFSET(DbQueryOptions, asynchronous, 8);
ZXDB_ASSERT_OFFSET(DbQueryOptions, scrollable, 10);
ZXDB_ASSERT_OFFSET(DbQueryOptions, useBookmarks, 12);
ZXDB_ASSERT_OFFSET(DbQueryOptions, rangeIncludesParentLink, 14);
ZXDB_ASSERT_OFFSET(DbQueryOptions, queryModifications, 16);
ZXDB_ASSERT_OFFSET(DbQueryOptions, useRobustPlan, 24);
ZXDB_ASSERT_OFFSET(DbQueryOptions, maintainPre9Behaviour, 26);
ZXDB_ASSERT_OFFSET(DbQueryOptions, linkOrderingEnforced, 28);
ZXDB_ASSERT_OFFSET(DbQueryOptions, reserved, 30);

ZXDB_ASSERT_SIZE(DbQueryModifications, 72);
ZXDB_ASSERT_OFFSET(DbQueryModifications, overrideFrom, 0);
ZXDB_ASSERT_OFFSET(DbQueryModifications, fromPrefix, 8);
ZXDB_ASSERT_OFFSET(DbQueryModifications, fromSuffix, 16);
ZXDB_ASSERT_OFFSET(DbQueryModifications, overrideWhere, 24);
ZXDB_ASSERT_OFFSET(DbQueryModifications, wherePrefix, 32);
ZXDB_ASSERT_OFFSET(DbQueryModifications, whereSuffix, 40);
ZXDB_ASSERT_OFFSET(DbQueryModifications, overrideOrderBy, 48);
ZXDB_ASSERT_OFFSET(DbQueryModifications, orderByPrefix, 56);
ZXDB_ASSERT_OFFSET(DbQueryModifications, orderBySuffix, 64);

#endif
