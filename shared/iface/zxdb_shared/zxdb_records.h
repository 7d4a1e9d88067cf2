/* Driver-interface records: the plain records that the engine and the drivers exchange through
   the entry points.
   - Almost every record begins with `size`, its own size in bytes. A reader of a record made by
     the other side tests `size` before it reads a field that an older, shorter size lacks (the
     "from size" notes below); records are always written with the current size.
   - A string is a zero-terminated UTF-16 DbChar array, null for none, owned by its record.
   - An array of N is a pointer to N pointers, its count in a separate 32-bit field; present only
     when the count is not 0.
   - What a driver returns stays the driver's: the engine copies it at once and hands it back
     through the matching DbFree entry point. What the engine passes in is the engine's and valid
     only during the call. */
#ifndef ZXDB_SHARED_ZXDB_RECORDS_H
#define ZXDB_SHARED_ZXDB_RECORDS_H

#include "zxdb_shared/zxdb_properties.h"
#include "zxdb_shared/zxdb_qeenums.h"
#include "zxdb_shared/zxdb_types.h"
#include "zxdb_shared/zxdb_values.h"

/* ---- Small records --------------------------------------------------------------------- */

/* One link of a chain of driver errors. No size field. */
struct DbErrorInfo {
    DbErrorInfo* next; /* owned; null at the end */
    uint32_t errorCode;
    DbChar* message;
    uint32_t nativeError; /* the data source's own error number */
#ifdef __cplusplus
    /* A single link (message duplicated, no next link, nativeError 0); a deep copy of the whole
       chain from `other` on, each further link on the C heap; the release of the rest of the
       chain (each link destroyed and freed) and of the message. C callers use InitDbErrorInfo,
       CopyDbErrorInfo and FreeDbErrorInfo (zxdb_dbapi.h). */
    DbErrorInfo();
    DbErrorInfo(uint32_t code, const DbChar* text);
    DbErrorInfo(const DbErrorInfo& other);
    DbErrorInfo& operator=(const DbErrorInfo&) = delete;
    ~DbErrorInfo();
#endif
};

/* The engine's service callback: a request code and the address of a 64-bit answer; returns a
   result code (DbService_...). */
typedef uint32_t (*DbServiceCallback)(uint32_t code, uint64_t* out);

enum {
    DbService_EngineVersion = 1,   /* major * 65536 + minor of the engine module's file version */
    DbService_DteObject = 2,       /* the host's DTE Object pointer; no reference; may be null */
    DbService_DteProject = 3,      /* the host's DTE Project pointer; no reference; may be null */
    DbService_UnknownRequest = 100 /* the answer to any other code; nothing written */
};

/* Passed to DbInitialize. The driver copies the strings: the engine frees them after the call. */
struct DbInitInfo {
    uint32_t size; /* 56 */
    DbServiceCallback callback;
    uint32_t runtimeLocation; /* QERuntimeLocationEnum */
    DbChar* searchPath;
    DbChar* tempPath; /* ends with the path separator */
    DbFlag threadSafeMode;
    uint32_t reserved1; /* 0 */
    uint32_t reserved2; /* 0 */
};

/* Passed to DbLogonServer and DbLogonServer2. */
struct DbLogonOptions {
    uint32_t size; /* 16 */
    DbFlag asynchronous;
    DbFlag designOnly;
    DbFlag initializeOnly;
    uint16_t reserved[3]; /* 0 */
};

/* The filter of DbFetchTableList and DbFetchTableQualifiers. Patterns are LIKE patterns: "_"
   one character, "%" any run, "\" escapes; without regard to case. */
struct DbTableListOptions {
    uint32_t size; /* 56 */
    DbFlag includeBaseTables;
    DbFlag includeViews;
    DbFlag includeSystemTables;
    DbFlag includeSynonyms;
    DbFlag includeStoredProcedures;
    DbFlag includeAliases;
    int32_t maxNTables; /* 0: no limit */
    DbChar* matchTableName;
    DbChar* matchOwnerName;
    uint16_t reserved1;
    uint32_t reserved2;
    uint8_t reserved3[8];
#ifdef __cplusplus
    /* The defaults: every table type included, no limit, no patterns (InitDbTableListOptions). */
    DbTableListOptions();
#endif
};

/* Passed to DbFetchTableInfoEx. */
struct DbTableInfoOptions {
    uint32_t size;       /* 16 */
    uint32_t optionWord; /* the table type asked for; 0 */
    DbFlag optionFlag;   /* MaintainPre9Behaviour; from size 10 */
    uint16_t reserved1;
    uint32_t reserved2;
#ifdef __cplusplus
    /* The defaults (InitDbTableInfoOptions), or the caller's record carried over as far as its
       size reaches (CopyDbTableInfoOptions); a null caller's record gives the defaults. */
    DbTableInfoOptions();
    explicit DbTableInfoOptions(const DbTableInfoOptions* caller);
#endif
};

/* Passed to DbMatchLogonInfo. */
struct DbMatchLogonOptions {
    uint32_t size;       /* 16 */
    uint32_t optionWord; /* QEMatchConnectionOptionEnum bits; 1 */
    uint32_t reserved[2];
};

/* Passed to DbGetConnectionParameters. */
struct DbConnectionParameterOptions {
    uint32_t size; /* 8 */
    uint32_t reserved;
};

/* Passed to DbReadRecord and DbReadRecordEx; readFlag is set before each read. */
struct DbReadOptions {
    uint32_t size; /* 8 */
    DbFlag readFlag;
    uint16_t reserved;
};

/* DbReadRecord and DbReadRecordEx directions. */
enum {
    DbRead_First = 1,
    DbRead_Next = 2,
    DbRead_Previous = 3,
    DbRead_Last = 4,
    DbRead_Bookmark = 5
};

/* DbClientBinding.bindingKind */
enum { DbBinding_ByOrdinal = 1, DbBinding_ByName = 2 };

/* One column to bind (DbBindToField, DbBindToFieldEx, DbExecuteQueryEx). The ordinal and the
   name index take words that older records left reserved. */
struct DbClientBinding {
    uint32_t size;        /* 48 */
    uint32_t bindingKind; /* DbBinding_...; 1 */
    uint32_t ordinal;     /* column number from 1 when bound by ordinal; 0 */
    DbChar* fieldName;    /* when bound by name */
    uint16_t reserved;
    uint32_t nameIndex;   /* n of the n-th repeat "Name(n)" of a name; 0 for none */
    void* bufferLocation; /* the client's buffer; not owned; null */
    int32_t bufferSize;   /* in bytes */
    uint32_t bufferType;  /* value type of the client's buffer; 255 */
#ifdef __cplusplus
    DbClientBinding(); /* the defaults (InitDbClientBinding) */
#endif
};

/* ---- Catalog records ------------------------------------------------------------------- */

/* One field. Older sizes 72, 80 and 84 are accepted. */
struct DbFieldInfo {
    uint32_t size;      /* 88 */
    DbTableInfo* table; /* the field's table in the same call; not owned */
    uint32_t fieldKind; /* QEFieldKindEnum; 1 */
    DbChar* fieldName;
    DbChar* expressionText;    /* of an expression field */
    uint32_t summaryOperation; /* QESummaryOpTypeEnum of a summary field */
    DbChar* description;
    uint32_t valueType; /* 255 */
    uint32_t fieldSize;
    uint32_t attributes; /* bit 1 binary, bit 2 Unicode; the others are the driver's */
    uint32_t precision;
    DbChar* fieldId;       /* from size 80 */
    uint32_t fieldLineage; /* from size 84 */
};

enum { DbFieldKind_Database = 1 };

/* One table, view, procedure or other table-like object. Older sizes down to 68 are accepted.
   Offset 120 is the no-owner flag and 122 the no-catalog flag: writers fill them by meaning. */
struct DbTableInfo {
    uint32_t size; /* 136 */
    DbChar* tableName;
    DbChar* description;
    DbChar* qualifiedName; /* the key by which the engine finds the table */
    uint32_t nQualifiers;
    DbChar** qualifiers; /* entries are null where an overridden qualified name is used */
    uint32_t tableType;  /* QETableTypeEnum; 1 */
    DbChar* alias;
    DbFlag isFlat;
    DbFlag isLinkable;
    DbChar* externalIndexes;          /* from size 80 */
    DbFlag maintainPre9Behaviour;     /* from size 82 */
    DbChar* fileName;                 /* from size 96 */
    void* binaryData;                 /* from size 110 */
    uint32_t binaryDataLength;        /* from size 110 */
    DbFlag canFreeBinaryData;         /* 1: the record owns binaryData; from size 110 */
    DbChar** qualifierDetails;        /* nQualifiers entries; from size 120 */
    DbFlag noOwner;                   /* the owner is not to be used; from size 122 */
    DbFlag noCatalog;                 /* the catalog is not to be used; from size 124 */
    DbPropertyCollection* properties; /* owned; from size 136 */
};

/* A node of a qualifier tree (catalogs, owners, schemas). Older size 40 accepted. */
struct DbTableQualifier {
    uint32_t size; /* 48 */
    DbChar* qualifierName;
    DbTableQualifier* parent; /* not owned */
    uint32_t nChildren;
    DbTableQualifier** children; /* owned */
    DbChar* qualifierText;       /* from size 48 */
};

struct DbIndexInfo {
    uint32_t size; /* 40 */
    DbChar* indexName;
    uint32_t nFields;
    DbChar** fieldNames; /* in index order */
    DbFlag isPrimaryKey;
    DbFlag hasUniqueValues;
};

struct DbForeignKeyInfo {
    uint32_t size; /* 40 */
    DbChar* primaryKeyName;
    DbChar* foreignKeyName;
    DbForeignKeyColumns* keyColumns; /* owned */
    uint32_t joinType;               /* QEJoinTypeEnum */
    uint32_t linkOperator;           /* QELinkOperatorEnum */
};

/* Entry i of both column arrays forms one pair. */
struct DbForeignKeyColumns {
    uint32_t size; /* 48 */
    DbChar* foreignKeyTableName;
    DbChar* primaryKeyTableName;
    uint32_t nColumns;
    DbChar** foreignKeyColumnNames;
    DbChar** primaryKeyColumnNames;
};

/* Server functions, returned by DbGetServerFunctionInfo. */
struct DbServerFunctionList {
    uint32_t size; /* 16 */
    uint32_t nCategories;
    DbServerFunctionCategory** categories;
};

struct DbServerFunctionCategory {
    uint32_t size; /* 32 */
    DbChar* categoryName;
    uint32_t nFunctions;
    DbServerFunction** functions;
};

struct DbServerFunction {
    uint32_t size; /* 48 */
    DbChar* functionName;
    uint32_t returnType; /* 255 */
    uint32_t nArguments;
    DbServerFunctionArgument** arguments;
    DbTypeMappingList* typeMapping; /* owned; may be null */
    uint32_t attributes;            /* QEServerFunctionAttributeEnum bits */
};

struct DbServerFunctionArgument {
    uint32_t size; /* 24 */
    DbChar* argumentName;
    uint32_t valueType; /* 255 */
};

struct DbTypeMappingList {
    uint32_t size; /* 24 */
    uint32_t nItems;
    DbTypeMappingItem** items;
    uint32_t argumentIndex;
};

struct DbTypeMappingItem {
    uint32_t size; /* 24 */
    DbChar* nativeTypeName;
    uint32_t mappedType; /* 255 */
};

/* A parameter of a procedure, command or connection. Older sizes 64 to 78 are accepted: a
   field at offset 64 or later is read only when size reaches its offset plus 2. */
struct DbParameter {
    uint32_t size; /* 80 */
    DbChar* parameterName;
    DbChar* description;
    uint32_t direction; /* QEParameterDirectionEnum; 0 */
    uint32_t valueType; /* 255 */
    uint32_t fieldSize;
    uint32_t attributes;
    uint32_t precision;
    DbFlag isNullable;
    DbFlag allowsMultipleValues;
    DbFlag allowsRanges;
    DbValue* defaultValue; /* owned; null */
    DbFlag allowDiscreteValues;
    DbFlag isPartOfGroup;
    uint16_t groupNumber;
    DbFlag isMutuallyExclusiveGroup;
    DbFlag isRadioButton;
    DbFlag isCheckBox;
    DbFlag allowCustomValues; /* 1 */
};

/* What a logon needs and returns. Older sizes accepted. In records the engine builds,
   canFreeBinaryData is 0: the driver must not free their binary data. */
struct DbLogonInfo {
    uint32_t size;                         /* 40 */
    DbPropertyCollection* logonProperties; /* owned; never null in engine records */
    void* binaryData;                      /* from size 30 */
    uint32_t binaryDataLength;             /* from size 30 */
    DbFlag canFreeBinaryData;              /* from size 30 */
    DbValue* value;                        /* owned; from size 40 */
};

/* ---- Layout ---------------------------------------------------------------------------- */

ZXDB_ASSERT_SIZE(DbErrorInfo, 32);
ZXDB_ASSERT_OFFSET(DbErrorInfo, next, 0);
ZXDB_ASSERT_OFFSET(DbErrorInfo, errorCode, 8);
ZXDB_ASSERT_OFFSET(DbErrorInfo, message, 16);
ZXDB_ASSERT_OFFSET(DbErrorInfo, nativeError, 24);

ZXDB_ASSERT_SIZE(DbInitInfo, 56);
ZXDB_ASSERT_OFFSET(DbInitInfo, callback, 8);
ZXDB_ASSERT_OFFSET(DbInitInfo, runtimeLocation, 16);
ZXDB_ASSERT_OFFSET(DbInitInfo, searchPath, 24);
ZXDB_ASSERT_OFFSET(DbInitInfo, tempPath, 32);
ZXDB_ASSERT_OFFSET(DbInitInfo, threadSafeMode, 40);
ZXDB_ASSERT_OFFSET(DbInitInfo, reserved1, 44);
ZXDB_ASSERT_OFFSET(DbInitInfo, reserved2, 48);

ZXDB_ASSERT_SIZE(DbLogonOptions, 16);
ZXDB_ASSERT_OFFSET(DbLogonOptions, asynchronous, 4);
ZXDB_ASSERT_OFFSET(DbLogonOptions, designOnly, 6);
ZXDB_ASSERT_OFFSET(DbLogonOptions, initializeOnly, 8);
ZXDB_ASSERT_OFFSET(DbLogonOptions, reserved, 10);

ZXDB_ASSERT_SIZE(DbTableListOptions, 56);
ZXDB_ASSERT_OFFSET(DbTableListOptions, includeBaseTables, 4);
ZXDB_ASSERT_OFFSET(DbTableListOptions, includeViews, 6);
ZXDB_ASSERT_OFFSET(DbTableListOptions, includeSystemTables, 8);
ZXDB_ASSERT_OFFSET(DbTableListOptions, includeSynonyms, 10);
ZXDB_ASSERT_OFFSET(DbTableListOptions, includeStoredProcedures, 12);
ZXDB_ASSERT_OFFSET(DbTableListOptions, includeAliases, 14);
ZXDB_ASSERT_OFFSET(DbTableListOptions, maxNTables, 16);
ZXDB_ASSERT_OFFSET(DbTableListOptions, matchTableName, 24);
ZXDB_ASSERT_OFFSET(DbTableListOptions, matchOwnerName, 32);
ZXDB_ASSERT_OFFSET(DbTableListOptions, reserved1, 40);
ZXDB_ASSERT_OFFSET(DbTableListOptions, reserved2, 44);
ZXDB_ASSERT_OFFSET(DbTableListOptions, reserved3, 48);

ZXDB_ASSERT_SIZE(DbTableInfoOptions, 16);
ZXDB_ASSERT_OFFSET(DbTableInfoOptions, optionWord, 4);
ZXDB_ASSERT_OFFSET(DbTableInfoOptions, optionFlag, 8);

ZXDB_ASSERT_SIZE(DbMatchLogonOptions, 16);
ZXDB_ASSERT_OFFSET(DbMatchLogonOptions, optionWord, 4);

ZXDB_ASSERT_SIZE(DbConnectionParameterOptions, 8);

ZXDB_ASSERT_SIZE(DbReadOptions, 8);
ZXDB_ASSERT_OFFSET(DbReadOptions, readFlag, 4);

ZXDB_ASSERT_SIZE(DbClientBinding, 48);
ZXDB_ASSERT_OFFSET(DbClientBinding, bindingKind, 4);
ZXDB_ASSERT_OFFSET(DbClientBinding, ordinal, 8);
ZXDB_ASSERT_OFFSET(DbClientBinding, fieldName, 16);
ZXDB_ASSERT_OFFSET(DbClientBinding, reserved, 24);
ZXDB_ASSERT_OFFSET(DbClientBinding, nameIndex, 28);
ZXDB_ASSERT_OFFSET(DbClientBinding, bufferLocation, 32);
ZXDB_ASSERT_OFFSET(DbClientBinding, bufferSize, 40);
ZXDB_ASSERT_OFFSET(DbClientBinding, bufferType, 44);

ZXDB_ASSERT_SIZE(DbFieldInfo, 88);
ZXDB_ASSERT_OFFSET(DbFieldInfo, table, 8);
ZXDB_ASSERT_OFFSET(DbFieldInfo, fieldKind, 16);
ZXDB_ASSERT_OFFSET(DbFieldInfo, fieldName, 24);
ZXDB_ASSERT_OFFSET(DbFieldInfo, expressionText, 32);
ZXDB_ASSERT_OFFSET(DbFieldInfo, summaryOperation, 40);
ZXDB_ASSERT_OFFSET(DbFieldInfo, description, 48);
ZXDB_ASSERT_OFFSET(DbFieldInfo, valueType, 56);
ZXDB_ASSERT_OFFSET(DbFieldInfo, fieldSize, 60);
ZXDB_ASSERT_OFFSET(DbFieldInfo, attributes, 64);
ZXDB_ASSERT_OFFSET(DbFieldInfo, precision, 68);
ZXDB_ASSERT_OFFSET(DbFieldInfo, fieldId, 72);
ZXDB_ASSERT_OFFSET(DbFieldInfo, fieldLineage, 80);

ZXDB_ASSERT_SIZE(DbTableInfo, 136);
ZXDB_ASSERT_OFFSET(DbTableInfo, tableName, 8);
ZXDB_ASSERT_OFFSET(DbTableInfo, description, 16);
ZXDB_ASSERT_OFFSET(DbTableInfo, qualifiedName, 24);
ZXDB_ASSERT_OFFSET(DbTableInfo, nQualifiers, 32);
ZXDB_ASSERT_OFFSET(DbTableInfo, qualifiers, 40);
ZXDB_ASSERT_OFFSET(DbTableInfo, tableType, 48);
ZXDB_ASSERT_OFFSET(DbTableInfo, alias, 56);
ZXDB_ASSERT_OFFSET(DbTableInfo, isFlat, 64);
ZXDB_ASSERT_OFFSET(DbTableInfo, isLinkable, 66);
ZXDB_ASSERT_OFFSET(DbTableInfo, externalIndexes, 72);
ZXDB_ASSERT_OFFSET(DbTableInfo, maintainPre9Behaviour, 80);
ZXDB_ASSERT_OFFSET(DbTableInfo, fileName, 88);
ZXDB_ASSERT_OFFSET(DbTableInfo, binaryData, 96);
ZXDB_ASSERT_OFFSET(DbTableInfo, binaryDataLength, 104);
ZXDB_ASSERT_OFFSET(DbTableInfo, canFreeBinaryData, 108);
ZXDB_ASSERT_OFFSET(DbTableInfo, qualifierDetails, 112);
ZXDB_ASSERT_OFFSET(DbTableInfo, noOwner, 120);
ZXDB_ASSERT_OFFSET(DbTableInfo, noCatalog, 122);
ZXDB_ASSERT_OFFSET(DbTableInfo, properties, 128);

ZXDB_ASSERT_SIZE(DbTableQualifier, 48);
ZXDB_ASSERT_OFFSET(DbTableQualifier, qualifierName, 8);
ZXDB_ASSERT_OFFSET(DbTableQualifier, parent, 16);
ZXDB_ASSERT_OFFSET(DbTableQualifier, nChildren, 24);
ZXDB_ASSERT_OFFSET(DbTableQualifier, children, 32);
ZXDB_ASSERT_OFFSET(DbTableQualifier, qualifierText, 40);

ZXDB_ASSERT_SIZE(DbIndexInfo, 40);
ZXDB_ASSERT_OFFSET(DbIndexInfo, indexName, 8);
ZXDB_ASSERT_OFFSET(DbIndexInfo, nFields, 16);
ZXDB_ASSERT_OFFSET(DbIndexInfo, fieldNames, 24);
ZXDB_ASSERT_OFFSET(DbIndexInfo, isPrimaryKey, 32);
ZXDB_ASSERT_OFFSET(DbIndexInfo, hasUniqueValues, 34);

ZXDB_ASSERT_SIZE(DbForeignKeyInfo, 40);
ZXDB_ASSERT_OFFSET(DbForeignKeyInfo, primaryKeyName, 8);
ZXDB_ASSERT_OFFSET(DbForeignKeyInfo, foreignKeyName, 16);
ZXDB_ASSERT_OFFSET(DbForeignKeyInfo, keyColumns, 24);
ZXDB_ASSERT_OFFSET(DbForeignKeyInfo, joinType, 32);
ZXDB_ASSERT_OFFSET(DbForeignKeyInfo, linkOperator, 36);

ZXDB_ASSERT_SIZE(DbForeignKeyColumns, 48);
ZXDB_ASSERT_OFFSET(DbForeignKeyColumns, foreignKeyTableName, 8);
ZXDB_ASSERT_OFFSET(DbForeignKeyColumns, primaryKeyTableName, 16);
ZXDB_ASSERT_OFFSET(DbForeignKeyColumns, nColumns, 24);
ZXDB_ASSERT_OFFSET(DbForeignKeyColumns, foreignKeyColumnNames, 32);
ZXDB_ASSERT_OFFSET(DbForeignKeyColumns, primaryKeyColumnNames, 40);

ZXDB_ASSERT_SIZE(DbServerFunctionList, 16);
ZXDB_ASSERT_OFFSET(DbServerFunctionList, nCategories, 4);
ZXDB_ASSERT_OFFSET(DbServerFunctionList, categories, 8);

ZXDB_ASSERT_SIZE(DbServerFunctionCategory, 32);
ZXDB_ASSERT_OFFSET(DbServerFunctionCategory, categoryName, 8);
ZXDB_ASSERT_OFFSET(DbServerFunctionCategory, nFunctions, 16);
ZXDB_ASSERT_OFFSET(DbServerFunctionCategory, functions, 24);

ZXDB_ASSERT_SIZE(DbServerFunction, 48);
ZXDB_ASSERT_OFFSET(DbServerFunction, functionName, 8);
ZXDB_ASSERT_OFFSET(DbServerFunction, returnType, 16);
ZXDB_ASSERT_OFFSET(DbServerFunction, nArguments, 20);
ZXDB_ASSERT_OFFSET(DbServerFunction, arguments, 24);
ZXDB_ASSERT_OFFSET(DbServerFunction, typeMapping, 32);
ZXDB_ASSERT_OFFSET(DbServerFunction, attributes, 40);

ZXDB_ASSERT_SIZE(DbServerFunctionArgument, 24);
ZXDB_ASSERT_OFFSET(DbServerFunctionArgument, argumentName, 8);
ZXDB_ASSERT_OFFSET(DbServerFunctionArgument, valueType, 16);

ZXDB_ASSERT_SIZE(DbTypeMappingList, 24);
ZXDB_ASSERT_OFFSET(DbTypeMappingList, nItems, 4);
ZXDB_ASSERT_OFFSET(DbTypeMappingList, items, 8);
ZXDB_ASSERT_OFFSET(DbTypeMappingList, argumentIndex, 16);

ZXDB_ASSERT_SIZE(DbTypeMappingItem, 24);
ZXDB_ASSERT_OFFSET(DbTypeMappingItem, nativeTypeName, 8);
ZXDB_ASSERT_OFFSET(DbTypeMappingItem, mappedType, 16);

ZXDB_ASSERT_SIZE(DbParameter, 80);
ZXDB_ASSERT_OFFSET(DbParameter, parameterName, 8);
ZXDB_ASSERT_OFFSET(DbParameter, description, 16);
ZXDB_ASSERT_OFFSET(DbParameter, direction, 24);
ZXDB_ASSERT_OFFSET(DbParameter, valueType, 28);
ZXDB_ASSERT_OFFSET(DbParameter, fieldSize, 32);
ZXDB_ASSERT_OFFSET(DbParameter, attributes, 36);
ZXDB_ASSERT_OFFSET(DbParameter, precision, 40);
ZXDB_ASSERT_OFFSET(DbParameter, isNullable, 44);
ZXDB_ASSERT_OFFSET(DbParameter, allowsMultipleValues, 46);
ZXDB_ASSERT_OFFSET(DbParameter, allowsRanges, 48);
ZXDB_ASSERT_OFFSET(DbParameter, defaultValue, 56);
ZXDB_ASSERT_OFFSET(DbParameter, allowDiscreteValues, 64);
ZXDB_ASSERT_OFFSET(DbParameter, isPartOfGroup, 66);
ZXDB_ASSERT_OFFSET(DbParameter, groupNumber, 68);
ZXDB_ASSERT_OFFSET(DbParameter, isMutuallyExclusiveGroup, 70);
ZXDB_ASSERT_OFFSET(DbParameter, isRadioButton, 72);
ZXDB_ASSERT_OFFSET(DbParameter, isCheckBox, 74);
ZXDB_ASSERT_OFFSET(DbParameter, allowCustomValues, 76);

ZXDB_ASSERT_SIZE(DbLogonInfo, 40);
ZXDB_ASSERT_OFFSET(DbLogonInfo, logonProperties, 8);
ZXDB_ASSERT_OFFSET(DbLogonInfo, binaryData, 16);
ZXDB_ASSERT_OFFSET(DbLogonInfo, binaryDataLength, 24);
ZXDB_ASSERT_OFFSET(DbLogonInfo, canFreeBinaryData, 28);
ZXDB_ASSERT_OFFSET(DbLogonInfo, value, 32);

#endif
