// CQERowsetBase: the abstract base of every rowset the engine hands out. It holds what does not
// depend on where the rows come from: the position model, the moves with their events, BOF and
// EOF, bookmarks and closing through the internal operations, the parent and child links of a
// rowset hierarchy, and the null-record mode of outer joins. Each rowset class fills in the
// internal operations that read its source.
//
// Position (`position`): ROW_POS_INVALID before the first read and after Invalidate,
// ROW_POS_BEFORE_FIRST before the first record, ROW_POS_PAST_END after the last, otherwise the
// number of the current record counted from 1 (the derived rowset counts it). In null-record
// mode the rowset pretends to hold one record of empty values at position 1, and reads
// nothing.
#ifndef ZXQE_ROWSET_QEROWSETBASE_H
#define ZXQE_ROWSET_QEROWSETBASE_H

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqelinknode.h"
#include "iqerangeinfonode.h"
#include "iqerowset.h"
#include "iqerowsetcolumn.h"
#include "iqerowsethierarchy.h"
#include "nqlib/swcharstring.h"
#include "qebaseimpl.h"
#include "qeselectioncache.h"

#include <cstdint>
#include <map>
#include <set>

class CQERowsetColumn;
class CQERowsets;
class QERecordArchiveBase;

// The order of the link values a batch lookup has already sent (CQERowsetBase::compareVariants).
struct LookupValueOrder {
    bool operator()(const CComVariant& a, const CComVariant& b) const;
};

class CQERowsetBase : public ISupportErrorInfoImpl<&IID_IQERowset>,
                      public QEBaseImpl<IQERowset>,
                      public IQERowsetHierarchy {
public:
    static constexpr int32_t ROW_POS_INVALID = -1;
    static constexpr int32_t ROW_POS_BEFORE_FIRST = 0;
    static constexpr int32_t ROW_POS_PAST_END = -15;

    // The failures the moves raise.
    static constexpr HRESULT kRowsetEmpty = ZX_HR(0x80049010u);        // message 128
    static constexpr HRESULT kPastEnd = ZX_HR(0x80049011u);            // message 129
    static constexpr HRESULT kLinkValueNull = ZX_HR(0x80049015u);      // message 128
    static constexpr HRESULT kCannotMoveBackward = ZX_HR(0x80049019u); // message 255
    static constexpr HRESULT kClosedRowset = E_FAIL;                   // message 213
    static constexpr uint32_t kRowsetEmptyMessage = 128;
    static constexpr uint32_t kPastEndMessage = 129;
    static constexpr uint32_t kClosedRowsetMessage = 213;
    static constexpr uint32_t kCannotMoveBackwardMessage = 255;

    // How many records a lookup child caches unless the configuration says otherwise, and
    // the size that means all of them.
    static constexpr uint32_t kDefaultRecordsToCache = 5000;
    static constexpr uint32_t kCacheAllRecords = 0xFFFFFFFFu;
    // The level of the lookup detail lines.
    static constexpr int32_t kLookupTraceLevel = 24;

    // ---- Internal operations: what each rowset class supplies ------------------------------

    // The column's value of the current record, into an empty VARIANT.
    virtual HRESULT fetchColumnValue(CQERowsetColumn* column, VARIANT* value) = 0;
    virtual HRESULT closeRowset() = 0;
    virtual void clearColumnValues() {}
    // From IQERowset's State.
    virtual bool isOpen();
    virtual bool isClosed();
    virtual bool canMoveBackward() = 0;
    virtual bool supportsBookmarks() = 0;
    // The reads answer S_FALSE when there is no record to move to.
    virtual HRESULT readFirstRecord() = 0;
    virtual HRESULT readNextRecord(bool moveForward) = 0;
    virtual HRESULT readLastRecord() = 0;
    virtual HRESULT getBookmark(VARIANT* bookmark);
    virtual HRESULT moveToBookmark(const VARIANT& bookmark);
    virtual bool isBOF();
    virtual bool isEOF();
    // Invalidates every child rowset.
    virtual void invalidateRecord();
    virtual HRESULT fireWillMove(QEMoveTypeEnum moveType) = 0;
    virtual HRESULT fireMoveComplete(QEMoveTypeEnum moveType, bool succeeded) = 0;
    // Releases the child rowsets and forgets the parent and the field-to-column map.
    virtual void prepareForDeletion();
    virtual HRESULT setClientBindingInfo(const VARIANT& bindingInfo);
    virtual bool usesLookupCache() { return false; }
    virtual HRESULT attachChildRowset(IQERowset* rowset, IQELinkNode* linkNode);
    virtual bool useJoinedTableCache() { return false; }
    // The link values of the next batch of parent records; E_NOTIMPL where batch lookups are
    // never used.
    virtual HRESULT getColumnValues(IQERowsetColumn* column, VARIANT* value);
    // Whether nBatches lookup batches of getBatchLookupSize() records leave records of the
    // cache unserved; counted in 64 bits, so that no product wraps.
    virtual bool hasMoreLookupBatches(int64_t nBatches);
    virtual void traceState() {}
    virtual bool usesBatchLookup() { return false; }
    virtual uint32_t getBatchLookupSize() { return 0; }

    // ---- IQERowset: the members that do not depend on the source ---------------------------

    HRESULT STDMETHODCALLTYPE MoveFirst() override;
    HRESULT STDMETHODCALLTYPE MoveNext() override;
    HRESULT STDMETHODCALLTYPE MovePrevious() override;
    HRESULT STDMETHODCALLTYPE MoveLast() override;
    HRESULT STDMETHODCALLTYPE get_Bookmark(VARIANT* pBookmark) override;
    HRESULT STDMETHODCALLTYPE put_Bookmark(VARIANT bookmark) override;
    HRESULT STDMETHODCALLTYPE get_BOF(VARIANT_BOOL* pBOF) override;
    HRESULT STDMETHODCALLTYPE get_EOF(VARIANT_BOOL* pEOF) override;
    HRESULT STDMETHODCALLTYPE
    get_ParameterOutputValues(IQEParameterValues** ppParameterValues) override;
    HRESULT STDMETHODCALLTYPE get_ParentRowset(IQERowset** ppParentRowset) override;
    HRESULT STDMETHODCALLTYPE get_ChildRowsets(IQERowsets** ppChildRowsets) override;
    HRESULT STDMETHODCALLTYPE get_RowCount(LONG* pRowCount) override;
    // Saving comes with the rowset data: E_NOTIMPL after the arguments are checked.
    HRESULT STDMETHODCALLTYPE get_Xml(QERowsetXmlOptionEnum xmlOptions, LONG nRows,
                                      BSTR* pXml) override;
    HRESULT STDMETHODCALLTYPE WriteXml(BSTR xmlFileName, VARIANT_BOOL overwriteExistingFile,
                                       QERowsetXmlOptionEnum xmlOptions, LONG nRows) override;
    HRESULT STDMETHODCALLTYPE Close() override;
    // Saves the rowset's column descriptions and its rows from the current one on to a file (a
    // string destination), an IStream (an object answering it) or memory (pEncapData): as saved
    // rowset data through the save chain, or, for XML with the dynamic-schema option, as the
    // XML export. Neither the schema nor the data option means both.
    HRESULT STDMETHODCALLTYPE Encapsulate(VARIANT destination, QESaveFormatEnum saveFormat,
                                          LONG nRowsToEncapsulate,
                                          QEEncapsulateRowsetOptionEnum encapOptions,
                                          VARIANT* pEncapData) override;
    HRESULT STDMETHODCALLTYPE SetupClientBindingInfo(VARIANT clientBindingInfoArray) override;

    // ---- IQERowsetHierarchy ------------------------------------------------------------------

    HRESULT STDMETHODCALLTYPE put_ParentRowset(IQERowset* pParentRowset) override;
    HRESULT STDMETHODCALLTYPE get_ParentRowsetLinks(IQELinkNode** ppLinkNode) override;
    HRESULT STDMETHODCALLTYPE put_ParentRowsetLinks(IQELinkNode* pLinkNode) override;
    HRESULT STDMETHODCALLTYPE Invalidate() override;
    HRESULT STDMETHODCALLTYPE UseNullRecord() override;
    HRESULT STDMETHODCALLTYPE AttachChildRowset(IQERowset* pChildRowset,
                                                IQELinkNode* pLinkNode) override;
    HRESULT STDMETHODCALLTYPE get_ChildLookupOrder(QEChildLookupOrderEnum* pLookupOrder) override;
    HRESULT STDMETHODCALLTYPE put_ChildLookupOrder(QEChildLookupOrderEnum lookupOrder) override;
    HRESULT STDMETHODCALLTYPE get_DoOuterJoinWithParent(VARIANT_BOOL* pOuterJoin) override;
    HRESULT STDMETHODCALLTYPE put_DoOuterJoinWithParent(VARIANT_BOOL outerJoin) override;

    // ---- What the columns and the other rowset classes use -----------------------------------

    int32_t getPosition() const noexcept { return position; }
    bool isUsingNullRecord() const noexcept { return useNullRecord; }
    // Ends null-record mode, so that the next move reads the source again.
    void leaveNullRecord() noexcept { useNullRecord = false; }
    bool hasLookupFoundNoRows() const noexcept { return lookupFoundNoRows; }
    // The rowset's IQERowset face (its COM identity); no reference is added.
    IQERowset* rowsetFace() noexcept { return this; }

    // The common body of the four moves: the lookup trees of a child rebuilt, WillMove, the
    // read, the records that do not match the parent's link values passed over, the error of an
    // empty rowset for a first or last move, MoveComplete.
    HRESULT move(QEMoveTypeEnum moveType);
    uint32_t getMaxRecordsToCache() const noexcept { return maxRecordsToCache; }
    // The link tree to the parent and the selection built from the parent's link values; no
    // reference is added.
    IQELinkNode* getParentRowsetLinkTree() const noexcept { return parentRowsetLinkTree; }
    IQERangeInfoNode* getParentLinkRangeInfo() const noexcept { return parentLinkRangeInfo; }
    // The child-rowset collection, made on first use.
    HRESULT ensureChildRowsets();
    void invalidateChildRowsets();
    // ---- Child lookups ------------------------------------------------------------------------

    // The root of a hierarchy that uses batch lookups keeps every record it reads: the batches
    // of its children are gathered from its cache. Called on the root when a rowset tree is
    // opened.
    HRESULT initRootBatchLookup();
    // The selection over this rowset's fields that the link tree to its parent makes: each
    // field of an ancestor becomes that ancestor's current value or, with batch, the array of
    // the distinct values of the next batch of parent records. A null link node gives a null
    // tree. A malformed tree: E_INVALIDARG; a null link value: kLinkValueNull.
    HRESULT buildLookupRangeInfo(IQELinkNode* linkNode, IQERangeInfoNode** tree, bool batch);
    // The value of a field of the nearest ancestor that presents it (none: E_FAIL); with batch,
    // the values of the next batch of parent records (getColumnValues).
    HRESULT linkFieldValue(IQEField* field, VARIANT* value, bool batch);
    // The order of lookupValuesSeen: a less than b. Unsigned and one-byte values compare as
    // numbers of the first value's type, all others by VarCmp; two nulls are equal.
    static bool compareVariants(const VARIANT& a, const VARIANT& b);

    // Invalidate and UseNullRecord of any rowset; E_POINTER without one or without
    // IQERowsetHierarchy.
    static HRESULT InvalidateRowsetHierarchy(IUnknown* rowset);
    static HRESULT UseNullRecordOnRowset(IUnknown* rowset);
    // The rowset's Name; empty on failure.
    static NQLib500::SWCharString GetRowsetName(IQERowset* rowset);

    // Writes the rowset's saved data through the archive: the "Rowset" record with the column
    // descriptions when includeSchema, and when includeData the rows from the current record on
    // (at most nRows of them when nRows is 1 or more) with whether the rowset then stood at its
    // end. Its own failures are returned; those of the archive, the streams and the moves are
    // thrown as a QEException.
    HRESULT writeRowsetData(QERecordArchiveBase& archive, bool includeSchema, bool includeData,
                            int32_t nRows);

protected:
    CQERowsetBase() noexcept = default;
    ~CQERowsetBase();

    // Raised with this class's source name and the rowset's session.
    HRESULT raise(HRESULT hr, uint32_t messageId, int32_t line) const noexcept;

    // Rebuilds the selections of a child from its parent's link values: with batch lookups the
    // exact match of the parent's current record, then the selection the driver receives (the
    // batch's values with batch lookups, else the current record's).
    HRESULT refreshLookupRangeInfo();
    // Whether the current record matches the selection: And and Or nodes by their children in
    // order (an And without children matches, an Or without does not), a field range by the
    // record's value of its field against its operand, whose field references take the record's
    // values and whose parameters the values of getParameterInputValues. A null node matches;
    // another node type, or a field without a column: E_UNEXPECTED.
    HRESULT recordMatchesRangeInfo(IQERangeInfoNode* node, bool& matches);
    // The same for the rowset's own selection, which stays as it is for a query: what the test
    // reads of the selection is read once and kept until forgetLocalSelection.
    HRESULT recordMatchesLocalSelection(IQERangeInfoNode* selection, bool& matches);
    void forgetLocalSelection() noexcept { localSelectionCache.clear(); }
    // The current record's value of a field of this rowset (a copy, as Value gives it).
    HRESULT getFieldValue(IQEField* field, VARIANT* value);
    // The column that presents the field, with a reference; the map from field identities to
    // columns is made on first use. No such column: E_UNEXPECTED.
    HRESULT buildFieldToColumnMap(IQEField* field, IQERowsetColumn** column);
    // Whether the value is a field (or a parameter), a range value with one in a bound, or an
    // array with one among its elements.
    static bool containsFieldReference(const VARIANT& value);
    // Replaces the fields of the operand by the current record's values and its parameters by
    // their values; an array with any becomes an array of VARIANT, a range value a new one.
    HRESULT resolveFieldReferences(VARIANT* operand);
    // The parameter values that the parameters in a selection take; none here.
    virtual IQEParameterValues* getParameterInputValues() { return nullptr; }

    // The cache size a child takes when its parent is set: 5000 records or the configured
    // number for a child that uses the lookup cache, all records for one that uses the
    // joined-table cache or batch lookups (its batches must stay whole); nothing is changed for
    // a child without the lookup cache.
    void chooseCacheSize();

private:
    // One side of a comparison link: a value, or a field of this rowset.
    struct LinkSide {
        CComPtr<IQEField> field;
        CComVariant value;
    };
    HRESULT linkSide(IQELinkNode* linkNode, bool from, bool batch, LinkSide& side);
    // The column of this rowset that presents the field (by identity), or null; no error is
    // raised for a field it does not present.
    CQERowsetColumn* columnOfField(IUnknown* fieldIdentity);
    // The batch step of MoveFirst after a move that answered `moved`: the next batch read, or the
    // cache made the source of the lookups and the first record of the parent's current values
    // read from it.
    HRESULT nextLookupBatch(HRESULT moved);
    HRESULT matchNode(IQERangeInfoNode* node, bool& matches, int depth);
    HRESULT matchEntry(IQERangeInfoNode* node, std::unique_ptr<QESelectionCacheEntry>& entry,
                       bool& matches, int depth);
    HRESULT makeEntry(IQERangeInfoNode* node, std::unique_ptr<QESelectionCacheEntry>& entry);
    // What the test of a field range node reads of it: the column, type, operator and operand.
    HRESULT readFieldRange(IQERangeInfoNode* node, QESelectionCacheEntry& entry);
    // A field range node's test of the record's value against its operand.
    HRESULT matchFieldRange(const QESelectionCacheEntry& entry, bool& matches);
    // The column of the field, without a reference.
    HRESULT findColumn(IQEField* field, CQERowsetColumn*& column);

protected:
    IQERowset* parentRowset = nullptr;
    CQERowsets* childRowsets = nullptr;
    std::map<IUnknown*, IQERowsetColumn*> fieldToColumnMap;
    QESelectionCache localSelectionCache;
    // A QEChildLookupOrderEnum, stored unchecked.
    int32_t ChildLookupOrder = QEChildLookup_AllCombinations;
    bool DoOuterJoinWithParent = true;
    // One reference is held: the planner's tree would otherwise live only as long as the
    // client's query info.
    CComPtr<IQELinkNode> parentRowsetLinkTree;
    // The selection built from the parent's current link values, and the exact match of the
    // current parent row while batch lookups are used; both rebuilt by the next move.
    CComPtr<IQERangeInfoNode> parentLinkRangeInfo;
    CComPtr<IQERangeInfoNode> batchLinkRangeInfo;
    // batchLinkRangeInfo was built for the parent's current record (with that result); a move
    // of the parent invalidates this rowset, which clears it.
    bool batchLinkCurrent = false;
    HRESULT batchLinkResult = S_OK;
    int32_t position = ROW_POS_INVALID;
    bool lookupFoundNoRows = false;
    bool useNullRecord = false;
    bool caseSensitive = false;
    uint32_t maxRecordsToCache = 0;
    bool recordSetFullyCached = false;
    int32_t numRecordsCached = 0;
    int32_t startCachingPosition = 1;
    bool preparingBatchLookupValues = false;
    bool cachingLookupBatches = true;
    int64_t nBatchesCompleted = 0;
    // Link values already sent in an earlier batch.
    std::set<CComVariant, LookupValueOrder> lookupValuesSeen;

private:
    // Tells every child that this rowset is no longer its parent, then releases them.
    void releaseChildRowsets() noexcept;
};

#endif
