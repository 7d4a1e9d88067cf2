// The rowset base's side of child lookups: the selection a child builds from its link tree and
// its ancestors' values, the order of the link values a batch has sent, and the batch step of
// MoveFirst.
#include "qerowsetbase.h"

#include "comidentity.h"
#include "qeassert.h"
#include "qeerrorraise.h"
#include "qelogging.h"
#include "qerangeinfonode.h"
#include "qerowsetcolumn.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "win/oleauto.h"
#include "win/varcmp.h"

#include <new>

namespace {

// The base of a rowset of the hierarchy, or null for a rowset of another kind.
CQERowsetBase* engineRowset(IQERowset* rowset) noexcept {
    // The cast gives null for a rowset that isn't built on this base, so the walk up the ancestors
    // in linkFieldValue ends there just as it does at the root.
    return rowset ? dynamic_cast<CQERowsetBase*>(rowset) : nullptr;
}

// The range operator of a comparison link, its sides as written or swapped.
bool rangeOperatorOf(QELinkOperatorEnum op, bool reversed, QERangeOperatorEnum& rangeOp) noexcept {
    // Swapping the sides mirrors the ordering operators and leaves equality alone. The link "5 <
    // field" has its field on the right, so reversed turns it into "field greater than 5"; "5 <=
    // field" becomes "field not less than 5".
    switch (op) {
    case QEEqualLink:
        rangeOp = QESelectIfEqual;
        return true;
    case QENotEqualLink:
        rangeOp = QESelectIfNotEqual;
        return true;
    case QELessThanLink:
        rangeOp = reversed ? QESelectIfGreaterThan : QESelectIfLessThan;
        return true;
    case QELessThanOrEqualLink:
        rangeOp = reversed ? QESelectIfNotLessThan : QESelectIfNotGreaterThan;
        return true;
    case QEGreaterThanLink:
        rangeOp = reversed ? QESelectIfLessThan : QESelectIfGreaterThan;
        return true;
    case QEGreaterThanOrEqualLink:
        rangeOp = reversed ? QESelectIfNotGreaterThan : QESelectIfNotLessThan;
        return true;
    default:
        return false;
    }
}

// Compares two numbers of one type: -1, 0 or 1.
template <typename T> int compareNumbers(T a, T b) noexcept {
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

HRESULT CQERowsetBase::initRootBatchLookup() {
    // hasMoreLookupBatches works from the number of cached records, so a limited cache would hide
    // parent records from the batches. Without batch lookups the limit stays as it was.
    if (usesBatchLookup())
        maxRecordsToCache = kCacheAllRecords;
    return S_OK;
}

HRESULT CQERowsetBase::getColumnValues(IQERowsetColumn*, VARIANT*) {
    // The code must differ from E_FAIL, which linkSide takes to mean that no ancestor presents the
    // field. E_NOTIMPL makes the build of the selection fail instead.
    return E_NOTIMPL;
}

bool CQERowsetBase::hasMoreLookupBatches(int64_t nBatches) {
    // size x batches < cached, without forming the product.
    const uint64_t size = getBatchLookupSize();
    const uint64_t cached = numRecordsCached > 0 ? uint64_t(numRecordsCached) : 0;
    // Before the first batch, or with a batch size of 0, any cached record counts as unserved.
    // This test also keeps the division below from dividing by zero.
    if (nBatches <= 0 || size == 0)
        return cached > 0;
    // The right side is the number of batches rounded up. With 250 cached records and a size of
    // 100 it is 349 / 100 = 3, so 2 completed batches leave more to read and 3 do not.
    return uint64_t(nBatches) < (cached + size - 1) / size;
}

bool CQERowsetBase::compareVariants(const VARIANT& a, const VARIANT& b) {
    // Null sorts before every other value. Two nulls are neither less than the other, which a
    // std::set needs to treat them as one key.
    if (a.vt == VT_NULL || b.vt == VT_NULL)
        return a.vt != VT_NULL ? false : b.vt != VT_NULL;
    int order = 0;
    bool compared = false;
    // Unsigned and one-byte values: VarCmp would compare them as signed numbers.
    switch (a.vt) {
    case VT_I1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8: {
        VARIANT other;
        VariantInit(&other);
        // The second value is converted to the first one's type, so both are read from the same
        // union member. When it doesn't fit, as -1 in a VT_UI4, compared stays false and VarCmp
        // decides below.
        if (SUCCEEDED(VariantChangeType(&other, const_cast<VARIANT*>(&b), 0, a.vt))) {
            compared = true;
            switch (a.vt) {
            case VT_I1:
                order = compareNumbers(a.cVal, other.cVal);
                break;
            case VT_UI2:
                order = compareNumbers(a.uiVal, other.uiVal);
                break;
            case VT_UI4:
                order = compareNumbers(a.ulVal, other.ulVal);
                break;
            default:
                order = compareNumbers(a.ullVal, other.ullVal);
                break;
            }
        }
        VariantClear(&other);
        break;
    }
    default:
        break;
    }
    if (!compared) {
        const HRESULT hr =
            VarCmp(const_cast<VARIANT*>(&a), const_cast<VARIANT*>(&b), LOCALE_USER_DEFAULT, 0);
        // Any result other than less or greater, a failure included, leaves the order at 0, so the
        // function answers false.
        order = hr == VARCMP_LT ? -1 : (hr == VARCMP_GT ? 1 : 0);
    }
    return order < 0;
}

bool LookupValueOrder::operator()(const CComVariant& a, const CComVariant& b) const {
    return CQERowsetBase::compareVariants(a, b);
}

HRESULT CQERowsetBase::linkFieldValue(IQEField* field, VARIANT* value, bool batch) {
    if (!field || !value)
        return E_POINTER;
    // The caller must pass an initialized VARIANT, because its old content is released here. On a
    // failure before a value is stored it stays empty.
    VariantClear(value);
    // The column map is keyed by IUnknown pointers. COM promises one stable pointer per object
    // only for IID_IUnknown, so the field is asked for that before the lookup.
    CComPtr<IUnknown> identity;
    if (FAILED(field->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))))
        return E_FAIL;
    // The nearest ancestor that presents the field.
    for (CQERowsetBase* ancestor = engineRowset(parentRowset); ancestor;
         ancestor = engineRowset(ancestor->parentRowset)) {
        CQERowsetColumn* column = ancestor->columnOfField(identity);
        if (!column)
            continue;
        // The column belongs to the ancestor, but the values are gathered by this rowset's own
        // getColumnValues, since the child's class decides how a batch is formed.
        if (batch)
            return getColumnValues(column, value);
        const VARIANT* current = nullptr;
        const HRESULT hr = column->currentValueRef(current);
        if (FAILED(hr))
            return hr;
        return VariantCopy(value, current);
    }
    return E_FAIL;
}

CQERowsetColumn* CQERowsetBase::columnOfField(IUnknown* fieldIdentity) {
    // An empty map means it was not built yet. The build may report an error just because this
    // field is missing, so the method gives up only if the map is still empty afterwards, and
    // otherwise searches it.
    if (fieldToColumnMap.empty()) {
        CComPtr<IQERowsetColumn> any;
        CComQIPtr<IQEField> field(fieldIdentity);
        // Builds the map; a field this rowset does not present is no failure here.
        if (FAILED(buildFieldToColumnMap(field, &any)) && fieldToColumnMap.empty())
            return nullptr;
    }
    const auto found = fieldToColumnMap.find(fieldIdentity);
    if (found == fieldToColumnMap.end())
        return nullptr;
    // The pointer is returned without a reference, so it must not be kept beyond the life of the
    // map. The cast relies on the map holding only the engine's own column class.
    return static_cast<CQERowsetColumn*>(found->second);
}

// Leaves exactly one part of the side meaningful on success: a value for a literal or an
// ancestor's field, or the field itself when it belongs to this rowset. buildLookupRangeInfo tells
// the cases apart by whether side.field is set.
HRESULT CQERowsetBase::linkSide(IQELinkNode* linkNode, bool from, bool batch, LinkSide& side) {
    QELinkOperandTypeEnum type = QELinkUnknownOperand;
    HRESULT hr = from ? linkNode->get_FromOperandType(&type) : linkNode->get_ToOperandType(&type);
    if (FAILED(hr))
        return hr;
    if (type == QELinkLiteralOperand)
        return from ? linkNode->get_FromValue(&side.value) : linkNode->get_ToValue(&side.value);
    if (type != QELinkFieldOperand)
        return E_INVALIDARG;
    hr = from ? linkNode->get_FromField(&side.field) : linkNode->get_ToField(&side.field);
    if (FAILED(hr))
        return hr;
    if (!side.field)
        return E_INVALIDARG;
    hr = linkFieldValue(side.field, &side.value, batch);
    // A field of no ancestor stays a field of this rowset.
    if (hr == E_FAIL)
        return S_OK;
    if (FAILED(hr))
        return hr;
    // The field has been replaced by its value. If it stayed set, the caller would take the side
    // for a column of this rowset.
    side.field.Release();
    return S_OK;
}

HRESULT CQERowsetBase::buildLookupRangeInfo(IQELinkNode* linkNode, IQERangeInfoNode** tree,
                                            bool batch) {
    if (!tree)
        return E_POINTER;
    // refreshLookupRangeInfo passes its stored trees again on each rebuild, so the old tree is
    // released first. The pointer must therefore be null or own a reference, and it stays null if
    // the build fails.
    if (*tree) {
        (*tree)->Release();
        *tree = nullptr;
    }
    if (!linkNode)
        return S_OK;
    QELinkOperatorEnum op = QEUnknownLink;
    if (FAILED(linkNode->get_LinkOperator(&op)))
        op = QEUnknownLink;

    // A logical link needs a subtree on both sides. Each is built by recursion and the right
    // selection is appended to the left one, whose root is then the result. Because both subtrees
    // are checked for null first, a successful recursion gives a node on each side.
    if (op == QEAndLink || op == QEOrLink) {
        QELinkOperandTypeEnum fromType = QELinkUnknownOperand;
        QELinkOperandTypeEnum toType = QELinkUnknownOperand;
        linkNode->get_FromOperandType(&fromType);
        linkNode->get_ToOperandType(&toType);
        if (fromType != QELinkSubtreeOperand || toType != QELinkSubtreeOperand)
            return E_INVALIDARG;
        CComPtr<IQELinkNode> fromTree;
        CComPtr<IQELinkNode> toTree;
        linkNode->get_FromSubTree(&fromTree);
        linkNode->get_ToSubTree(&toTree);
        if (!fromTree || !toTree)
            return E_INVALIDARG;
        CComPtr<IQERangeInfoNode> left;
        CComPtr<IQERangeInfoNode> right;
        HRESULT hr = buildLookupRangeInfo(fromTree, &left, batch);
        if (SUCCEEDED(hr))
            hr = buildLookupRangeInfo(toTree, &right, batch);
        if (FAILED(hr))
            return hr;
        hr = op == QEAndLink ? left->AppendANDedCriteria(right) : left->AppendORedCriteria(right);
        if (FAILED(hr))
            return hr;
        *tree = left.Detach();
        return S_OK;
    }
    QERangeOperatorEnum rangeOp = QESelectIfEqual;
    if (!rangeOperatorOf(op, false, rangeOp)) {
        // The arithmetic links and an unknown operator make no selection.
        QE_ASSERT(op == QEPlusLink || op == QEMinusLink || op == QEMultiplyLink ||
                  op == QEDivideLink || op == QEUnknownLink);
        return E_INVALIDARG;
    }

    LinkSide fromSide;
    LinkSide toSide;
    HRESULT hr = linkSide(linkNode, true, batch, fromSide);
    if (SUCCEEDED(hr))
        hr = linkSide(linkNode, false, batch, toSide);
    if (FAILED(hr))
        return hr;
    // A borrowed pointer: fromSide or toSide holds the reference until the method returns.
    IQEField* field = nullptr;
    CComVariant operand;
    bool reversed = false;
    if (fromSide.field) {
        field = fromSide.field;
        // When both sides are fields of this rowset, the right one becomes the operand as an
        // object. Its value differs from record to record, so it is put in when a record is
        // tested, by resolveFieldReferences.
        if (toSide.field)
            operand = static_cast<IDispatch*>(toSide.field.p);
        else
            operand.Attach(&toSide.value);
    } else if (toSide.field) {
        field = toSide.field;
        operand.Attach(&fromSide.value);
        reversed = true;
    } else {
        return E_INVALIDARG;
    }
    // A null link value has its own error code because nextLookupBatch treats it like an empty
    // result and goes on to the next batch.
    if (operand.vt == VT_EMPTY || operand.vt == VT_NULL)
        return raise(kLinkValueNull, 0, __LINE__);
    rangeOperatorOf(op, reversed, rangeOp);

    CQERangeInfoNode* made = nullptr;
    hr = CQERangeInfoNode::CreateInstance(&made, getQESession());
    if (FAILED(hr))
        return hr;
    // Attach takes over the reference from CreateInstance, so the early returns below release the
    // node.
    CComPtr<IQERangeInfoNode> node;
    node.Attach(made);
    hr = node->put_NodeType(QERange_FieldRangeNode);
    if (SUCCEEDED(hr))
        hr = node->put_Field(field);
    if (SUCCEEDED(hr))
        hr = node->put_Operator(rangeOp);
    if (FAILED(hr))
        return hr;
    if (FAILED(node->put_Value(operand)))
        return raise(kLinkValueNull, 0, __LINE__);
    *tree = node.Detach();
    return S_OK;
}

HRESULT CQERowsetBase::refreshLookupRangeInfo() {
    const bool batch = usesBatchLookup();
    if (batch) {
        // The exact match is built once per parent record and its result is kept with it, failures
        // included, so later moves get the same answer without walking the link tree again.
        if (!batchLinkCurrent) {
            batchLinkResult = buildLookupRangeInfo(parentRowsetLinkTree, &batchLinkRangeInfo, false);
            batchLinkCurrent = true;
        }
        const HRESULT hr = batchLinkResult;
        CQERowsetBase* parent = engineRowset(parentRowset);
        // Every parent record of this pass is covered: the batches are in the cache.
        if (parent && !parent->hasMoreLookupBatches(nBatchesCompleted))
            return hr;
    }
    // In batch mode this builds the selection with the arrays of values, and its result is
    // returned in place of that of the exact match. Otherwise it is the plain selection for the
    // parent's current record.
    return buildLookupRangeInfo(parentRowsetLinkTree, &parentLinkRangeInfo, batch);
}

HRESULT CQERowsetBase::nextLookupBatch(HRESULT moved) {
    HRESULT hr = moved;
    // Each batch read ends as an empty move; the next batch follows while the parent has
    // cached records no batch has covered.
    while (usesBatchLookup() && cachingLookupBatches && (hr == kRowsetEmpty || hr == kLinkValueNull)) {
        // The batch just read is counted before the parent is asked for more. With 250 parent
        // records in batches of 100, the counts 1 and 2 each start another read, and 3 goes on to
        // the cache.
        ++nBatchesCompleted;
        CQERowsetBase* parent = engineRowset(parentRowset);
        if (parent && parent->hasMoreLookupBatches(nBatchesCompleted)) {
            LogRuntimeInfoA("QERowset", 0,
                            "CQERowsetBase::MoveFirst - Force reading next batch with new lookup "
                            "values",
                            kLookupTraceLevel);
            traceState();
            // The old selection holds the values of the finished batch. It is dropped, and the
            // cache marked as incomplete, before the move, so that the move reads the source with
            // new values. Its result is then judged by the loop condition.
            parentLinkRangeInfo.Release();
            recordSetFullyCached = false;
            hr = move(QEMoveFirst);
            continue;
        }
        LogRuntimeInfoA("QERowset", 0,
                        "CQERowsetBase::MoveFirst - Finish caching for one batch of the root "
                        "rowset and all its descendants. Preparing for reading/lookup using the "
                        "cache",
                        kLookupTraceLevel);
        // From here on the cache answers the lookups: the exact match of the parent's record
        // replaces the batch selection, the position goes back before the first record, and the
        // cache counts as complete. All of this must be set before readNextRecord, which depends
        // on it to find the first matching record.
        cachingLookupBatches = false;
        parentLinkRangeInfo = batchLinkRangeInfo;
        position = ROW_POS_BEFORE_FIRST;
        recordSetFullyCached = true;
        hr = readNextRecord(true);
        if (FAILED(hr))
            return hr;
        // S_FALSE means that no record was found for this parent record. It is raised as the
        // empty-rowset error, the same one a first move gives on an empty rowset.
        if (hr != S_OK)
            return raise(kRowsetEmpty, kRowsetEmptyMessage, __LINE__);
        lookupFoundNoRows = false;
        return hr;
    }
    return hr;
}
