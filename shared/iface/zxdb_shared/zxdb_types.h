/* Base types of the driver interface: text, flags, handles, result codes, the layout-check
   and export macros. Plain C (C11 and C++20). Records follow the natural alignment of 64-bit
   Windows, which x86-64 Linux shares for these types: pointers 8 bytes, 32-bit words 4,
   16-bit words 2. Never use long (8 bytes here), wchar_t (4 bytes here) or bool in a record. */
#ifndef ZXDB_SHARED_ZXDB_TYPES_H
#define ZXDB_SHARED_ZXDB_TYPES_H

#include <stddef.h>
#include <stdint.h>

#include "win/oaidl.h"
#include "win/wintypes.h"

/* Compile-time layout checks, one spelling for C and C++. */
#ifdef __cplusplus
#define ZXDB_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define ZXDB_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif
#define ZXDB_ASSERT_SIZE(type, n) ZXDB_STATIC_ASSERT(sizeof(type) == (n), #type " size")
#define ZXDB_ASSERT_OFFSET(type, field, n)                                                         \
    ZXDB_STATIC_ASSERT(offsetof(type, field) == (n), #type "." #field " offset")

/* Marks an entry point a driver module exports: C linkage, visible from the module although
   the module builds with hidden visibility. */
#define ZXDB_EXPORT ZX_EXTERN_C __attribute__((visibility("default")))

/* A UTF-16 code unit. Strings in records are zero-terminated DbChar arrays on the C heap, null
   for none, owned by the record that points at them. */
typedef char16_t DbChar;
ZXDB_ASSERT_SIZE(DbChar, 2);
#ifndef __cplusplus
ZXDB_STATIC_ASSERT(_Generic((DbChar)0, uint16_t : 1, default : 0), "DbChar is uint16_t in C");
#endif

/* A flag is a 16-bit word: 1 true, 0 false. Readers test for exactly 1 where the interface
   says so. */
typedef uint16_t DbFlag;

/* Every Db entry point returns an unsigned 32-bit result code. */
typedef uint32_t DbResult;

/* Opaque pointer-sized handles written by the driver and passed back unchanged. */
typedef void* DbConnectionHandle;
typedef void* DbRowsetHandle;
typedef void* DbFieldBinding;
typedef void* DbBookmark;

/* Result codes. 0 is success; the engine maps the others to its error codes. Further codes
   the engine maps to particular errors: 30; 200, 201 and 210 (mapped as 202); 203; 220 to
   223; 224; 301 to 303; 701 (as 700); 800 to 809 (join-tree shape, as 801 to 803); 1000 to
   1004; 1100. Any other code reaches the caller as a general failure with the driver's error
   chain. */
enum {
    DbErr_NoError = 0,
    DbErr_OutOfMemory = 10,
    DbErr_Unexpected = 11, /* cancelled, not carried out, or unusable input */
    DbErr_InvalidArgument = 12,
    DbErr_NotImplemented = 13, /* also: the entry point is missing */
    DbErr_Aborted = 20,
    DbErr_LogonSkipped = 202, /* logon refused by the empty-password rule; engine-made */
    DbErr_StillRunning = 300, /* the operation continues asynchronously; not an error */
    DbErr_BindNameNotAccepted = 400,
    DbErr_EndOfData = 500, /* no record; also the end of a join-tree walk */
    DbErr_CannotReposition = 501,
    DbErr_ConversionFailed = 600, /* value type not supported or value out of range */
    DbErr_BufferTooSmall = 601,
    DbErr_ModuleNotLoaded = 700,
    DbErr_JoinTreeNotWellFormed = 801,
    DbErr_LinkConditionNotWellFormed = 802,
    DbErr_OperandNotFieldOrScalar = 803
};

/* Records, declared here so that headers can refer to each other in any order. */
typedef struct DbErrorInfo DbErrorInfo;
typedef struct DbInitInfo DbInitInfo;
typedef struct DbLogonOptions DbLogonOptions;
typedef struct DbTableListOptions DbTableListOptions;
typedef struct DbTableInfoOptions DbTableInfoOptions;
typedef struct DbMatchLogonOptions DbMatchLogonOptions;
typedef struct DbConnectionParameterOptions DbConnectionParameterOptions;
typedef struct DbReadOptions DbReadOptions;
typedef struct DbClientBinding DbClientBinding;
typedef struct DbFieldInfo DbFieldInfo;
typedef struct DbTableInfo DbTableInfo;
typedef struct DbTableQualifier DbTableQualifier;
typedef struct DbIndexInfo DbIndexInfo;
typedef struct DbForeignKeyInfo DbForeignKeyInfo;
typedef struct DbForeignKeyColumns DbForeignKeyColumns;
typedef struct DbServerFunctionList DbServerFunctionList;
typedef struct DbServerFunctionCategory DbServerFunctionCategory;
typedef struct DbServerFunction DbServerFunction;
typedef struct DbServerFunctionArgument DbServerFunctionArgument;
typedef struct DbTypeMappingList DbTypeMappingList;
typedef struct DbTypeMappingItem DbTypeMappingItem;
typedef struct DbParameter DbParameter;
typedef struct DbLogonInfo DbLogonInfo;
typedef struct DbQueryDefinition DbQueryDefinition;
typedef struct DbSortField DbSortField;
typedef struct DbGroupField DbGroupField;
typedef struct DbRangeInfo DbRangeInfo;
typedef struct DbFieldRange DbFieldRange;
typedef struct DbTopNInfo DbTopNInfo;
typedef struct DbQueryOptions DbQueryOptions;
typedef struct DbQueryModifications DbQueryModifications;
typedef struct DbPropertyCollection DbPropertyCollection;
typedef struct DbProperty DbProperty;
typedef struct DbValue DbValue;
typedef struct DbRangeValue DbRangeValue;
typedef struct DbValueList DbValueList;
typedef struct DbLinkTreeNode DbLinkTreeNode;
typedef struct DbLinkCondition DbLinkCondition;
typedef struct DbDateTime DbDateTime;

/* Platform types that travel through the interface with their 64-bit Windows layouts. */
ZXDB_ASSERT_SIZE(VARIANT, 24);
ZXDB_ASSERT_SIZE(DECIMAL, 16);
ZXDB_ASSERT_SIZE(CY, 8);
ZXDB_ASSERT_SIZE(HGLOBAL, 8);
ZXDB_ASSERT_SIZE(void*, 8);

#endif
