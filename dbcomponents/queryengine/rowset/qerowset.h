// CQERowset: the rowset over one driver query. One node of a plan becomes one of these: it asks
// its connection's driver instance to execute the node's query (synchronously, or asynchronously
// when the driver answers "still running"), binds one column per field to the driver, and reads
// the driver rowset record by record, handing the values out through its columns.
//
// States: Closed (at construction, after a failed execute, Cancel and close), Opening (the
// driver is still running the query; the next State, isOpen or isClosed finishes the open) and
// Open. The rowset is a connected child of its query info.
//
// The rowset takes no lock of its own but the one around its list of event sinks; driver calls
// are carried to the driver's worker thread by the driver instance where needed.
#ifndef ZXQE_ROWSET_QEROWSET_H
#define ZXQE_ROWSET_QEROWSET_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/comptr.h"
#include "atl/connectionpointcontainer.h"
#include "dbrecord.h"
#include "dbrefptr.h"
#include "iqeclientbindinginfo.h"
#include "iqeparametervalues.h"
#include "iqerowsetcolumns.h"
#include "nqlib/swcharstring.h"
#include "proxy_iqerowsetevents.h"
#include "qeconnectedobject.h"
#include "qerowsetbase.h"
#include "qetabletodbtablemap.h"
#include "zxdb_shared/zxdb_types.h"

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class CQEConnection;
class CQEQueryInfo;
class CQERowsetColumn;
class CQETable;
class DbDll;
class DbRecordPool;

class CQERowset
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CQERowset, &CLSID_QERowset>,
      public IConnectionPointContainerImpl<CQERowset, CProxy_IQERowsetEvents<CQERowset>>,
      public CProxy_IQERowsetEvents<CQERowset>,
      public QEConnectedObject,
      public CQERowsetBase {
public:
    BEGIN_COM_MAP(CQERowset)
    COM_INTERFACE_ENTRY(IQERowset)
    COM_INTERFACE_ENTRY2(IQEBase, IQERowset)
    COM_INTERFACE_ENTRY2(IDispatch, IQERowset)
    COM_INTERFACE_ENTRY(IQERowsetHierarchy)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    // The name the rowset's errors and trace lines carry, and the levels of its trace lines:
    // the operations, their details, the field bindings.
    static constexpr const char* kSourceFile = "QERowset";
    static constexpr int32_t kTraceLevel = 20;
    static constexpr int32_t kTraceDetailLevel = 24;
    static constexpr int32_t kBindingTraceLevel = 10;
    static void trace(const char* line, int32_t level = kTraceLevel);

    // The failures of this class.
    static constexpr HRESULT kNoDriver = ZX_HR(0x80049005u); // message 125
    static constexpr uint32_t kNoDriverMessage = 125;

    // A new rowset of the session over the query of the query info on the connection, with one
    // reference for the caller; the rowset is not executed yet. A failure deletes the object
    // and leaves *ppRowset null.
    static HRESULT CreateInstance(CQERowset** ppRowset, CQESession* session,
                                  CQEConnection* connection, CQEQueryInfo* queryInfo) noexcept;
    // A new open rowset over a driver rowset the caller already holds (its rowset information
    // as the driver takes it), with one reference for the caller.
    static HRESULT CreateAttached(CQERowset** ppRowset, CQESession* session,
                                  CQEConnection* connection, bool caseSensitive,
                                  const VARIANT& driverRowset) noexcept;

    // Runs the driver query (or takes the connection's kept driver rowset of the same command
    // text), binds the columns and positions the rowset before its first record.
    HRESULT execute();
    // Completes an open that the driver left running.
    HRESULT finishAsyncOpen();
    // Closes the driver rowset; with closeColumns the columns go too.
    HRESULT close(bool closeColumns);
    // Positions the rowset before its first record (toFirst) or past its last: from the record
    // cache, by repositioning the driver rowset, or (toFirst only) by executing again.
    HRESULT restart(bool toFirst);
    // Replaces the query of a rowset that keeps its columns' values and bindings.
    virtual HRESULT rebuildQuery(CQEQueryInfo* newQueryInfo);

    // Set by the connection's OpenRowset when the rowset is opened for its schema only.
    void setForSchemaOnly(bool on) noexcept { forSchemaOnly = on; }
    bool isForSchemaOnly() const noexcept { return forSchemaOnly; }
    bool isFirstReadPending() const noexcept { return firstReadPending; }
    CQEQueryInfo* getQueryInfo() const noexcept { return queryInfo; }
    DbRowsetHandle getDllRowsetHandle() const noexcept { return dllRowsetHandle; }
    const std::vector<CQERowsetColumn*>& getRowsetColumns() const noexcept { return rowsetColumns; }

    // ---- Columns and field binding ---------------------------------------------------------

    // The columns of the query info's required fields (none when it has none: they come from
    // the driver after execution), in binding order.
    HRESULT buildColumns();
    // One column per field of the driver rowset, made once.
    HRESULT buildColumnsFromRowset();
    HRESULT addColumn(IQEField* field);
    // The table that presents the rowset, made from the columns or from the driver's fields.
    HRESULT ensureRowsetTable(bool fromColumns);
    // Binds every column (nothing when they are bound); a failure unbinds them all.
    HRESULT bindColumns();
    HRESULT bindToField(CQERowsetColumn* column, bool byName, uint32_t ordinal);
    void unbindColumns();
    void freeClientBindings();

    // ---- Records ---------------------------------------------------------------------------

    HRESULT _readNextRecord(bool moveForward);
    // Reads every requested value of the current record at once.
    HRESULT readColumnValues();
    // Empties the record cache of this rowset and of every child.
    void clearCachedValues();
    HRESULT restartFromCache(bool& reused);
    void markColumnsRead(bool read);
    // An OLE date as calendar time with its milliseconds, the seconds truncated where the
    // milliseconds are kept and rounded where they are not.
    static HRESULT dateToSystemTime(double date, SYSTEMTIME& systemTime);

    // ---- The rowset base's internal operations ---------------------------------------------

    HRESULT fetchColumnValue(CQERowsetColumn* column, VARIANT* value) override;
    HRESULT closeRowset() override { return close(true); }
    void clearColumnValues() override;
    bool isOpen() override;
    bool isClosed() override;
    // A rowset that reads through a record pool reads forward only and has no bookmarks.
    bool canMoveBackward() override { return recordPool == nullptr; }
    bool supportsBookmarks() override { return recordPool == nullptr; }
    HRESULT readFirstRecord() override;
    HRESULT readNextRecord(bool moveForward) override;
    HRESULT readLastRecord() override;
    HRESULT getBookmark(VARIANT* bookmark) override;
    HRESULT moveToBookmark(const VARIANT& bookmark) override;
    void invalidateRecord() override;
    HRESULT fireWillMove(QEMoveTypeEnum moveType) override;
    HRESULT fireMoveComplete(QEMoveTypeEnum moveType, bool succeeded) override;
    // The base's part, then the rowset lets go of its driver rowset, connection, query
    // definition, output values and columns.
    void prepareForDeletion() override;
    HRESULT setClientBindingInfo(const VARIANT& bindingInfo) override;
    bool useJoinedTableCache() override { return joinedTableCache; }
    void traceState() override;
    bool usesBatchLookup() override { return batchLookupSize > 0; }
    IQEParameterValues* getParameterInputValues() override;
    uint32_t getBatchLookupSize() override { return batchLookupSize; }
    // A child caches its records unless its driver filters them by the link itself.
    bool usesLookupCache() override;
    // The base's attach, then batch lookups kept only where parent and child agree on them.
    HRESULT attachChildRowset(IQERowset* rowset, IQELinkNode* linkNode) override;
    // The distinct link values of the next batch of parent records, as an array of VARIANT in
    // lookupValuesSeen order (empty when there is none); S_FALSE when the parent ran out of
    // records.
    HRESULT getColumnValues(IQERowsetColumn* column, VARIANT* values) override;
    // Turns batch lookups off in the hierarchy of the rowset (from its root with fromRoot).
    static void disableBatchLookup(CQERowset* rowset, bool fromRoot);

    // ---- IQERowset -------------------------------------------------------------------------

    HRESULT STDMETHODCALLTYPE Cancel() override;
    HRESULT STDMETHODCALLTYPE get_State(QERowsetStateEnum* pState) override;
    HRESULT STDMETHODCALLTYPE get_Columns(IQERowsetColumns** ppColumns) override;
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* pName) override;
    HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override;
    HRESULT STDMETHODCALLTYPE BuildTableForRowset(IQETable** ppTable) override;
    HRESULT STDMETHODCALLTYPE
    get_ParameterOutputValues(IQEParameterValues** ppParameterValues) override;
    HRESULT STDMETHODCALLTYPE get_RowCount(LONG* pRowCount) override;

    // IQERowsetHierarchy: the base's, then every column forgets its current value.
    HRESULT STDMETHODCALLTYPE Invalidate() override;

protected:
    CQERowset() noexcept = default;
    ~CQERowset() override;

    HRESULT raise(HRESULT hr, uint32_t messageId, int32_t line) const noexcept;
    // The driver's code raised with its error chain (freed).
    HRESULT raiseDriver(DbResult result, DbErrorInfo* chain, int32_t line) const noexcept;

private:
    HRESULT init(CQESession* session, CQEConnection* owner, CQEQueryInfo* query);
    HRESULT initAttached(CQESession* session, CQEConnection* owner, bool caseSensitiveFlag,
                         const VARIANT& driverRowset);
    // Steps shared by both: the session, connection and driver instance, and the connection's
    // capabilities.
    HRESULT takeConnection(CQESession* session, CQEConnection* owner);
    // The query definition (without the selection) of the query info, for the types built from
    // one.
    HRESULT buildQueryDef();
    void setRestartAndCase();
    // The command text the driver builds from the query definition.
    HRESULT buildCommand(NQLib500::SWCharString& commandText);
    // Whether client buffers may be used for this driver module.
    bool driverTakesClientBuffers() const;
    // The driver client-binding records of the usable binding infos.
    HRESULT makeClientBindings();
    void freeDriverClientBindings() noexcept;
    // The binding info for the field, or null; E_UNEXPECTED for an element that is not the
    // engine's.
    HRESULT findBindingInfo(const NQLib500::SWCharString& fieldName,
                            class CQEClientBindingInfo*& found) const;
    // The open's failure: the handle cleared, Closed, OpenComplete (Error), the code raised.
    HRESULT failExecute(DbResult result, DbErrorInfo* chain, int32_t line);
    void freeParamOutputValues() noexcept;
    // Detaches the record pool from the worker and deletes it.
    void removeRecordPool() noexcept;
    void freeBookmarks() noexcept;
    // The driver's filter before each execution and in-place restart: the selection, ANDed
    // with the parent link's selection when the connection adds the link to the filter, made
    // into the query definition's range.
    HRESULT setupParentLinkFilter();
    // Whether the cached records may stand for the driver's records on a restart.
    bool keepsCache();
    void clearColumnCaches() noexcept;
    // The column's value of the driver's current record, converted to the column's type; the
    // record pool's worker reads through it, so it reads nothing of the rowset's position or
    // cache.
    HRESULT readDriverValue(CQERowsetColumn* column, VARIANT* value);
    // The next record of the record pool, its values copied into the columns.
    HRESULT takePooledRecord();
    // The entry of the record cache that holds the record at a position: with batch lookups the
    // cache starts at startCachingPosition (the root's cache holds the records of its current
    // batch), otherwise at the first record.
    int64_t recordIndexOf(int32_t recordPosition) const noexcept {
        return usesBatchLookupSize() ? int64_t(recordPosition) - startCachingPosition + 1
                                     : int64_t(recordPosition);
    }
    int64_t currentRecordIndex() const noexcept { return recordIndexOf(position); }
    bool usesBatchLookupSize() const noexcept { return batchLookupSize > 0; }
    // The cache index of the next cached record after `afterIndex` whose link field equals the
    // parent's current value (numRecordsCached + 1 for none), found through linkIndex; false
    // when the index cannot serve the current batch selection, and the cache is scanned.
    bool nextLinkedRecord(int64_t afterIndex, int64_t& index);
    void clearLinkIndex() noexcept;
    // Enters the records cached since the last call into the index (as whole numbers, or by
    // value); false when one is not a whole number, or an entry is missing.
    bool indexLinkValues(CQERowsetColumn* column, bool integral);
    // Moves the position by one record after a successful read.
    void advancePosition(int32_t step);
    // The query info's options block; the root of a hierarchy gets the modifications.
    const DbQueryOptions& queryOptions();

    CQEConnection* connection = nullptr;
    // What a record pool's worker reads while the rowset's thread reads records: on a cache
    // line apart from the fields that thread writes with each record.
    alignas(64) DbRefPtr<DbDll> dbDll;
    DbRowsetHandle dllRowsetHandle = nullptr;
    DbRecordPool* recordPool = nullptr;
    alignas(64) bool handleOwnedByConnection = false;
    bool forSchemaOnly = false;
    NQLib500::SWCharString pendingCommandText;
    CQEQueryInfo* queryInfo = nullptr;
    bool canRestartInPlace = false;
    NQLib500::SWCharString name;
    CComPtr<IQERangeInfoNode> localRangeInfo;
    DbRecordPtr<DbQueryDefinition> queryDef;
    QETableToDbTableMap queryTableMap;
    std::vector<CQERowsetColumn*> rowsetColumns;
    // The columns as the Columns collections list them, fixed when first asked for (or when the
    // columns are built in an order of the driver's).
    std::vector<CQERowsetColumn*> collectionColumns;
    bool collectionBuilt = false;
    bool validColumnBindings = false;
    // One slot per parameter of the query info.
    DbValue* paramOutputValues = nullptr;
    uint32_t nParamOutputValues = 0;
    CComPtr<IQEParameterValues> parameterOutputValueCollection;
    QERowsetStateEnum state = QERowsetClosed;
    std::vector<DbBookmark> bookmarksInUse;
    int32_t currentBookmarkInUse = -1;
    CQETable* rowsetTable = nullptr;
    bool fetchValuesSequentially = false;
    std::vector<CComPtr<IQEClientBindingInfo>> bindingInfos;
    bool useClientBuffers = false;
    std::vector<DbClientBinding> clientBindings;
    std::vector<DbClientBinding*> clientBindingPointers;
    bool firstReadPending = true;
    bool joinedTableCache = false;
    uint32_t batchLookupSize = 0;
    // The cached records of a batch child by their link value, for the scan of the cache for
    // the parent's current value: the cache indexes of each value's records in cache order.
    // The order is the comparison the selection test uses, so that a value's list holds
    // exactly the records that the test matches.
    struct LinkValueOrder {
        QEValueTypeEnum type = QEUnknownValue;
        bool caseSensitive = false;
        bool operator()(const CComVariant& a, const CComVariant& b) const;
    };
    struct LinkValueIndex {
        CQERowsetColumn* column = nullptr;
        int32_t nIndexed = 0;
        std::map<CComVariant, std::vector<int32_t>, LinkValueOrder> records;
        // While every value is a whole number (the usual link), the lists by that number.
        bool integral = true;
        std::unordered_map<int64_t, std::vector<int32_t>> byInteger;
        // The last lookup: the selection node it was made for (held, so that a new node cannot
        // take its address) and the list it found.
        CComPtr<IQERangeInfoNode> lookedUpFor;
        const std::vector<int32_t>* found = nullptr;
    };
    LinkValueIndex linkIndex;
    // The number of the last record read backward from past the end when the driver cannot
    // count its records.
    static constexpr int32_t kUnknownLastPosition = 0x3FFFFFFF;
};

#endif
