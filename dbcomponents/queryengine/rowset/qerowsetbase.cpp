/*
 * Gives rowsets their shared cursor, null-record and parent/child behaviour, leaving the actual
 * reading, closing and bookmarks to overridable operations. The public moves check the state and
 * then go through move, which refreshes the selection derived from the parent's link, fires the
 * events around the read and skips records the selection rejects. The position, lookupFoundNoRows
 * and useNullRecord fields are shared by the moves and the BOF/EOF tests. A parent invalidates its
 * children, and each child rebuilds its selection on its next move. A child must be attached with
 * its link before its moves can follow the parent.
 */
#include "qerowsetbase.h"

#include "comidentity.h"
#include "configkeys.h"
#include "configregistry.h"
#include "qeerrorraise.h"
#include "qeexception.h"
#include "qeparametervalues.h"
#include "qerowsets.h"
#include "qerowsetsavehelper.h"
#include "qetypelibenums.h"
#include "saverowsetasxml.h"
#include "variantaccessors.h"

#include "atl/atlexception.h"
#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "nqlib/swcharstringconv.h"
#include "win/oleauto.h"

#include <new>

using NQLib500::SWCharString;

namespace {

constexpr const char* kSourceFile = "qerowsetbase";

// VARIANT_TRUE is -1, so a C++ bool stored directly would give 1 and fail a caller's comparison
// with VARIANT_TRUE.
VARIANT_BOOL toVariantBool(bool value) noexcept {
    return value ? VARIANT_TRUE : VARIANT_FALSE;
}

// "NumberRowsetRecordsToCache": a decimal number of at most 429496729 in at most 20
// characters; anything else is ignored.
constexpr uint32_t kRecordsToCacheChars = 20;
constexpr uint64_t kMaxRecordsToCacheSetting = 429496729;

// Leaves records untouched when it returns false, so the caller must have its default in place
// beforehand. The upper limit passed to the conversion fits in 32 bits, so the narrowing cast
// loses nothing.
bool configuredRecordsToCache(uint32_t& records) {
    char16_t text[kRecordsToCacheChars + 1] = {};
    if (!ReadConfigString(kDatabaseKey, nullptr, u"NumberRowsetRecordsToCache", text,
                          kRecordsToCacheChars + 1))
        return false;
    uint64_t number = 0;
    if (!NQLib500::SWCharStringConv::toUInt64(text, number, kMaxRecordsToCacheSetting))
        return false;
    records = uint32_t(number);
    return true;
}

} // namespace

// After prepareForDeletion this call finds a null list and does nothing; it matters for an object
// destroyed without that step.
CQERowsetBase::~CQERowsetBase() {
    releaseChildRowsets();
}

HRESULT CQERowsetBase::raise(HRESULT hr, uint32_t messageId, int32_t line) const noexcept {
    return SetQEError(kSourceFile, line, hr, messageId, getQESession());
}

void CQERowsetBase::releaseChildRowsets() noexcept {
    CQERowsets* children = childRowsets;
    if (!children)
        return;
    // Cleared before the children are touched, so a call that comes back here during the loop sees
    // no list and cannot release it twice.
    childRowsets = nullptr;
    // A child that a client still holds must not reach this rowset once it is gone.
    for (size_t i = 0; i < children->size(); ++i) {
        IQERowset* child = children->at(i);
        if (auto* engineChild = dynamic_cast<CQERowsetBase*>(child)) {
            // A child that has since been attached to another parent keeps that parent; the
            // pointer is cleared only while it still names this rowset.
            if (engineChild->parentRowset == rowsetFace())
                engineChild->parentRowset = nullptr;
        } else if (CComQIPtr<IQERowsetHierarchy> hierarchy{child}) {
            hierarchy->put_ParentRowset(nullptr);
        }
    }
    static_cast<IQERowsets*>(children)->Release();
}

// ---- Internal operations ----------------------------------------------------------------

bool CQERowsetBase::isOpen() {
    // Starts as Closed, so a get_State that fails without writing a value counts as not open.
    QERowsetStateEnum state = QERowsetClosed;
    get_State(&state);
    return state == QERowsetOpen;
}

// Not the negation of isOpen: in a state that is neither Open nor Closed, such as a query still
// running, both can return false.
bool CQERowsetBase::isClosed() {
    QERowsetStateEnum state = QERowsetClosed;
    get_State(&state);
    return state == QERowsetClosed;
}

HRESULT CQERowsetBase::getBookmark(VARIANT*) {
    return E_NOTIMPL;
}

HRESULT CQERowsetBase::moveToBookmark(const VARIANT&) {
    return E_NOTIMPL;
}

// A closed rowset and a lookup without rows are at BOF and EOF at the same time, so a loop in
// either direction ends at once.
bool CQERowsetBase::isBOF() {
    return lookupFoundNoRows || position == ROW_POS_BEFORE_FIRST || !isOpen();
}

bool CQERowsetBase::isEOF() {
    return lookupFoundNoRows || position == ROW_POS_PAST_END || !isOpen();
}

void CQERowsetBase::invalidateRecord() {
    invalidateChildRowsets();
}

void CQERowsetBase::prepareForDeletion() {
    releaseChildRowsets();
    parentRowset = nullptr;
    fieldToColumnMap.clear();
}

HRESULT CQERowsetBase::setClientBindingInfo(const VARIANT&) {
    return S_OK;
}

// Attaching the same child again adds no second entry; it only renews its parent and link.
HRESULT CQERowsetBase::attachChildRowset(IQERowset* rowset, IQELinkNode* linkNode) {
    if (!rowset)
        return E_POINTER;
    CComQIPtr<IQERowsetHierarchy> hierarchy(rowset);
    if (!hierarchy)
        return E_POINTER;
    HRESULT hr = ensureChildRowsets();
    if (FAILED(hr))
        return hr;
    bool present = false;
    // Compares COM identity rather than pointer values, because one object can be reached through
    // different interface pointers.
    for (size_t i = 0; i < childRowsets->size() && !present; ++i)
        present = IsSameObject(childRowsets->at(i), rowset);
    if (!present) {
        // Comes before the child is told its parent, so a failed append leaves the child's parent
        // and link as they were.
        hr = childRowsets->append(rowset);
        if (FAILED(hr))
            return hr;
    }
    hierarchy->put_ParentRowset(rowsetFace());
    hierarchy->put_ParentRowsetLinks(linkNode);
    return S_OK;
}

// ---- Moves ------------------------------------------------------------------------------

HRESULT CQERowsetBase::move(QEMoveTypeEnum moveType) {
    // A child whose lookup selection was dropped rebuilds it from its parent's current row; a
    // null link value means no rows at all.
    bool linkValueNull = false;
    // True when exactly one of the two is set. The usual case is a link tree whose selection was
    // released by put_ParentRowsetLinks or Invalidate; a rowset with neither, or with both, skips
    // the refresh.
    if (!parentRowsetLinkTree != !parentLinkRangeInfo) {
        const HRESULT refreshed = refreshLookupRangeInfo();
        // Tested ahead of FAILED so that a null link value becomes an empty result, with BOF and
        // EOF both true, instead of ending the move here.
        if (refreshed == kLinkValueNull) {
            linkValueNull = true;
            lookupFoundNoRows = true;
            position = ROW_POS_PAST_END;
        } else if (FAILED(refreshed)) {
            // Returns before fireWillMove, so a failed refresh fires no events.
            return refreshed;
        }
    }
    // The result is ignored, so a listener cannot stop the move through it.
    fireWillMove(moveType);
    const bool forward = moveType == QEMoveFirst || moveType == QEMoveNext;
    // Stays in force for QEMoveToBookmark and unknown move types; bookmarks are handled by
    // put_Bookmark, not here.
    HRESULT hr = E_INVALIDARG;
    try {
        switch (moveType) {
        case QEMoveFirst:
            hr = readFirstRecord();
            break;
        case QEMoveNext:
            hr = readNextRecord(true);
            break;
        case QEMovePrevious:
            hr = readNextRecord(false);
            break;
        case QEMoveLast:
            hr = readLastRecord();
            break;
        case QEMoveToBookmark:
            break;
        }
        // Pass over the records that do not match the parent's link values; a read that found
        // no record, or failed, leaves nothing to test.
        if (hr == S_OK) {
            // If the link selects 7 and the records hold 3, 3, 7, QEMoveFirst reads the first
            // record and then calls readNextRecord(true) twice, stopping on the third. QEMoveLast
            // and QEMovePrevious skip in the other direction. Without a selection the first record
            // read is accepted.
            while (parentLinkRangeInfo) {
                bool matches = false;
                hr = recordMatchesRangeInfo(parentLinkRangeInfo, matches);
                if (FAILED(hr) || matches)
                    break;
                // The end was reached without a match; S_FALSE reports that no record was found.
                if (forward ? isEOF() : isBOF()) {
                    hr = S_FALSE;
                    break;
                }
                hr = readNextRecord(forward);
                if (hr != S_OK)
                    break;
            }
        }
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    // Finding no record is an error only for the first and last moves. QEMoveNext and
    // QEMovePrevious return S_FALSE, the normal end of a loop.
    if (hr == S_FALSE && (moveType == QEMoveFirst || moveType == QEMoveLast))
        hr = raise(linkValueNull ? kLinkValueNull : kRowsetEmpty, kRowsetEmptyMessage, __LINE__);
    // S_FALSE counts as success here, so stepping off either end is reported to listeners as a
    // completed move.
    fireMoveComplete(moveType, SUCCEEDED(hr));
    return hr;
}

// The null record is a single made-up record at position 1. Children are invalidated only when the
// position really changes, so repeating MoveFirst on it costs nothing. Unlike the other moves,
// this one does not require an open rowset before it calls move.
HRESULT CQERowsetBase::MoveFirst() {
    if (useNullRecord) {
        if (position != 1) {
            invalidateRecord();
            position = 1;
        }
        return S_OK;
    }
    return nextLookupBatch(move(QEMoveFirst));
}

HRESULT CQERowsetBase::MoveNext() {
    if (useNullRecord) {
        // The null record is walked like a rowset of one record: before first goes to 1, 1 goes to
        // past the end, and another MoveNext raises kPastEnd. No driver rowset needs to be open
        // for this.
        switch (position) {
        case ROW_POS_PAST_END:
            return raise(kPastEnd, kPastEndMessage, __LINE__);
        case ROW_POS_INVALID:
            return raise(E_UNEXPECTED, 0, __LINE__);
        case ROW_POS_BEFORE_FIRST:
            position = 1;
            break;
        default:
            position = ROW_POS_PAST_END;
            break;
        }
        clearColumnValues();
        return S_OK;
    }
    if (!isOpen())
        return raise(kClosedRowset, kClosedRowsetMessage, __LINE__);
    // Also true after a lookup that found no rows, so MoveNext then raises kPastEnd; MoveFirst has
    // no such test and can start again.
    if (isEOF())
        return raise(kPastEnd, kPastEndMessage, __LINE__);
    return move(QEMoveNext);
}

// The direction check comes first, so a forward-only rowset refuses this even on its null record.
// Stepping back from before the first record raises the same kPastEnd code as stepping beyond the
// last.
HRESULT CQERowsetBase::MovePrevious() {
    if (!canMoveBackward())
        return raise(kCannotMoveBackward, kCannotMoveBackwardMessage, __LINE__);
    if (useNullRecord) {
        switch (position) {
        case ROW_POS_BEFORE_FIRST:
            return raise(kPastEnd, kPastEndMessage, __LINE__);
        case ROW_POS_INVALID:
            return raise(E_UNEXPECTED, 0, __LINE__);
        case ROW_POS_PAST_END:
            position = 1;
            break;
        default:
            position = ROW_POS_BEFORE_FIRST;
            break;
        }
        return S_OK;
    }
    if (!isOpen())
        return raise(kClosedRowset, kClosedRowsetMessage, __LINE__);
    if (isBOF())
        return raise(kPastEnd, kPastEndMessage, __LINE__);
    return move(QEMovePrevious);
}

HRESULT CQERowsetBase::MoveLast() {
    if (!canMoveBackward())
        return raise(kCannotMoveBackward, kCannotMoveBackwardMessage, __LINE__);
    // With only one record, the last is also the first.
    if (useNullRecord)
        return MoveFirst();
    if (!isOpen())
        return raise(kClosedRowset, kClosedRowsetMessage, __LINE__);
    return move(QEMoveLast);
}

// ---- Bookmarks, BOF and EOF ---------------------------------------------------------------

HRESULT CQERowsetBase::get_Bookmark(VARIANT* pBookmark) {
    if (!pBookmark)
        return E_POINTER;
    if (!supportsBookmarks())
        return E_NOTIMPL;
    VariantInit(pBookmark);
    // The null record's bookmark is the fixed number 1, and put_Bookmark does not look at the
    // value it is given while that record is in use.
    if (useNullRecord) {
        pBookmark->vt = VT_I4;
        pBookmark->lVal = 1;
        return S_OK;
    }
    if (!isOpen())
        return raise(kClosedRowset, kClosedRowsetMessage, __LINE__);
    return getBookmark(pBookmark);
}

HRESULT CQERowsetBase::put_Bookmark(VARIANT bookmark) {
    if (!supportsBookmarks())
        return E_NOTIMPL;
    if (useNullRecord)
        return MoveFirst();
    if (!isOpen())
        return raise(kClosedRowset, kClosedRowsetMessage, __LINE__);
    fireWillMove(QEMoveToBookmark);
    // Goes straight to the derived class instead of through move, so the link selection is neither
    // refreshed nor tested for the record reached.
    const HRESULT hr = moveToBookmark(bookmark);
    // Stricter than move: only S_OK is reported as success, so S_FALSE tells listeners that the
    // bookmark was not reached.
    fireMoveComplete(QEMoveToBookmark, hr == S_OK);
    return hr;
}

HRESULT CQERowsetBase::get_BOF(VARIANT_BOOL* pBOF) {
    if (!pBOF)
        return E_POINTER;
    if (!isOpen() && !useNullRecord)
        return raise(kClosedRowset, kClosedRowsetMessage, __LINE__);
    *pBOF = toVariantBool(isBOF());
    return S_OK;
}

HRESULT CQERowsetBase::get_EOF(VARIANT_BOOL* pEOF) {
    if (!pEOF)
        return E_POINTER;
    if (!isOpen() && !useNullRecord)
        return raise(kClosedRowset, kClosedRowsetMessage, __LINE__);
    *pEOF = toVariantBool(isEOF());
    return S_OK;
}

// ---- The other members of IQERowset -------------------------------------------------------

HRESULT CQERowsetBase::get_ParameterOutputValues(IQEParameterValues** ppParameterValues) {
    if (!ppParameterValues)
        return E_POINTER;
    *ppParameterValues = nullptr;
    CQEParameterValues* values = nullptr;
    const HRESULT hr = CQEParameterValues::CreateInstance(&values, getQESession());
    if (FAILED(hr))
        return hr;
    if (!values)
        return E_FAIL;
    *ppParameterValues = values;
    return S_OK;
}

HRESULT CQERowsetBase::get_ParentRowset(IQERowset** ppParentRowset) {
    if (!ppParentRowset)
        return E_POINTER;
    *ppParentRowset = nullptr;
    if (!parentRowset)
        return raise(E_FAIL, 0, __LINE__);
    // The caller receives its own reference and must release it.
    parentRowset->AddRef();
    *ppParentRowset = parentRowset;
    return S_OK;
}

HRESULT CQERowsetBase::get_ChildRowsets(IQERowsets** ppChildRowsets) {
    if (!ppChildRowsets)
        return E_POINTER;
    *ppChildRowsets = nullptr;
    // Creates the list on first use, so a rowset without children returns an empty collection
    // rather than an error.
    const HRESULT hr = ensureChildRowsets();
    if (FAILED(hr))
        return hr;
    if (!childRowsets)
        return raise(E_FAIL, 0, __LINE__);
    IQERowsets* children = childRowsets;
    children->AddRef();
    *ppChildRowsets = children;
    return S_OK;
}

HRESULT CQERowsetBase::get_RowCount(LONG* pRowCount) {
    if (!pRowCount)
        return E_POINTER;
    *pRowCount = 0;
    return S_OK;
}

HRESULT CQERowsetBase::get_Xml(QERowsetXmlOptionEnum, LONG, BSTR* pXml) {
    if (!pXml)
        return E_POINTER;
    *pXml = nullptr;
    return E_NOTIMPL;
}

HRESULT CQERowsetBase::WriteXml(BSTR xmlFileName, VARIANT_BOOL, QERowsetXmlOptionEnum, LONG) {
    // SysStringLen gives 0 for a null BSTR, so null and empty names are both rejected here.
    if (SysStringLen(xmlFileName) == 0)
        return raise(E_INVALIDARG, 0, __LINE__);
    return E_NOTIMPL;
}

HRESULT CQERowsetBase::Close() {
    if (isClosed())
        return raise(kClosedRowset, kClosedRowsetMessage, __LINE__);
    // A failure does not stop the loop below: the children are still closed, and the first failure
    // met is the one returned.
    HRESULT hr = closeRowset();
    for (size_t i = 0; childRowsets && i < childRowsets->size(); ++i) {
        IQERowset* child = childRowsets->at(i);
        const HRESULT closed = child ? child->Close() : S_OK;
        if (SUCCEEDED(hr) && FAILED(closed))
            hr = closed;
    }
    return hr;
}

HRESULT CQERowsetBase::Encapsulate(VARIANT destination, QESaveFormatEnum saveFormat,
                                   LONG nRowsToEncapsulate,
                                   QEEncapsulateRowsetOptionEnum encapOptions,
                                   VARIANT* pEncapData) {
    if (!isOpen())
        return raise(kClosedRowset, kClosedRowsetMessage, __LINE__);
    try {
        SWCharString fileName;
        CComPtr<IStream> stream;
        VARIANT* memory = nullptr;
        // The destination is chosen in order: a non-empty file name, then an object that offers
        // IStream, then the caller's variant.
        if (VariantIsString(destination)) {
            fileName = VariantGetString(destination);
        } else if (IUnknown* object = VariantIsObject(destination)
                                          ? VariantGetInterface(destination)
                                          : nullptr) {
            const HRESULT hr =
                object->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream));
            // An object without IStream is not an error; it falls through to the in-memory
            // destination below.
            if (FAILED(hr) && hr != E_NOINTERFACE)
                return raise(hr, 0, __LINE__);
        }
        if (fileName.isEmpty() && !stream && pEncapData) {
            // VariantInit does not free earlier contents, so the caller must pass a variant that
            // holds nothing.
            VariantInit(pEncapData);
            memory = pEncapData;
        }
        const uint32_t options = uint32_t(encapOptions);
        bool includeSchema = (options & QEEncapsulateRowset_IncludeSchema) != 0;
        bool includeData = (options & QEEncapsulateRowset_IncludeData) != 0;
        // Asking for neither part means both, so options of 0 save the schema and the data.
        if (!includeSchema && !includeData)
            includeSchema = includeData = true;
        // Both flags are needed for this path. XML without the dynamic schema option goes to the
        // helper below, like the other formats.
        if ((uint32_t(saveFormat) & QESaveFormat_Xml) != 0 &&
            (options & QEEncapsulateRowset_DynamicXmlSchema) != 0) {
            SaveRowsetAsXml(getQESession(), rowsetFace(), includeSchema, includeData,
                            (options & QEEncapsulateRowset_IncludeRowNumbers) != 0,
                            (options & QEEncapsulateRowset_IncludeChildRowsets) != 0,
                            int32_t(nRowsToEncapsulate), fileName, stream, memory);
        } else {
            QERowsetSaveHelper helper(*this, includeSchema, includeData,
                                      int32_t(nRowsToEncapsulate));
            helper.save(uint32_t(saveFormat), fileName, stream, memory);
        }
    } catch (const QEException& failure) {
        return SetQEErrorFromException(failure, getQESession());
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY, 0, __LINE__);
    }
    return S_OK;
}

HRESULT CQERowsetBase::SetupClientBindingInfo(VARIANT clientBindingInfoArray) {
    try {
        // CComVariant throws CAtlException when the copy fails; the handler turns it back into its
        // HRESULT.
        const CComVariant copy(clientBindingInfoArray);
        return setClientBindingInfo(copy);
    } catch (const CAtlException& e) {
        return e;
    }
}

// ---- IQERowsetHierarchy -------------------------------------------------------------------

HRESULT CQERowsetBase::put_ParentRowset(IQERowset* pParentRowset) {
    parentRowset = pParentRowset;
    // A rowset that loses its parent keeps its cache size.
    if (pParentRowset)
        chooseCacheSize();
    return S_OK;
}

// Later choices override earlier ones: the default, then a valid configured number, then the whole
// set. With 500 configured, an ordinary lookup child gets 500, while one using batch lookups or
// the joined table cache gets kCacheAllRecords, since its cache has to serve more than one parent
// record.
void CQERowsetBase::chooseCacheSize() {
    if (!usesLookupCache())
        return;
    maxRecordsToCache = kDefaultRecordsToCache;
    uint32_t configured = 0;
    if (configuredRecordsToCache(configured))
        maxRecordsToCache = configured;
    if (useJoinedTableCache() || usesBatchLookup())
        maxRecordsToCache = kCacheAllRecords;
}

HRESULT CQERowsetBase::get_ParentRowsetLinks(IQELinkNode** ppLinkNode) {
    if (!ppLinkNode)
        return S_OK;
    *ppLinkNode = nullptr;
    if (!parentRowsetLinkTree)
        return E_FAIL;
    return parentRowsetLinkTree.CopyTo(ppLinkNode);
}

HRESULT CQERowsetBase::put_ParentRowsetLinks(IQELinkNode* pLinkNode) {
    parentRowsetLinkTree = pLinkNode;
    // Rebuilt from the new tree by the next move.
    parentLinkRangeInfo.Release();
    // Cleared together with the selection, so that a batch made for the old link is not taken as
    // current.
    batchLinkCurrent = false;
    return S_OK;
}

HRESULT CQERowsetBase::Invalidate() {
    lookupFoundNoRows = false;
    position = ROW_POS_INVALID;
    // The qualified name bypasses a derived override and reaches only the base step, which
    // invalidates the children and, through them, their own descendants.
    CQERowsetBase::invalidateRecord();
    parentLinkRangeInfo.Release();
    batchLinkCurrent = false;
    return S_OK;
}

// Invalidate has to run first, because it sets the position to ROW_POS_INVALID; position 1 is set
// afterwards. The children are switched as well, so the whole hierarchy below shows null records.
HRESULT CQERowsetBase::UseNullRecord() {
    Invalidate();
    useNullRecord = true;
    position = 1;
    clearColumnValues();
    for (size_t i = 0; childRowsets && i < childRowsets->size(); ++i)
        UseNullRecordOnRowset(childRowsets->at(i));
    return S_OK;
}

HRESULT CQERowsetBase::AttachChildRowset(IQERowset* pChildRowset, IQELinkNode* pLinkNode) {
    return attachChildRowset(pChildRowset, pLinkNode);
}

HRESULT CQERowsetBase::get_ChildLookupOrder(QEChildLookupOrderEnum* pLookupOrder) {
    if (!pLookupOrder)
        return E_POINTER;
    *pLookupOrder = QEChildLookupOrderEnum(ChildLookupOrder);
    return S_OK;
}

HRESULT CQERowsetBase::put_ChildLookupOrder(QEChildLookupOrderEnum lookupOrder) {
    ChildLookupOrder = int32_t(lookupOrder);
    return S_OK;
}

HRESULT CQERowsetBase::get_DoOuterJoinWithParent(VARIANT_BOOL* pOuterJoin) {
    if (!pOuterJoin)
        return E_POINTER;
    *pOuterJoin = toVariantBool(DoOuterJoinWithParent);
    return S_OK;
}

HRESULT CQERowsetBase::put_DoOuterJoinWithParent(VARIANT_BOOL outerJoin) {
    // Any nonzero value counts as true, so a caller passing 1 instead of VARIANT_TRUE is
    // understood.
    DoOuterJoinWithParent = outerJoin != 0;
    return S_OK;
}

// ---- Operations for the rowset classes ----------------------------------------------------

HRESULT CQERowsetBase::ensureChildRowsets() {
    if (childRowsets)
        return S_OK;
    return CQERowsets::CreateInstance(&childRowsets, getQESession());
}

// Results are ignored, so one child that fails does not keep the rest from being invalidated.
void CQERowsetBase::invalidateChildRowsets() {
    for (size_t i = 0; childRowsets && i < childRowsets->size(); ++i)
        InvalidateRowsetHierarchy(childRowsets->at(i));
}

HRESULT CQERowsetBase::InvalidateRowsetHierarchy(IUnknown* rowset) {
    // Asks for the interface instead of casting, so children of another implementation work too; a
    // null rowset or one without the interface yields E_POINTER.
    CComQIPtr<IQERowsetHierarchy> hierarchy(rowset);
    return hierarchy ? hierarchy->Invalidate() : E_POINTER;
}

HRESULT CQERowsetBase::UseNullRecordOnRowset(IUnknown* rowset) {
    CComQIPtr<IQERowsetHierarchy> hierarchy(rowset);
    return hierarchy ? hierarchy->UseNullRecord() : E_POINTER;
}

// Returns an empty name for a null rowset, a failed call or a null string, so callers cannot tell
// these cases apart.
SWCharString CQERowsetBase::GetRowsetName(IQERowset* rowset) {
    SWCharString name;
    if (!rowset)
        return name;
    BSTR text = nullptr;
    // The length comes from the BSTR itself, so embedded null characters are kept.
    if (SUCCEEDED(rowset->get_Name(&text)) && text)
        name.assign(std::u16string_view(text, SysStringLen(text)));
    // Accepts null, so it can run whether or not a name was returned.
    SysFreeString(text);
    return name;
}
