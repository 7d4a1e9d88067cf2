/*
 * Implements a node of a selection tree, which is either a comparison of a field with a value or
 * an And/Or over child nodes. The node type decides which accessors work; the others raise an
 * error. Trees grow mainly through appendCriteria: it gathers what the criteria contribute, turns
 * this node into the wanted kind if needed by moving its old content into a new first child, and
 * then adds the contributions. The node object thus keeps its identity, and references to it now
 * see the enlarged tree. Child collections are made only when needed.
 */
#include "qerangeinfonode.h"

#include "iqefield.h"
#include "qecoerce.h"
#include "qeenumnumber.h"
#include "qeerrorraise.h"
#include "qerangeinfonodes.h"

#include "atl/comobject.h"
#include "win/variant.h"

#include <vector>

namespace {

constexpr const char* kSourceFile = "QERangeInfoNode";
constexpr HRESULT kReadOnly = ZX_HR(0x80049006u);
constexpr uint32_t kReadOnlyMessage = 122;
constexpr HRESULT kNotInThisState = ZX_HR(0x80049008u);
constexpr uint32_t kNotInThisStateMessage = 182;

// Node types are plain numbers here, so a number that is neither kind gives false and gets no
// child access or append.
bool isAndOr(int32_t type) noexcept {
    return type == QERange_AndNode || type == QERange_OrNode;
}

} // namespace

HRESULT CQERangeInfoNode::CreateInstance(CQERangeInfoNode** ppNode, CQESession* session) noexcept {
    if (!ppNode)
        return E_POINTER;
    *ppNode = nullptr;
    CComObject<CQERangeInfoNode>* made = nullptr;
    if (FAILED(CComObject<CQERangeInfoNode>::CreateInstance(&made)) || !made)
        return SetQEError(kSourceFile, 0, E_OUTOFMEMORY, 0, session);
    // CComObject creates the object with a count of zero; this is the reference that passes to the
    // caller.
    made->AddRef();
    made->setQESession(session, true);
    *ppNode = made;
    return S_OK;
}

HRESULT CQERangeInfoNode::raise(HRESULT hr, uint32_t messageId) const noexcept {
    return SetQEError(kSourceFile, 0, hr, messageId, getQESession());
}

HRESULT CQERangeInfoNode::refuseUnlessFieldRange() const noexcept {
    return nodeType == QERange_FieldRangeNode ? S_OK
                                              : raise(kNotInThisState, kNotInThisStateMessage);
}

// A missing collection, an empty one and one whose count cannot be read all give false.
bool CQERangeInfoNode::hasChildren() const noexcept {
    LONG count = 0;
    return childNodes && SUCCEEDED(childNodes->get_Count(&count)) && count > 0;
}

// Does nothing when the collection exists, so callers may call it freely before each use of
// childNodes.
HRESULT CQERangeInfoNode::ensureChildNodes() noexcept {
    if (childNodes)
        return S_OK;
    CQERangeInfoNodes* made = nullptr;
    const HRESULT hr = CQERangeInfoNodes::CreateInstance(&made, getQESession());
    if (FAILED(hr))
        return hr;
    childNodes.Attach(made);
    return S_OK;
}

void CQERangeInfoNode::clearFieldRange() noexcept {
    field.Release();
    rangeOperator = QESelectIfEqual;
    value.Clear();
}

// ---- IQERangeInfoNode -----------------------------------------------------------------------

HRESULT CQERangeInfoNode::get_NodeType(QERangeNodeTypeEnum* pNodeType) {
    if (!pNodeType)
        return raise(E_POINTER);
    SetEnumNumber(pNodeType, nodeType);
    return S_OK;
}

HRESULT CQERangeInfoNode::put_NodeType(QERangeNodeTypeEnum newType) {
    const int32_t type = EnumNumber(newType);
    // Tested before the refusals, so putting the current type again succeeds even on a node with
    // children or on a holder.
    if (type == nodeType)
        return S_OK;
    // ownerNode differs from this only on a holder made by moveContentToHolder.
    if (ownerNode != this || hasChildren())
        return raise(kReadOnly, kReadOnlyMessage);
    // Drops the state the new type does not use. Any collection released here is empty, because a
    // node with children was refused above.
    if (type == QERange_FieldRangeNode)
        childNodes.Release();
    else
        clearFieldRange();
    nodeType = type;
    return S_OK;
}

HRESULT CQERangeInfoNode::get_Field(IQEField** ppField) {
    if (!ppField)
        return raise(E_POINTER);
    *ppField = nullptr;
    if (const HRESULT hr = refuseUnlessFieldRange(); FAILED(hr))
        return hr;
    // A field range that has no field yet raises an error instead of returning S_OK with a null
    // pointer.
    if (!field)
        return raise(E_FAIL);
    return field.CopyTo(ppField);
}

HRESULT CQERangeInfoNode::put_Field(IQEField* newField) {
    if (const HRESULT hr = refuseUnlessFieldRange(); FAILED(hr))
        return hr;
    if (!newField)
        return raise(E_POINTER);
    // A value already stored is not coerced again; to have a value coerced to the field's type,
    // put the field first and the value after it.
    field = newField;
    return S_OK;
}

HRESULT CQERangeInfoNode::get_Operator(QERangeOperatorEnum* pOperator) {
    if (!pOperator)
        return raise(E_POINTER);
    if (const HRESULT hr = refuseUnlessFieldRange(); FAILED(hr))
        return hr;
    SetEnumNumber(pOperator, rangeOperator);
    return S_OK;
}

HRESULT CQERangeInfoNode::put_Operator(QERangeOperatorEnum newOperator) {
    if (const HRESULT hr = refuseUnlessFieldRange(); FAILED(hr))
        return hr;
    rangeOperator = EnumNumber(newOperator);
    return S_OK;
}

HRESULT CQERangeInfoNode::get_Value(VARIANT* pValue) {
    if (!pValue)
        return raise(E_POINTER);
    // Done before the type check, so the caller has an empty VARIANT after a refusal too.
    // VariantInit does not free what the VARIANT held before.
    VariantInit(pValue);
    if (const HRESULT hr = refuseUnlessFieldRange(); FAILED(hr))
        return hr;
    const HRESULT hr = VariantCopyInd(pValue, &value);
    return FAILED(hr) ? raise(hr) : S_OK;
}

HRESULT CQERangeInfoNode::put_Value(VARIANT newValue) {
    if (const HRESULT hr = refuseUnlessFieldRange(); FAILED(hr))
        return hr;
    HRESULT hr = value.Copy(&newValue);
    if (FAILED(hr))
        return raise(hr);
    QEValueTypeEnum type = QEUnknownValue;
    // Without a field, or with a type that is unreadable or unknown, the copy stays in the type
    // the caller gave.
    if (!field || FAILED(field->get_DataType(&type)) || type == QEUnknownValue)
        return S_OK;
    hr = CoerceVariantToQEType(type, value);
    if (FAILED(hr)) {
        value.Clear();
        return raise(hr);
    }
    return S_OK;
}

HRESULT CQERangeInfoNode::get_ChildNodes(IQERangeInfoNodes** ppChildNodes) {
    if (!ppChildNodes)
        return E_POINTER;
    *ppChildNodes = nullptr;
    if (!isAndOr(nodeType))
        return raise(kNotInThisState, kNotInThisStateMessage);
    // An And or Or node without children yields an empty collection that the caller can add to,
    // not null.
    if (const HRESULT hr = ensureChildNodes(); FAILED(hr))
        return hr;
    return childNodes.CopyTo(ppChildNodes);
}

HRESULT CQERangeInfoNode::AppendANDedCriteria(IQERangeInfoNode* criteria) {
    return appendCriteria(QERange_AndNode, criteria);
}

HRESULT CQERangeInfoNode::AppendORedCriteria(IQERangeInfoNode* criteria) {
    return appendCriteria(QERange_OrNode, criteria);
}

// ---- Appends ---------------------------------------------------------------------------------

HRESULT CQERangeInfoNode::moveContentToHolder(CComPtr<IQERangeInfoNode>& holder) noexcept {
    CQERangeInfoNode* made = nullptr;
    const HRESULT hr = CreateInstance(&made, getQESession());
    if (FAILED(hr))
        return hr;
    CComPtr<IQERangeInfoNode> held;
    held.Attach(made);
    // The copy is the step that can fail, so it comes before anything is taken from this node.
    if (FAILED(made->value.Copy(&value)))
        return raise(E_OUTOFMEMORY);
    // The holder gets this node's owner, not itself, which is what makes put_NodeType refuse on
    // it. If this node is itself a holder, the owner is passed on unchanged.
    made->ownerNode = ownerNode;
    made->nodeType = nodeType;
    made->field = field;
    made->rangeOperator = rangeOperator;
    // The collection is moved, not shared: this node is left with null and later gets a fresh one.
    // If both kept the same collection, adding the holder to it would make the holder its own
    // child. A collection pointer a caller obtained earlier now refers to the holder's children.
    made->childNodes.Attach(childNodes.Detach());
    holder = std::move(held);
    return S_OK;
}

// Example: a field range A given an And with field range B becomes an And node whose children are
// a holder with A's old comparison, then B. Giving that node an Or with C makes it an Or node over
// a holder, which is the And of the first two, and C. Giving an And node another And with children
// X and Y adds X and Y directly, without an extra level.
HRESULT CQERangeInfoNode::appendCriteria(int32_t kind, IQERangeInfoNode* criteria) {
    if (!isAndOr(kind))
        return raise(E_INVALIDARG);
    if (!criteria)
        return raise(E_POINTER);

    // The criteria's own children as they are now: criteria of the node's kind may be the node
    // itself, or hold it.
    QERangeNodeTypeEnum criteriaTypeOut = QERange_FieldRangeNode;
    // If the type cannot be read, the criteria count as a field range and are added whole.
    const int32_t criteriaType = SUCCEEDED(criteria->get_NodeType(&criteriaTypeOut))
                                     ? EnumNumber(criteriaTypeOut)
                                     : int32_t(QERange_FieldRangeNode);
    // Holds a reference on each contribution, so they stay alive while this node is rebuilt below.
    std::vector<CComPtr<IQERangeInfoNode>> contributed;
    try {
        if (criteriaType == kind) {
            CComPtr<IQERangeInfoNodes> children;
            LONG count = 0;
            HRESULT hr = criteria->get_ChildNodes(&children);
            if (SUCCEEDED(hr) && !children)
                hr = E_FAIL;
            if (SUCCEEDED(hr))
                hr = children->get_Count(&count);
            if (FAILED(hr))
                return hr;
            for (LONG i = 0; i < count; ++i) {
                CComPtr<IQERangeInfoNode> child;
                if (SUCCEEDED(children->get_Item(i, &child)) && child)
                    contributed.push_back(child);
            }
        } else {
            contributed.emplace_back(criteria);
        }
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }

    // Reached only after the contributions are gathered, so the failures above leave this node
    // unchanged.
    if (nodeType != kind) {
        CComPtr<IQERangeInfoNode> holder;
        HRESULT hr = moveContentToHolder(holder);
        if (FAILED(hr))
            return hr;
        // The holder has its own copies by now, so the comparison can be dropped from this node
        // before it becomes an And or Or.
        clearFieldRange();
        nodeType = kind;
        hr = ensureChildNodes();
        if (FAILED(hr))
            return hr;
        // Added before the contributions, so the old content stays first in order.
        hr = childNodes->Add(holder);
        if (FAILED(hr))
            return hr;
    }
    // Needed when the node already had the right kind but nobody has used its children yet.
    if (const HRESULT hr = ensureChildNodes(); FAILED(hr))
        return hr;
    for (IQERangeInfoNode* child : contributed) {
        const HRESULT hr = childNodes->Add(child);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}
