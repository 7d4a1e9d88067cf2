/* Control interface of the fake driver module (zxdb_fake.so and its other builds): the functions
   a test calls, with the platform's symbol lookup on the module handle it loaded, to script what
   the module's entry points do and to read what they were asked. The engine ignores these names
   (they do not begin with "Db"). Plain C; fakedriver.h wraps it for C++ tests.

   Scripting. A rule names an entry point and the calls of it it applies to (the nth call from
   the last reset on, `times` calls long; 0 = every later call); the first rule added that covers
   a call decides it. Without a rule an entry point does its normal work over the scripted tables:
   a module with every entry point and sensible answers. A rule can
   - set the result code (ZxFake_Result): 0 runs the normal success path, also of the optional
     entry points that answer 13 by default; 300 (DbErr_StillRunning) from DbLogonServer(2) or
     DbExecuteQuery(Ex) writes the pending handle and is recognised on the next call; any other
     code is a failure that carries the rule's error chain when the entry point takes one;
   - delay the call, block it until ZxFakeRelease, or block it until the engine cancels it
     (DbCancelQuery for calls on the rowset and first calls of DbExecuteQuery(Ex), DbCancelLogon
     for calls on the connection and first calls of DbLogonServer(2)); a cancelled call answers
     DbErr_Aborted;
   - throw a C++ exception out of the entry point (after any delay or block);
   - answer a number (ZxFake_Answer): IsThreadSafe, InitPerThread and UninitPerThread return it,
     DbCanMakeThreadSafeConnection and DbMatchLogonInfo write it as their flag, DbCanOpenDataFile
     and DbCanAttachToRowset as the score, DbGetInfo as the value, DbGetNRecords as the count,
     DbNotifyEvent as the refresh flag, DbBindToFieldEx as the client-buffer flag,
     DbParseExpressionOnServer as the value type, DbHandleUIPropertyRequest returns a copy of
     the properties it was given when the answer is non-zero;
   - give a text (ZxFake_Text) returned by DbFetchDatabaseType, DbFetchServerName,
     DbCheckValidAlias, DbBuildCommand, DbConvertValueToString, DbBuildFullyQualifiedTableName
     and as the rowset name of DbAttachToRowset; ZxFake_NoText makes them succeed without one;
   - return records of an older size (recordSize: DbFieldInfo 72/80/84, DbTableInfo 68..136,
     DbParameter 64..78, DbLogonInfo 30; the record is allocated with exactly that size; a size
     below the oldest one readers accept counts as that one) and a
     null entry inside a returned array (nullEntry, from 1). DbLogonServer(2) returns an updated
     logon info only when the rule gives a record size;
   - hand a value back in a buffer of the driver's (ZxFake_DriverBuffer), and mark it as staying
     the driver's (ZxFake_KeepBuffer: DbValue_DoNotFreeBuffer) in DbReadFieldValue;
   - leave a handle behind when DbLogonServer(2) fails (ZxFake_LeaveHandle): a closed
     connection of the module's in *ioConnection, as a careless driver leaves it, so that a
     later call on it counts as a call with an unknown handle;
   - give the logon record that DbLogonServer(2) (which then returns one), DbFetchLogonUIInfo(2)
     and DbUpdateLogonInfo return (ZxFake_UpdatedLogon): its properties are string properties
     from the rule's text ("Name=Value;Name2=Value2"; an empty text gives none) and its binary
     data a copy of the rule's logonBytes (none for nLogonBytes 0), the module's to free.

   Observation. Every call is logged (entry point, its call number, the OS thread id, the
   handles and small arguments that matter, a text argument, the result). The module counts the
   calls inside it at once and, while it answers not thread-safe (ZxFakeSetThreadSafety), flags
   a call that enters while another is inside and a call from a thread other than the first
   caller, except for the entry points the engine always calls on the caller's thread. Every
   record, array, string, error chain, value buffer, blob, binding and bookmark it hands out is
   tracked until it comes back through its own release entry point; records are allocated 16
   bytes into their heap block (so free() on them fails under AddressSanitizer), and released
   ones are filled with 0xDD, poisoned and kept until the next reset. Property values with the
   password attribute are never logged.

   Every function is safe to call from any thread. Texts given to the control functions are
   copied. */
#ifndef ZXDB_TESTS_FAKEDRIVER_CONTROL_H
#define ZXDB_TESTS_FAKEDRIVER_CONTROL_H

#include "zxdb_shared/zxdb_driver.h"

#define ZXFAKE_API ZX_EXTERN_C __attribute__((visibility("default")))

/* ZxFakeRule.actions */
enum {
    ZxFake_Result = 1u,
    ZxFake_Throw = 2u,
    ZxFake_Block = 4u,
    ZxFake_BlockUntilCancel = 8u,
    ZxFake_Answer = 16u,
    ZxFake_Text = 32u,
    ZxFake_NoText = 64u,
    ZxFake_DriverBuffer = 128u,
    ZxFake_KeepBuffer = 256u,
    ZxFake_LeaveHandle = 512u,
    ZxFake_UpdatedLogon = 1024u
};

/* One link of a scripted error chain. */
typedef struct ZxFakeError {
    uint32_t code;
    const DbChar* message; /* null: none */
    uint32_t nativeError;
} ZxFakeError;

typedef struct ZxFakeRule {
    const char* entryPoint; /* exported name, e.g. "DbExecuteQueryEx" */
    uint32_t nth;           /* first call it covers, from 1 (0 counts as 1) */
    uint32_t times;         /* number of calls it covers; 0: every call from nth on */
    uint32_t actions;       /* ZxFake_ bits */
    uint32_t result;
    uint32_t nErrors;
    const ZxFakeError* errors; /* the chain, first link first */
    uint32_t delayMs;
    uint32_t recordSize; /* 0: the current size */
    uint32_t nullEntry;  /* 1-based position in a returned array; 0: none */
    uint32_t answer;
    const DbChar* text;
    const void* logonBytes; /* ZxFake_UpdatedLogon */
    uint32_t nLogonBytes;
} ZxFakeRule;

/* A scripted value: a table cell or an output-parameter value. */
typedef struct ZxFakeValue {
    uint32_t valueType; /* QEValueTypeEnum */
    uint16_t isNull;
    int64_t integer;     /* types 0-5, 8, 17, 18; 7 in ten-thousandths */
    double number;       /* type 6 */
    const DbChar* text;  /* types 11, 13 */
    DbDateTime dateTime; /* types 9, 10, 15 */
    const void* bytes;   /* type 14; type 16 as a DECIMAL */
    uint32_t byteCount;
} ZxFakeValue;

typedef struct ZxFakeField {
    const DbChar* name;
    uint32_t valueType;
    uint32_t fieldSize;
    uint32_t attributes;
    uint32_t precision;
} ZxFakeField;

typedef struct ZxFakeParameter {
    const DbChar* name;
    uint32_t direction; /* QEParameterDirectionEnum */
    uint32_t valueType;
    uint32_t fieldSize;
} ZxFakeParameter;

/* A table: DbFetchTableList lists every table in the order added, whatever its options say (the
   engine filters lists of more than one table itself); DbFetchTableInfo(Ex) and
   DbFetchTableFields find a table by qualified name (without regard to case); DbExecuteQuery(Ex)
   serves the rows of the definition's first table, or of the table whose name is the command
   text, or else of the first table added. */
typedef struct ZxFakeTable {
    const DbChar* name;
    const DbChar* qualifiedName; /* null: the name */
    uint32_t tableType;          /* QETableTypeEnum; 0 counts as 1 */
    uint32_t nFields;
    const ZxFakeField* fields;
    uint32_t nRows;
    const ZxFakeValue* cells; /* nRows * nFields, row by row */
    uint32_t nParameters;
    const ZxFakeParameter* parameters; /* answered by DbFetchTableParameters */
} ZxFakeTable;

/* A scripted qualifier tree. While one is scripted, DbFetchTableQualifiers answers 0 by
   default: without a parent the trees added, in the order added; with a parent, the children
   of the qualifier the parent's path (the parent and its own parents) names; none when no
   qualifier has that path. */
typedef struct ZxFakeQualifier {
    const DbChar* name;
    const DbChar* description; /* null: none */
    uint32_t nChildren;
    const struct ZxFakeQualifier* children;
} ZxFakeQualifier;

/* What is tracked from the moment it is handed out until it comes back. */
enum {
    ZxFakeKind_String,
    ZxFakeKind_ErrorInfo,
    ZxFakeKind_LogonInfo,
    ZxFakeKind_TableQualifiers,
    ZxFakeKind_TableList,
    ZxFakeKind_TableInfo,
    ZxFakeKind_ChildTables,
    ZxFakeKind_FieldList,
    ZxFakeKind_ParameterList,
    ZxFakeKind_IndexList,
    ZxFakeKind_ForeignKeyList,
    ZxFakeKind_ServerFunctionInfo,
    ZxFakeKind_PropertyCollection,
    ZxFakeKind_FieldValue,
    ZxFakeKind_Blob,
    ZxFakeKind_Bookmark,
    ZxFakeKind_FieldBinding,
    ZxFakeKind_Count
};

/* ZxFakeCall.options of a logon: the flags of its DbLogonOptions */
enum {
    ZxFakeLogon_Asynchronous = 1u,
    ZxFakeLogon_DesignOnly = 2u,
    ZxFakeLogon_InitializeOnly = 4u
};

/* ZxFakeCall.outcome */
enum { ZxFakeOutcome_Returned = 0, ZxFakeOutcome_Threw = 1, ZxFakeOutcome_Inside = 2 };

/* One logged call. Handles and arguments by entry point: handle is the connection or rowset
   (for the releases the record, string or handle released); handle2 the rowset written by
   DbExecuteQuery(Ex)/DbAttachToRowset, the binding of DbReadFieldValue and
   DbReadVariantColumnValue, the bookmark of DbReadRecord; arg1/arg2 the small arguments: info
   id; query type and binding count; direction; value type and length; event code and LCID; the
   two locale ids of the "2" variants; threadSafeMode and runtimeLocation of DbInitialize;
   binding kind and ordinal; option words; counts. The text (ZxFakeGetCallText) holds the name
   or command text given (for DbFetchTableFields the table, then, when it is given parameters,
   " | " and the parameter arrays), the parameter arrays of DbSetConnectionParameterValues (each entry
   "name:direction:type=value", "=-" for no value, joined by "; "), the logon properties
   (passwords hidden), the context and (after
   " | ") the properties of DbHandleUIPropertyRequest, the canonical form of a
   query definition or selection, or the search path and (after a line break) the temporary
   folder of DbInitialize. DbGetInfo and DbLogoffServer also take a connection whose logon is
   still pending. */
typedef struct ZxFakeCall {
    uint32_t sequence;      /* position in the log, from 0 */
    const char* entryPoint; /* static text of the module */
    uint32_t number;        /* the call's number among the calls of its entry point, from 1 */
    uint32_t threadId;      /* GetCurrentThreadId of the calling thread */
    uint64_t handle;
    uint64_t handle2;
    uint32_t arg1;
    uint32_t arg2;
    /* the option flags of DbLogonServer(2): ZxFakeLogon_ bits */
    uint32_t options;
    uint32_t result; /* the returned code (the int32 answer of the module services) */
    uint32_t outcome;
    /* the logon record the call was given (DbLogonServer(2), DbFetchLogonUIInfo(2),
       DbUpdateLogonInfo, the first of DbMatchLogonInfo): the length of its binary data, its
       canFreeBinaryData flag, and the interface pointer its value holds (0 for none) */
    uint32_t logonBinaryLength;
    uint32_t logonBinaryOwned;
    uint64_t logonObject;
} ZxFakeCall;

typedef struct ZxFakeStats {
    uint32_t calls;
    uint32_t callsNotLogged; /* the log keeps the first 200,000 calls after a reset */
    uint32_t callsInside;    /* now */
    uint32_t maxCallsInside;
    uint32_t blockedNow;
    /* faults seen, each also listed by ZxFakeGetViolation */
    uint32_t concurrentCalls;     /* entered while another call was inside (not thread-safe) */
    uint32_t secondThreadCalls;   /* from a thread other than the first caller (not thread-safe) */
    uint32_t neverCalledCalls;    /* calls of the entry points the engine never calls */
    uint32_t badRecordSizes;      /* records received with a size other than the engine's */
    uint32_t unknownHandles;      /* handles the module never gave out, or closed ones */
    uint32_t perThreadMismatches; /* InitPerThread twice or UninitPerThread without it on a
                                     thread; DbTerminate without DbInitialize */
    uint32_t doubleFrees;
    uint32_t foreignFrees; /* releases of something the module did not hand out */
    uint32_t wrongFrees;   /* through another release entry point, or with another count */
    uint32_t violations;   /* all of the above */
    /* memory handed out */
    uint32_t handedOut;
    uint32_t returned;
    uint32_t outstanding; /* handed out and neither returned nor (blobs) freed by the engine */
    uint32_t outstandingByKind[ZxFakeKind_Count];
    uint32_t blobsFreedByEngine; /* blobs whose handle is no longer live without DbFreeBlob */
    /* module state */
    int32_t initializeCount; /* DbInitialize minus DbTerminate */
    uint32_t openConnections;
    uint32_t openRowsets;
    uint32_t perThreadInits; /* threads with InitPerThread not yet undone */
} ZxFakeStats;

/* Forgets the script, the tables, the log, the counters and the first caller's thread; releases
   every blocked call (as cancelled); frees the released records kept so far. What is still
   handed out stays valid and may still be returned, without being counted. The module's own
   state stays: its connections and rowsets, the DbInitialize count and the threads that ran
   InitPerThread (engine instances outlive a test). */
ZXFAKE_API void ZxFakeReset(void);
/* 0, or -1 for an unknown entry-point name. */
ZXFAKE_API int32_t ZxFakeAddRule(const ZxFakeRule* rule);
ZXFAKE_API int32_t ZxFakeAddTable(const ZxFakeTable* table);
/* Adds a top-level qualifier tree (copied); 0, or -1 without a name. */
ZXFAKE_API int32_t ZxFakeAddQualifier(const ZxFakeQualifier* qualifier);
/* Gives the scripted table of the qualified name the qualifier path above it (catalog, owner
   ...) and the description of each qualifier on it (a null array or entry: none); its records
   carry them. Once a table has qualifiers or a qualifier tree is scripted, DbFetchTableList
   given a parent qualifier lists only the tables below the parent's path (only those directly
   below it with directOnly), and without a parent but with directOnly only the tables without
   qualifiers; before, it lists every table whatever it is given. 0, or -1 when no table has
   that name. */
ZXFAKE_API int32_t ZxFakeSetTableQualifiers(const DbChar* qualifiedName, uint32_t nQualifiers,
                                            const DbChar* const* qualifiers,
                                            const DbChar* const* descriptions);
/* What IsThreadSafe and DbCanMakeThreadSafeConnection answer by default (0 and 0); the thread
   checks run while both are 0. */
ZXFAKE_API void ZxFakeSetThreadSafety(int32_t isThreadSafe, uint16_t canMakeThreadSafe);
/* DbGetInfo answers value for the id; ids not set answer DbErr_NotImplemented. */
ZXFAKE_API void ZxFakeSetInfo(uint32_t infoId, uint32_t value);
/* Replaces the scripted table of the same qualified name (without regard to case) in place,
   keeping its qualifiers: its fields, rows and parameters change between two calls, as a
   database changes under a report. 0, or -1 when no table has that name. */
ZXFAKE_API int32_t ZxFakeReplaceTable(const ZxFakeTable* table);
/* Forgets the scripted table of the qualified name: DbFetchTableInfo(Ex) then answers 12 for
   it. 0, or -1 when no table has that name. */
ZXFAKE_API int32_t ZxFakeRemoveTable(const DbChar* qualifiedName);
/* The child tables DbFetchChildTableAndFieldList answers for the table of the qualified name
   (each with its fields; their rows and parameters are not used); none scripted: no child
   tables. Replaces what was set for that table before. */
ZXFAKE_API void ZxFakeSetChildTables(const DbChar* qualifiedName, uint32_t count,
                                     const ZxFakeTable* children);
/* Answered by DbGetConnectionParameters (13 while there are none). */
ZXFAKE_API void ZxFakeSetConnectionParameters(uint32_t count, const ZxFakeParameter* parameters);
/* Written into outParamValues[index] by a successful DbExecuteQuery(Ex) whose definition has
   more than index parameters (contents from malloc: the engine frees them). */
ZXFAKE_API void ZxFakeSetOutputValue(uint32_t index, const ZxFakeValue* value);
/* Releases the calls of the entry point (null: of every entry point) blocked now; returns how
   many. */
ZXFAKE_API uint32_t ZxFakeRelease(const char* entryPoint);
/* Waits until at least count calls of the entry point (null: of any) are blocked; 1 when they
   are, 0 when timeoutMs passed first. */
ZXFAKE_API int32_t ZxFakeWaitBlocked(const char* entryPoint, uint32_t count, uint32_t timeoutMs);
/* Waits until the log holds at least count calls; 1 or 0 as above. */
ZXFAKE_API int32_t ZxFakeWaitCalls(uint32_t count, uint32_t timeoutMs);
ZXFAKE_API uint32_t ZxFakeCallCount(void);
/* 0, or -1 when there is no such call. */
ZXFAKE_API int32_t ZxFakeGetCall(uint32_t index, ZxFakeCall* call);
/* Copies the call's text with a terminator into buffer (capacity code units, truncated) and
   returns its full length. */
ZXFAKE_API uint32_t ZxFakeGetCallText(uint32_t index, DbChar* buffer, uint32_t capacity);
ZXFAKE_API void ZxFakeGetStats(ZxFakeStats* stats);
/* How many violations are described (the first 1000; ZxFakeStats counts them all). */
ZXFAKE_API uint32_t ZxFakeViolationCount(void);
/* Copies the violation's description (UTF-8, terminated, truncated) and returns its length. */
ZXFAKE_API uint32_t ZxFakeGetViolation(uint32_t index, char* buffer, uint32_t capacity);
/* The thread id the log records for the calling thread. */
ZXFAKE_API uint32_t ZxFakeCurrentThreadId(void);

#endif
