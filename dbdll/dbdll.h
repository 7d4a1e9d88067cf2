// DbDll: the engine's handle on one driver for one user of it (a connection, a probe, or the
// keep-alive instance of a driver name). It holds the driver name, the session's settings it was
// made with, and a counted reference to the driver's module, and it reaches the driver only
// through its wrapper methods, each of which follows the call protocol: check, decide whether to
// carry the call to the instance's worker thread, call, convert the driver's errors, copy what
// the driver returned and hand the driver's data back to it.
//
// Every wrapper returns a driver-layer result code: 0; 10 out of memory; 11 not carried out;
// 12 invalid argument; 13 the entry point is missing; 700 the driver is not loaded; or the
// driver's own code, with a copy of its error chain in the caller's out argument (which is left
// as it is when the driver gives none). Out arguments are cleared first.
#ifndef ZXQE_DBDLL_DBDLL_H
#define ZXQE_DBDLL_DBDLL_H

#include "dbcallrule.h"
#include "dbdllmodule.h"
#include "dbrecord.h"
#include "dbrecordpoolcolumns.h"
#include "dbrefcount.h"
#include "dbrefptr.h"
#include "dbworkercache.h"

#include "nqlib/swcharstring.h"
#include "win/criticalsection.h"
#include "zxdb_shared/zxdb_driver.h"

#include <atomic>
#include <cstdint>
#include <vector>

class CQESession;
class DbDllThreadRequest;
class DbRecordPool;

// A routine that DbDll::marshalCallback runs on the driver's thread.
using DbMarshalCallback = uint32_t (*)(uint64_t argument);

class DbDll final : public DbRefCount {
public:
    DbDll(const NQLib500::SWCharString& driverFileName, LCID productLocale,
          LCID preferredViewLocale, LCID processLocale, const NQLib500::SWCharString& searchPath,
          const NQLib500::SWCharString& tempPath, bool useDriverThread, int32_t runtimeLocation,
          DbServiceCallback callback, uint32_t recordPoolSize);
    // Terminates the driver when a module is held, then lets the module go.
    ~DbDll() override;

    // ---- Instance -------------------------------------------------------------------------

    // Initialises the instance on its first use: 0, or why it cannot be used (13 for the
    // ADO.NET driver without the .NET Framework 4; 700 for a module that is not loaded, and on
    // every later call after a failed attempt; 10; the driver's own failure).
    DbResult verifyInitialized(DbErrorInfo** err);
    // Lets the next call try again when the instance holds no module. Returns 0.
    DbResult resetIfNotLoaded();
    // Index 0 product, 1 preferred view, 2 process locale; any other index changes nothing.
    void setLocale(uint32_t index, LCID locale);
    // The locale of the index as setLocale numbers them; 0 for any other index.
    LCID getLocale(uint32_t index) const noexcept;
    // The RFC 1766 tag of the product locale, passed to most driver calls.
    NQLib500::SWCharString getLanguageId() const;
    // Whether the file of the path is this instance's driver (the name without folder and
    // extension, without regard to case).
    bool isSameDriver(std::u16string_view filePath) const;

    const NQLib500::SWCharString& getDllName() const noexcept { return dllName; }
    // The driver name's key (DriverNameKey), made once.
    const NQLib500::SWCharString& getDllKey() const noexcept { return dllKey; }
    uint32_t getRecordPoolSize() const noexcept { return recordPoolSize; }
    bool getIsThreadSafe() const noexcept { return threadSafe.load(std::memory_order_relaxed); }
    bool useRecordPooling() const noexcept { return recordPoolSize != 0; }
    uint32_t getDriverThreadId() const noexcept {
        return driverThreadId.load(std::memory_order_relaxed);
    }
    bool isInitialized() const noexcept { return initialized; }
    // The module while the instance is usable; null before initialisation and after a failed one.
    DbDllModule* getModule() const noexcept { return dllModule; }
    // Whether this is the keep-alive instance of its driver name.
    bool isKeepAlive() const noexcept { return keepAlive; }

    // ---- Call protocol --------------------------------------------------------------------

    // Whether a call made on this thread is carried to the instance's worker thread: not on the
    // worker running a request of this instance, not for a thread-safe instance without record
    // pooling, not without a thread pool, not on the instance's own driver thread.
    bool needsMarshalling() const {
        // The common case inline: a thread-safe instance is called directly.
        if (threadSafe.load(std::memory_order_relaxed) && recordPoolSize == 0)
            return false;
        return needsMarshallingHere();
    }
    // Carries the request to the worker and waits for it (the one place calls are carried).
    DbResult executeRequest(DbDllThreadRequest& request, DbErrorInfo** err);
    // The worker that carried the instance's last call (DbThreadPool's).
    DbWorkerCache& getWorkerCache() const noexcept { return workerCache; }

    // The module's per-thread initialisation on the thread that carries the instance's calls,
    // and its undoing. The undoing happens only on the thread that did the initialisation: on
    // any other thread it changes nothing and gives 11.
    DbResult initPerThread();
    DbResult uninitPerThread();
    // DbForceInitialize, then DbInitialize with the process locale's language.
    DbResult initializeDriver(const DbInitInfo* info, DbErrorInfo** err);
    // DbTerminate with the product locale's language.
    DbResult terminate(DbErrorInfo** err);
    // Without a driver chain, the code alone. Otherwise a deep copy of the chain goes to the
    // caller's out argument (null when it cannot be made) and the driver's chain back to the
    // driver.
    DbResult convertDriverError(DbResult code, DbErrorInfo*& driverError, DbErrorInfo** err);
    // Hand a driver's chain or text back on the calling thread: 0 for null; 13 (the pointer
    // kept) without the release entry point; else the driver's result, the pointer cleared.
    DbResult freeErrorInfo(DbErrorInfo*& driverError);
    DbResult freeString(DbChar*& driverText);
    // Runs the callback on the driver's thread: 0 with its answer in *result; 12 without one.
    DbResult marshalCallback(DbMarshalCallback callback, uint64_t argument, uint32_t* result,
                             DbErrorInfo** err);

    // ---- Driver calls ---------------------------------------------------------------------

    DbResult attachToRowset(const VARIANT* rowsetInfo, DbRowsetHandle* ioRowset,
                            NQLib500::SWCharString& outName, DbRecordPtr<DbLogonInfo>& outLogon,
                            NQLib500::SWCharString& outText2, DbErrorInfo** err);
    // DbBindToFieldEx, else DbBindToField.
    DbResult bindToField(DbRowsetHandle rowset, const DbClientBinding* field,
                         uint16_t* outUsesClientBuffer, DbFieldBinding* outBinding,
                         DbErrorInfo** err);
    DbResult buildCommand(DbConnectionHandle connection, const DbQueryDefinition* definition,
                          const DbQueryOptions* options, bool forDisplay,
                          NQLib500::SWCharString& outText, DbErrorInfo** err);
    DbResult buildFullyQualifiedTableName(DbConnectionHandle connection,
                                          const NQLib500::SWCharString& catalog,
                                          const NQLib500::SWCharString& schema,
                                          const NQLib500::SWCharString& table,
                                          NQLib500::SWCharString& outText, DbErrorInfo** err);
    DbResult canAttachToRowset(const VARIANT* rowsetInfo, uint32_t* outScore, DbErrorInfo** err);
    // True when the instance cannot be initialised or the driver compares logons itself.
    bool canMatchLogonInfo();
    DbResult canOpenDataFile(const NQLib500::SWCharString& filePath,
                             const NQLib500::SWCharString& currentDirectory, uint32_t* outScore,
                             DbErrorInfo** err);
    DbResult cancelLogon(DbConnectionHandle connection, DbErrorInfo** err);
    DbResult cancelQuery(DbRowsetHandle rowset, uint32_t option, DbErrorInfo** err);
    // Non-zero: the alias is not valid (no error information). On 0 the text the driver gave,
    // if any, is the only valid alias; the result is then that of handing the text back.
    DbResult checkValidAlias(DbConnectionHandle connection, const DbTableInfo* table,
                             NQLib500::SWCharString& outAlias, DbErrorInfo** err);
    DbResult closeRowset(DbRowsetHandle rowset, DbErrorInfo** err);
    // On the calling thread; a success without a text counts as 13.
    DbResult convertValueToString(DbConnectionHandle connection, const DbValue* value,
                                  uint32_t valueType, uint32_t attributes, bool quote,
                                  NQLib500::SWCharString& outText, DbErrorInfo** err);
    // DbExecuteQueryEx, else DbExecuteQuery (which never receives the client bindings). An
    // empty command text is passed as none.
    DbResult executeQuery(DbConnectionHandle connection, uint32_t queryType,
                          const DbQueryDefinition* definition, const DbQueryOptions* options,
                          const NQLib500::SWCharString& commandText, uintptr_t reserved,
                          uint32_t nBindings, DbClientBinding** bindings, DbRowsetHandle* ioRowset,
                          DbValue* outParamValues, DbErrorInfo** err);
    // The child tables and, when the driver gives them, each one's fields.
    DbResult fetchChildTables(DbConnectionHandle connection, const DbTableInfo* table,
                              DbRecordList<DbTableInfo>& outTables,
                              std::vector<DbRecordList<DbFieldInfo>>& outFieldLists,
                              DbErrorInfo** err);
    DbResult fetchDatabaseType(NQLib500::SWCharString& outText, DbErrorInfo** err);
    // DbFetchLogonUIInfo2, else DbFetchLogonUIInfo.
    DbResult fetchLogonUIInfo(DbConnectionHandle connection, const DbLogonInfo* logon,
                              const NQLib500::SWCharString& currentDirectory,
                              DbRecordPtr<DbLogonInfo>& outLogon, DbErrorInfo** err);
    DbResult fetchRowsetFields(DbRowsetHandle rowset, DbRecordList<DbFieldInfo>& outFields,
                               DbErrorInfo** err);
    DbResult fetchServerName(DbConnectionHandle connection, NQLib500::SWCharString& outText,
                             DbErrorInfo** err);
    DbResult fetchTableFields(DbConnectionHandle connection, const DbTableInfo* table,
                              uint32_t nParameters, DbParameter** parameters, DbValue** values,
                              DbRecordList<DbFieldInfo>& outFields, DbErrorInfo** err);
    DbResult fetchTableIndexes(DbConnectionHandle connection, const DbTableInfo* table,
                               DbRecordList<DbIndexInfo>& outIndexes, DbErrorInfo** err);
    // DbFetchTableInfoEx (with a new options record carrying the caller's), else
    // DbFetchTableInfo.
    DbResult fetchTableInfo(DbConnectionHandle connection, const NQLib500::SWCharString& tableName,
                            const DbTableInfoOptions* options, DbRecordPtr<DbTableInfo>& outTable,
                            DbErrorInfo** err);
    // With options, a list of more than one table keeps only the tables that pass them.
    DbResult fetchTableList(DbConnectionHandle connection, const DbTableListOptions* options,
                            const DbTableQualifier* parent, uint8_t directOnly,
                            DbRecordList<DbTableInfo>& outTables, DbErrorInfo** err);
    // The qualifier names become a chain, each the single child of the one before; the last is
    // the parent qualifier. 10 when the chain cannot be built.
    DbResult fetchTableListForQualifiers(DbConnectionHandle connection,
                                         const DbTableListOptions* options,
                                         const std::vector<NQLib500::SWCharString>& qualifierNames,
                                         uint8_t directOnly, DbRecordList<DbTableInfo>& outTables,
                                         DbErrorInfo** err);
    DbResult fetchTableParameters(DbConnectionHandle connection, const DbTableInfo* table,
                                  DbRecordList<DbParameter>& outParameters, DbErrorInfo** err);
    DbResult fetchTableQualifiers(DbConnectionHandle connection, const DbTableListOptions* options,
                                  const DbTableQualifier* parent,
                                  DbRecordList<DbTableQualifier>& outQualifiers, DbErrorInfo** err);
    DbResult fetchTableQualifiersForNames(DbConnectionHandle connection,
                                          const DbTableListOptions* options,
                                          const std::vector<NQLib500::SWCharString>& qualifierNames,
                                          DbRecordList<DbTableQualifier>& outQualifiers,
                                          DbErrorInfo** err);
    // On the calling thread. Without DbFreeBlob the blob is freed as global memory. The handle
    // is cleared; 0 for none or without a module.
    DbResult freeBlob(HGLOBAL* ioBlob);
    DbResult freeBookmark(DbBookmark bookmark);
    DbResult freeFieldBinding(DbFieldBinding binding);
    // On the calling thread.
    DbResult freeFieldValue(void* value);
    DbResult getBookmark(DbRowsetHandle rowset, DbBookmark* outBookmark, DbErrorInfo** err);
    DbResult getConnectionParameters(DbConnectionHandle connection,
                                     const DbConnectionParameterOptions* options,
                                     DbRecordList<DbParameter>& outParameters, DbErrorInfo** err);
    DbResult getForeignKeyInfo(DbConnectionHandle connection, const DbTableInfo* primaryKeyTable,
                               const DbTableInfo* foreignKeyTable,
                               DbRecordList<DbForeignKeyInfo>& outKeys, DbErrorInfo** err);
    DbResult getInfo(DbConnectionHandle connection, uint32_t infoId, uint32_t* outValue,
                     DbErrorInfo** err);
    DbResult getNRecords(DbRowsetHandle rowset, uint32_t option, int32_t* outCount,
                         DbErrorInfo** err);
    // On the calling thread.
    DbResult getNativeConnectionPtr(DbConnectionHandle connection, IUnknown** outObject,
                                    DbErrorInfo** err);
    DbResult getServerFunctionInfo(DbConnectionHandle connection, uint32_t selection,
                                   DbRecordPtr<DbServerFunctionList>& outInfo, DbErrorInfo** err);
    // On the calling thread.
    DbResult handleUIPropertyRequest(DbConnectionHandle connection, uint32_t requestId,
                                     const DbPropertyCollection* properties,
                                     const NQLib500::SWCharString& currentDirectory,
                                     const NQLib500::SWCharString& context,
                                     DbRecordPtr<DbPropertyCollection>& outProperties,
                                     DbErrorInfo** err);
    DbResult logoffServer(DbConnectionHandle connection, DbErrorInfo** err);
    // DbLogonServer2, else DbLogonServer; before it, on the calling thread, the driver may be
    // asked whether this logon can be served from any thread. 202 without calling the driver
    // when the empty-password rule refuses the logon; 11 when the driver's logon throws (the
    // connection location then holds no handle).
    DbResult logonServer(const DbLogonInfo* logon, DbRecordPtr<DbLogonInfo>& outLogon,
                         const DbLogonOptions* options,
                         const NQLib500::SWCharString& currentDirectory,
                         DbConnectionHandle* ioConnection, DbErrorInfo** err);
    // The driver's result as it stands; a match only when the driver wrote 1.
    DbResult matchLogonInfo(const DbLogonInfo* first, const DbLogonInfo* second,
                            const NQLib500::SWCharString& firstDirectory,
                            const NQLib500::SWCharString& secondDirectory,
                            const DbMatchLogonOptions* options, bool* outMatch, DbErrorInfo** err);
    DbResult notifyEvent(DbConnectionHandle connection, uint32_t eventCode, uint64_t arg1,
                         uint64_t arg2, DbErrorInfo** err);
    DbResult parseExpressionOnServer(DbConnectionHandle connection, DbFieldInfo* ioField,
                                     uint32_t nTables, DbTableInfo** tables, DbErrorInfo** err);
    // The outs start as null, type 255 and flags 0; null only when the driver wrote 1. Counted
    // by the limiter only for memo and blob values.
    DbResult readFieldValue(DbRowsetHandle rowset, DbFieldBinding column, uint32_t valueType,
                            uint32_t length, void** ioBuffer, uint32_t bufferSize, bool* outIsNull,
                            uint32_t* outValueType, uint32_t* outFlags, DbErrorInfo** err);
    DbResult readRecord(DbRowsetHandle rowset, uint32_t direction, DbBookmark bookmark,
                        const DbReadOptions* options, DbErrorInfo** err);
    DbResult readRecordEx(DbRowsetHandle rowset, uint32_t direction, DbBookmark bookmark,
                          const DbReadOptions* options, uint32_t nColumns,
                          const DbFieldBinding* bindings, const uint32_t* valueTypes,
                          const uint32_t* fieldSizes, uint16_t* outNullFlags,
                          uint32_t* outValueTypes, uint32_t* valueFlags, DbErrorInfo** err);
    // The VARIANT must be empty on entry.
    DbResult readVariantColumnValue(DbRowsetHandle rowset, DbFieldBinding column,
                                    uint32_t valueType, uint32_t length, VARIANT* outValue,
                                    DbErrorInfo** err);
    DbResult setConnectionParameterValues(DbConnectionHandle connection, uint32_t count,
                                          DbParameter** parameters, DbValue** values,
                                          DbErrorInfo** err);
    DbResult updateFilter(DbRowsetHandle rowset, const DbRangeInfo* filter, DbErrorInfo** err);
    DbResult updateLogonInfo(DbConnectionHandle connection, const DbLogonInfo* logon,
                             DbRecordPtr<DbLogonInfo>& outLogon,
                             const NQLib500::SWCharString& currentDirectory, DbErrorInfo** err);

    // ---- Record pools ---------------------------------------------------------------------

    // Creates a pool that reads the rowset ahead on the instance's worker, on the calling
    // thread: 0 with the pool in *outPool (owned by the caller); 12 without an out argument or
    // when the instance does not pool records; 11 without a thread pool; 10.
    DbResult createRecordPool(CQESession* session, DbRowsetHandle rowset,
                              const DbRecordPoolColumns& columnBindings, DbRecordPool** outPool);
    // Each on the worker that fills the pool (carried when needed): detach it, restart its
    // reading, stop its reading. 0; 12 without a pool; 11 when it could not be carried.
    DbResult removeRecordPool(DbRecordPool* pool);
    DbResult restartRecordPool(DbRecordPool* pool);
    DbResult stopRecordPool(DbRecordPool* pool);

    // ---- Driver-specific rules ------------------------------------------------------------

    // False when the empty-password rule forbids the logon.
    bool allowLogonWithPassword(const DbLogonInfo* logon) const;
    bool isNotSemanticLayerDriver() const;
    bool isBeanLinkOrXmlFeedDriver() const;
    // Appends a copy of each of the driver's parameter records; for the bean data-source and
    // XML drivers "QMTOKEN" and "QMUSER" become return-column parameters of pointer type. 0, or
    // 10 (the copies made so far stay in the list).
    DbResult copyParameterList(DbRecordList<DbParameter>& parameters, uint32_t count,
                               DbParameter** driverParameters) const;

private:
    struct KeepAliveTag {};
    // A keep-alive instance with the same settings as the instance it is made for.
    DbDll(const DbDll& model, KeepAliveTag);

    // needsMarshalling for an instance that is not thread-safe or pools records.
    bool needsMarshallingHere() const;
    DbResult ensureInitialized(DbErrorInfo** err);
    DbResult initialize(DbErrorInfo** err);
    // Makes sure a keep-alive instance of this driver name exists: 0, or 10.
    DbResult ensureKeepAliveInstance();
    void decideThreading();
    void releaseModule();
    // Runs action(pool) on the pool's worker as a Request, or here when no carrying is needed.
    template <class Request, class Action>
    DbResult onRecordPool(DbRecordPool* pool, Action action);

    // The common shape of a driver call: initialise on demand when the rule says so; 700
    // without a module; 13 when none of the entry points is there; carry the call as a Request
    // (dbdllrequests.h) or make it directly (inside the limiter when the rule says so). The
    // direct call receives the error location to use. Calls that are never carried name no
    // request (void).
    template <class Request, class Direct, class... EntryPoints>
    DbResult callDriver(const DbCallRule& rule, DbErrorInfo** err, Direct&& direct,
                        EntryPoints... entryPoints);
    // A driver call that is the entry point alone: the arguments, then the error location, go
    // to it, and its result goes through the driver's error chain. The call holds its
    // arguments by value (see callDriver).
    template <class Request, auto EntryPoint, class... Args>
    DbResult callEntryPoint(const DbCallRule& rule, DbErrorInfo** err, Args... args);
    // Makes the call on this thread, inside the limiter when the rule says so; nothing the
    // driver throws goes further.
    template <class Direct>
    DbResult callHere(const DbCallRule& rule, DbErrorInfo** err, const Direct& direct);
    // Carries the call to the worker as a Request when it may be carried and needs to be, else
    // makes it here.
    template <class Request, class Call>
    DbResult carryOrCall(bool carried, DbErrorInfo** err, Call& call);
    // DbForceInitialize, when the driver has it; nothing it throws goes further.
    void forceInitialize();
    // Copies a driver's text into the caller's string (unless keep is false) and hands it
    // back: the result of handing it back (0 without a text), or 10 when it cannot be copied.
    DbResult takeText(DbChar*& driverText, NQLib500::SWCharString& outText, bool keep = true);
    // Copies a driver's record for the caller (unless keep is false) and hands it back through
    // its release entry point: 0, or 10 when the copy cannot be made.
    template <class T, class Free>
    DbResult takeRecord(T*& driverRecord, DbRecordPtr<T>& outRecord, Free freeEntryPoint,
                        bool keep = true);
    // A list call: fetch(&count, &array, error location) asks the driver; on success each
    // record of the array that keep(count, record) accepts is copied into the caller's list, in
    // order. The array goes back to the driver through handBack(count, array) in any case. 0, or
    // 10 when a copy cannot be made (what was copied stays in the list).
    template <class T, class Fetch, class HandBack, class Keep>
    DbResult fetchList(DbErrorInfo** err, DbRecordList<T>& list, Fetch&& fetch, HandBack&& handBack,
                       Keep&& keep);
    // The parameter lists of tables and of the connection.
    template <class Fetch>
    DbResult takeParameterList(DbRecordList<DbParameter>& outParameters, Fetch&& fetch,
                               DbErrorInfo** err);

    NQLib500::SWCharString dllName;
    NQLib500::SWCharString dllKey;
    NQLib500::SWCharString searchPath;
    NQLib500::SWCharString tempPath;
    bool initialized = false;
    bool useDriverThread;
    std::atomic<bool> threadSafe{false};
    std::atomic<uint32_t> driverThreadId{0};
    // The thread whose per-thread initialisation the instance made; 0 while none is made.
    std::atomic<uint32_t> perThreadInitThread{0};
    LCID productLocale;
    LCID preferredViewLocale;
    LCID processLocale;
    uint32_t recordPoolSize;
    int32_t runtimeLocation;
    DbServiceCallback callback;
    DbRefPtr<DbDllModule> moduleReference;
    DbDllModule* dllModule = nullptr;
    bool keepAlive = false;
    mutable DbWorkerCache workerCache;
    // Initialisation on demand: done once, by the first caller, while the others wait.
    std::atomic<bool> initializationDone{false};
    CRITICAL_SECTION initializationLock;
};

#endif
