/*
 * Stores a link node as an operator and two sides of the same shape, so the from and to properties
 * share their helpers and differ only in the side they pass. Content putters call Side::becomes
 * before they store, which keeps a side's type and content in step. Getters do not look at the
 * type: the field or subtree of another kind of side has been released, so getPart finds null and
 * raises.
 */
#include "qelinknode.h"

#include "qecollectioncreate.h"
#include "qeenumnumber.h"
#include "qeerrorraise.h"
#include "qeplainproperties.h"

#include "win/variant.h"

namespace {

constexpr const char* kSourceFile = "QELinkNode";

} // namespace

HRESULT CQELinkNode::CreateInstance(CQELinkNode** ppNode, CQESession* session) noexcept {
    return CreateQECollection(ppNode, session, kSourceFile, [session](CQELinkNode& made) {
        return made.setQESession(session, true);
    });
}

// A field side that becomes a literal loses its field; a number that names no known operand drops
// all three parts. Returning early for the same type lets a caller put the type first and the
// content after it, as copyLinks does.
void CQELinkNode::Side::becomes(int32_t type) noexcept {
    if (type == operandType)
        return;
    if (type != QELinkFieldOperand)
        field.Release();
    if (type != QELinkLiteralOperand)
        value.Clear();
    if (type != QELinkSubtreeOperand)
        subtree.Release();
    operandType = type;
}

HRESULT CQELinkNode::raise(HRESULT hr) const noexcept {
    return SetQEError(kSourceFile, 0, hr, 0, getQESession());
}

HRESULT CQELinkNode::getType(const Side& side, QELinkOperandTypeEnum* out) const noexcept {
    if (!out)
        return raise(E_POINTER);
    SetEnumNumber(out, side.operandType);
    return S_OK;
}

// The out pointer is written before the test, so the caller gets null along with E_FAIL. The
// reference is added only for an object that is really handed out.
template <class I>
HRESULT CQELinkNode::getPart(I* held, I** out) const noexcept {
    if (!out)
        return raise(E_POINTER);
    *out = held;
    if (!held)
        return raise(E_FAIL);
    held->AddRef();
    return S_OK;
}

HRESULT CQELinkNode::getValue(const Side& side, VARIANT* out) const noexcept {
    return GetVariantProperty({kSourceFile, getQESession()}, side.value, out);
}

HRESULT CQELinkNode::putValue(Side& side, const VARIANT& value) noexcept {
    side.becomes(QELinkLiteralOperand);
    const HRESULT hr = side.value.Copy(&value);
    if (FAILED(hr)) {
        // Clearing first frees what the variant may hold; writing vt over it would leak that. The
        // side stays a literal operand and its earlier value is gone.
        side.value.Clear();
        side.value.vt = VT_ERROR;
        side.value.scode = hr;
    }
    return hr;
}

HRESULT CQELinkNode::get_LinkOperator(QELinkOperatorEnum* pOperator) {
    if (!pOperator)
        return raise(E_POINTER);
    SetEnumNumber(pOperator, linkOperator);
    return S_OK;
}

HRESULT CQELinkNode::put_LinkOperator(QELinkOperatorEnum value) {
    linkOperator = EnumNumber(value);
    return S_OK;
}

HRESULT CQELinkNode::get_FromOperandType(QELinkOperandTypeEnum* pType) {
    return getType(from, pType);
}

HRESULT CQELinkNode::put_FromOperandType(QELinkOperandTypeEnum type) {
    from.becomes(EnumNumber(type));
    return S_OK;
}

HRESULT CQELinkNode::get_ToOperandType(QELinkOperandTypeEnum* pType) {
    return getType(to, pType);
}

HRESULT CQELinkNode::put_ToOperandType(QELinkOperandTypeEnum type) {
    to.becomes(EnumNumber(type));
    return S_OK;
}

HRESULT CQELinkNode::get_FromField(IQEField** ppField) {
    return getPart(from.field.p, ppField);
}

HRESULT CQELinkNode::put_FromField(IQEField* field) {
    from.becomes(QELinkFieldOperand);
    from.field = field;
    return S_OK;
}

HRESULT CQELinkNode::get_ToField(IQEField** ppField) {
    return getPart(to.field.p, ppField);
}

HRESULT CQELinkNode::put_ToField(IQEField* field) {
    to.becomes(QELinkFieldOperand);
    to.field = field;
    return S_OK;
}

HRESULT CQELinkNode::get_FromValue(VARIANT* pValue) {
    return getValue(from, pValue);
}

HRESULT CQELinkNode::put_FromValue(VARIANT value) {
    return putValue(from, value);
}

HRESULT CQELinkNode::get_ToValue(VARIANT* pValue) {
    return getValue(to, pValue);
}

HRESULT CQELinkNode::put_ToValue(VARIANT value) {
    return putValue(to, value);
}

HRESULT CQELinkNode::get_FromSubTree(IQELinkNode** ppNode) {
    return getPart(from.subtree.p, ppNode);
}

// A null node leaves a subtree operand with nothing under it, which simplifyLinks treats as a
// removed side.
HRESULT CQELinkNode::put_FromSubTree(IQELinkNode* node) {
    from.becomes(QELinkSubtreeOperand);
    from.subtree = node;
    return S_OK;
}

HRESULT CQELinkNode::get_ToSubTree(IQELinkNode** ppNode) {
    return getPart(to.subtree.p, ppNode);
}

HRESULT CQELinkNode::put_ToSubTree(IQELinkNode* node) {
    to.becomes(QELinkSubtreeOperand);
    to.subtree = node;
    return S_OK;
}
