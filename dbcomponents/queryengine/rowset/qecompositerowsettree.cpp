// CQECompositeRowset: reading the tree. Each operation answers S_OK when a combination of rows
// is positioned, S_FALSE when there is none (the end, or the parent's row is rejected by an
// inner-joined child without rows) and a failure otherwise.
//
// The children of a parent are combined by the parent's ChildLookupOrder. Unlinked children
// (those without a link to the parent) are always the fastest digits, combined with every
// combination of the linked children.
#include "qecompositerowset.h"

#include "qeassert.h"
#include "qeerrorraise.h"
#include "qerowset.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "iqerowsets.h"

namespace {

bool atEnd(IQERowset* rowset) {
    return CQECompositeRowset::isFlagSet(rowset, &IQERowset::get_EOF);
}

bool atStart(IQERowset* rowset) {
    return CQECompositeRowset::isFlagSet(rowset, &IQERowset::get_BOF);
}

// A child that has no rows for its parent's current row: none at all, or a null link value of
// the parent.
bool isEmptyResult(HRESULT r) {
    return r == S_FALSE || r == CQERowsetBase::kLinkValueNull;
}

// The driver rowset behind a rowset of the tree, or null for any other rowset class.
CQERowset* driverRowsetOf(IQERowset* rowset) {
    return dynamic_cast<CQERowset*>(rowset);
}

// Prepares a child to be opened again for its parent's current row: out of null-record mode
// (an engine rowset) and invalidated, so that its lookup is rebuilt.
HRESULT restartChild(IQERowset* child) {
    if (auto* engineRowset = dynamic_cast<CQERowsetBase*>(child))
        engineRowset->leaveNullRecord();
    return CQERowsetBase::InvalidateRowsetHierarchy(child);
}

} // namespace

bool CQECompositeRowset::isFlagSet(IQERowset* rowset, FlagGetter get) {
    VARIANT_BOOL flag = VARIANT_FALSE;
    (rowset->*get)(&flag);
    return flag == VARIANT_TRUE;
}

// ---- The map of the tree --------------------------------------------------------------------

void CQECompositeRowset::buildRowsetInfoMap() {
    if (rowsetInfoMap.empty() && rootRowset)
        addToRowsetInfoMap(rootRowset);
}

void CQECompositeRowset::addToRowsetInfoMap(IQERowset* rowset) {
    QE_ASSERT(rowsetInfoMap.find(rowset) == rowsetInfoMap.end());
    RowsetInfo& info = rowsetInfoMap[rowset];
    if (CComQIPtr<IQERowsetHierarchy> hierarchy{rowset}) {
        QEChildLookupOrderEnum order = QEChildLookup_AllCombinations;
        if (SUCCEEDED(hierarchy->get_ChildLookupOrder(&order)))
            info.lookupOrder = int32_t(order);
    }
    CComPtr<IQERowsets> children;
    LONG count = 0;
    if (FAILED(rowset->get_ChildRowsets(&children)) || !children ||
        FAILED(children->get_Count(&count)))
        return;
    for (LONG i = 0; i < count; ++i) {
        // The parent's collection keeps the child alive; the map holds no reference.
        CComPtr<IQERowset> child;
        if (FAILED(children->get_Item(CComVariant(int32_t(i)), &child)) || !child)
            continue;
        info.allChildren.push_back(child);
        CComQIPtr<IQERowsetHierarchy> hierarchy{child.p};
        CComPtr<IQELinkNode> link;
        if (hierarchy && SUCCEEDED(hierarchy->get_ParentRowsetLinks(&link)) && link)
            info.linkedChildren.push_back(child);
        else
            info.unlinkedChildren.push_back(child);
    }
    // The entry stays where it is while the children's entries are added.
    for (IQERowset* child : info.allChildren)
        addToRowsetInfoMap(child);
}

CQECompositeRowset::RowsetInfo* CQECompositeRowset::getRowsetInfo(IQERowset* rowset) {
    buildRowsetInfoMap();
    const auto found = rowsetInfoMap.find(rowset);
    if (found == rowsetInfoMap.end()) {
        QE_ASSERT(false);
        return nullptr;
    }
    return &found->second;
}

void CQECompositeRowset::collectTree(IQERowset* rowset, std::vector<IQERowset*>& rowsets) {
    if (!rowset)
        return;
    rowsets.push_back(rowset);
    if (const RowsetInfo* info = getRowsetInfo(rowset))
        for (IQERowset* child : info->allChildren)
            collectTree(child, rowsets);
}

bool CQECompositeRowset::isOuterJoined(IQERowset* parent, IQERowset* child) {
    if (!parent || !child)
        return true;
    CComQIPtr<IQERowsetHierarchy> hierarchy{child};
    if (!hierarchy)
        return true;
    VARIANT_BOOL outer = VARIANT_TRUE;
    hierarchy->get_DoOuterJoinWithParent(&outer);
    return outer != VARIANT_FALSE;
}

HRESULT CQECompositeRowset::useNullRecord(IQERowset* child, bool foundEmpty) {
    if (!child)
        return raise(E_POINTER, 0, __LINE__);
    if (foundEmpty && !anyRowsetPositioned)
        passBindingToChildren = false;
    return UseNullRecordOnRowset(child);
}

// ---- Opening and advancing ------------------------------------------------------------------

HRESULT CQECompositeRowset::openChild(IQERowset* child, bool passBinding, bool force) {
    if (!child)
        return raise(E_FAIL, 0, __LINE__);
    // The composite never positions itself, so every child is opened afresh.
    if (force || position != ROW_POS_BEFORE_FIRST)
        restartChild(child);
    const CQERowset* driverRowset = driverRowsetOf(child);
    const bool pending = driverRowset ? driverRowset->isFirstReadPending() : true;
    if (pending) {
        VARIANT none{};
        const HRESULT hr = child->SetupClientBindingInfo(passBinding ? clientBindingInfo : none);
        if (FAILED(hr))
            return hr;
    }
    HRESULT hr = child->MoveFirst();
    if (hr == kLinkValueNull) {
        if (pending) {
            // The child read nothing: it must not keep binding infos it never used.
            VARIANT none{};
            const HRESULT cleared = child->SetupClientBindingInfo(none);
            if (FAILED(cleared))
                return cleared;
        }
        return kLinkValueNull;
    }
    if (hr == kRowsetEmpty || hr == S_FALSE)
        return S_FALSE;
    if (FAILED(hr))
        return hr;
    hr = positionChildren(child, force);
    if (FAILED(hr))
        return hr;
    anyRowsetPositioned = true;
    if (hr == S_FALSE)
        return advanceRowset(child, false, false);
    return S_OK;
}

HRESULT CQECompositeRowset::advanceRowset(IQERowset* rowset, bool childrenFirst, bool noMove) {
    if (!rowset)
        return raise(E_FAIL, 0, __LINE__);
    if (atEnd(rowset))
        return S_FALSE;
    if (childrenFirst && !atStart(rowset)) {
        const RowsetInfo* info = getRowsetInfo(rowset);
        if (info && !info->allChildren.empty()) {
            const HRESULT r = nextChildCombination(rowset);
            if (r != S_FALSE)
                return r;
        }
    }
    if (noMove)
        return S_OK;
    // Move on until a row that its children let through.
    for (;;) {
        HRESULT hr = rowset->MoveNext();
        if (FAILED(hr))
            return hr;
        if (atEnd(rowset))
            return S_FALSE;
        hr = positionChildren(rowset, true);
        if (hr != S_FALSE)
            return hr;
    }
}

// ---- Positioning the children of a row ------------------------------------------------------

HRESULT CQECompositeRowset::positionChildren(IQERowset* parent, bool force) {
    if (!parent)
        return raise(E_POINTER, 0, __LINE__);
    RowsetInfo* info = getRowsetInfo(parent);
    if (!info)
        return raise(E_UNEXPECTED, 0, __LINE__);
    info->currentChildIndex = -1;
    info->firstAdvanceDone = false;
    info->restartedChildren.clear();
    if (info->allChildren.empty())
        return S_OK;
    const HRESULT r = openEveryChild(parent, info->unlinkedChildren, force);
    if (r != S_OK || info->linkedChildren.empty())
        return r;
    return positionLinkedChildren(parent, *info, force);
}

HRESULT CQECompositeRowset::openEveryChild(IQERowset* parent,
                                           const std::vector<IQERowset*>& children, bool force) {
    for (IQERowset* child : children) {
        const HRESULT r = openChild(child, passBindingToChildren, force);
        if (isEmptyResult(r)) {
            if (!isOuterJoined(parent, child))
                return S_FALSE;
            const HRESULT hr = useNullRecord(child, true);
            if (FAILED(hr))
                return hr;
        } else if (FAILED(r)) {
            return r;
        }
    }
    return S_OK;
}

HRESULT CQECompositeRowset::positionLinkedChildren(IQERowset* parent, RowsetInfo& info,
                                                   bool force) {
    const int32_t order =
        info.linkedChildren.size() == 1 ? QEChildLookup_AllCombinations : info.lookupOrder;
    switch (order) {
    case QEChildLookup_AllCombinations:
        return openEveryChild(parent, info.linkedChildren, force);
    case QEChildLookup_AllAtOnce:
    case QEChildLookup_AllAtOnce_BackwardCompatible: {
        // The row goes through when some child has rows or is outer-joined.
        bool found = false;
        for (IQERowset* child : info.linkedChildren) {
            const HRESULT r = openChildOrNull(parent, child, force, found);
            if (FAILED(r))
                return r;
        }
        return found ? S_OK : S_FALSE;
    }
    case QEChildLookup_OneAtATime: {
        // The rows of the first child that has any, the others showing their null records.
        for (IQERowset* child : info.linkedChildren) {
            const HRESULT hr = useNullRecord(child, false);
            if (FAILED(hr))
                return hr;
        }
        bool found = false;
        for (size_t i = 0; i < info.linkedChildren.size(); ++i) {
            const HRESULT r = openChildOrNull(parent, info.linkedChildren[i], true, found);
            if (r == S_FALSE)
                continue;
            if (SUCCEEDED(r))
                info.currentChildIndex = int32_t(i);
            return r;
        }
        return found ? S_OK : S_FALSE;
    }
    default:
        QE_ASSERT(false);
        return raise(E_UNEXPECTED, 0, __LINE__);
    }
}

HRESULT CQECompositeRowset::openChildOrNull(IQERowset* parent, IQERowset* child, bool force,
                                            bool& found) {
    const HRESULT r = openChild(child, passBindingToChildren, force);
    if (!isEmptyResult(r)) {
        found = found || SUCCEEDED(r);
        return FAILED(r) ? r : S_OK;
    }
    const HRESULT hr = useNullRecord(child, true);
    if (FAILED(hr))
        return hr;
    found = found || isOuterJoined(parent, child);
    return S_FALSE;
}

// ---- The next combination under the same parent row -----------------------------------------

HRESULT CQECompositeRowset::nextChildCombination(IQERowset* parent) {
    if (!parent)
        return raise(E_POINTER, 0, __LINE__);
    if (atStart(parent))
        return S_FALSE;
    RowsetInfo* info = getRowsetInfo(parent);
    if (!info)
        return raise(E_UNEXPECTED, 0, __LINE__);
    if (info->allChildren.empty())
        return S_OK;
    // Nothing checks the order when it is set: one outside the known orders lets the first
    // row through and fails here, on the next move.
    if (info->lookupOrder < QEChildLookup_AllCombinations ||
        info->lookupOrder > QEChildLookup_AllAtOnce_BackwardCompatible) {
        QE_ASSERT(false);
        return raise(E_UNEXPECTED, 0, __LINE__);
    }
    const HRESULT r = nextUnlinkedCombination(parent, *info);
    if (r != S_FALSE || info->linkedChildren.empty())
        return r;
    if (info->linkedChildren.size() == 1)
        return nextOdometerCombination(parent, *info);
    switch (info->lookupOrder) {
    case QEChildLookup_AllCombinations:
        return nextOdometerCombination(parent, *info);
    case QEChildLookup_AllAtOnce:
    case QEChildLookup_AllAtOnce_BackwardCompatible:
        return nextInStepCombination(parent, *info);
    default:
        return nextOneAtATimeCombination(parent, *info);
    }
}

HRESULT CQECompositeRowset::nextUnlinkedCombination(IQERowset* parent, RowsetInfo& info) {
    const size_t count = info.unlinkedChildren.size();
    for (size_t i = 0; i < count; ++i) {
        IQERowset* child = info.unlinkedChildren[i];
        const HRESULT r = advanceRowset(child, true, false);
        if (r != S_FALSE)
            return r;
        // Exhausted: it starts over while the next digit moves, unless it is the last digit.
        if (i + 1 == count && info.linkedChildren.empty())
            break;
        const HRESULT hr = reopenChild(parent, child, false);
        if (FAILED(hr))
            return hr;
    }
    return S_FALSE;
}

HRESULT CQECompositeRowset::reopenChild(IQERowset* parent, IQERowset* child, bool fromCache) {
    HRESULT r = S_OK;
    bool reused = false;
    // A child in null-record mode shows no record of its cache: it is looked up again.
    CQERowset* driverRowset = fromCache ? driverRowsetOf(child) : nullptr;
    if (driverRowset && !driverRowset->isUsingNullRecord()) {
        r = driverRowset->restartFromCache(reused);
        if (FAILED(r))
            return r;
    }
    r = reused ? advanceRowset(child, false, false) : openChild(child, passBindingToChildren, true);
    if (!isEmptyResult(r))
        return FAILED(r) ? r : S_OK;
    // It had rows under this parent row a moment ago.
    const bool outer = isOuterJoined(parent, child);
    QE_ASSERT(outer);
    return outer ? useNullRecord(child, true) : S_OK;
}

HRESULT CQECompositeRowset::nextOdometerCombination(IQERowset* parent, RowsetInfo& info) {
    // The first child is the fastest digit; those before the one that moved start over.
    const size_t count = info.linkedChildren.size();
    size_t moved = count;
    for (size_t i = 0; i < count && moved == count; ++i) {
        IQERowset* child = info.linkedChildren[i];
        const HRESULT r = advanceRowset(child, true, false);
        if (r == S_OK)
            moved = i;
        else if (r != S_FALSE)
            return r;
    }
    if (moved == count)
        return S_FALSE;
    for (size_t i = 0; i < moved; ++i) {
        IQERowset* child = info.linkedChildren[i];
        if (atStart(child))
            continue;
        const HRESULT hr = reopenChild(parent, child, true);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CQECompositeRowset::nextInStepCombination(IQERowset*, RowsetInfo& info) {
    // Every child moves on by one row; one that runs out shows its null record, except that
    // under the backward-compatible order a child that runs out on the first advance starts
    // over and keeps showing its first row.
    const bool backwardCompatible = info.lookupOrder == QEChildLookup_AllAtOnce_BackwardCompatible;
    bool any = false;
    for (IQERowset* child : info.linkedChildren) {
        if (atEnd(child))
            continue;
        if (backwardCompatible && info.restartedChildren.count(child) != 0)
            continue;
        const HRESULT r = advanceRowset(child, true, false);
        if (FAILED(r))
            return r;
        if (r == S_OK) {
            any = true;
            continue;
        }
        if (backwardCompatible && !info.firstAdvanceDone) {
            const HRESULT reopened = openChild(child, passBindingToChildren, true);
            if (isEmptyResult(reopened)) {
                const HRESULT hr = useNullRecord(child, true);
                if (FAILED(hr))
                    return hr;
            } else {
                info.restartedChildren.insert(child);
            }
            continue;
        }
        const HRESULT hr = useNullRecord(child, false);
        if (FAILED(hr))
            return hr;
    }
    if (!any)
        return S_FALSE;
    info.firstAdvanceDone = true;
    return S_OK;
}

HRESULT CQECompositeRowset::nextOneAtATimeCombination(IQERowset*, RowsetInfo& info) {
    if (info.currentChildIndex == -1)
        return S_FALSE;
    const size_t count = info.linkedChildren.size();
    if (info.currentChildIndex < 0 || size_t(info.currentChildIndex) >= count) {
        QE_ASSERT(false);
        return raise(E_UNEXPECTED, 0, __LINE__);
    }
    HRESULT r = advanceRowset(info.linkedChildren[size_t(info.currentChildIndex)], true, false);
    if (r != S_FALSE)
        return r;
    // The current child is done: the next one with rows takes over.
    bool foundEmpty = false;
    for (;;) {
        HRESULT hr = useNullRecord(info.linkedChildren[size_t(info.currentChildIndex)], foundEmpty);
        if (FAILED(hr))
            return hr;
        if (size_t(++info.currentChildIndex) >= count)
            return S_FALSE;
        r = openChild(info.linkedChildren[size_t(info.currentChildIndex)], passBindingToChildren,
                      true);
        if (!isEmptyResult(r))
            return r;
        foundEmpty = true;
    }
}
