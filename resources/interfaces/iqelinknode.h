// IQELinkNode: one node of a join's condition: an And of two subtrees, or a comparison whose
// sides are fields or values. For the engine's own use.
#ifndef ZXQE_IQELINKNODE_H
#define ZXQE_IQELINKNODE_H

#include "iqebase.h"
#include "qetypelibenums.h"

// Builds a condition as a binary tree. A reader looks at the operator first: an And leads on to
// the two subtrees, a comparison to a field or value on each side, with the operand types
// describing the sides. For a.x = b.y And a.z = 5, the root is the And, one subtree compares two
// fields and the other compares a field with the value 5.
struct IQELinkNode : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get_LinkOperator(QELinkOperatorEnum* pOperator) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_LinkOperator(QELinkOperatorEnum linkOperator) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_FromOperandType(QELinkOperandTypeEnum* pType) = 0;
    // Set for each side on its own, so a comparison can have a field on one side and a value on
    // the other.
    virtual HRESULT STDMETHODCALLTYPE put_FromOperandType(QELinkOperandTypeEnum type) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ToOperandType(QELinkOperandTypeEnum* pType) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ToOperandType(QELinkOperandTypeEnum type) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_FromField(IQEField** ppField) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_FromField(IQEField* field) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ToField(IQEField** ppField) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ToField(IQEField* field) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_FromValue(VARIANT* pValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_FromValue(VARIANT value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ToValue(VARIANT* pValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ToValue(VARIANT value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_FromSubTree(IQELinkNode** ppNode) = 0;
    // Takes the same node type, so conditions nest: three comparisons need two And nodes, as in (p
    // And q) And r.
    virtual HRESULT STDMETHODCALLTYPE put_FromSubTree(IQELinkNode* node) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ToSubTree(IQELinkNode** ppNode) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ToSubTree(IQELinkNode* node) = 0;

protected:
    ~IQELinkNode() = default;
};

#endif
