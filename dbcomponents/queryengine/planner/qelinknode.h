// CQELinkNode: one node of a join's condition. An And node has two subtrees; a comparison has a
// field or a value on each side. A side holds at most the operand its operand type names (a
// field, a value, a subtree, or nothing for an unknown operand): its putters keep the type and
// the content together and check nothing else.
#ifndef ZXQE_PLANNER_QELINKNODE_H
#define ZXQE_PLANNER_QELINKNODE_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqefield.h"
#include "iqelinknode.h"
#include "qebaseimpl.h"

class CQELinkNode : public CComObjectRootEx<CComMultiThreadModel>,
                    public CComCoClass<CQELinkNode, &CLSID_QELinkNode>,
                    public ISupportErrorInfoImpl<&IID_IQELinkNode>,
                    public QEBaseImpl<IQELinkNode> {
public:
    BEGIN_COM_MAP(CQELinkNode)
    COM_INTERFACE_ENTRY(IQELinkNode)
    COM_INTERFACE_ENTRY2(IQEBase, IQELinkNode)
    COM_INTERFACE_ENTRY2(IDispatch, IQELinkNode)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // A new node of the session (held with a reference): operator unknown, both operands
    // unknown. One reference for the caller; E_OUTOFMEMORY raised when it cannot be made.
    static HRESULT CreateInstance(CQELinkNode** ppNode, CQESession* session) noexcept;

    // IQELinkNode. A null out pointer is raised as E_POINTER; an object property that is not
    // set is raised as E_FAIL with a null object. The value getters give a copy with
    // references followed.
    HRESULT STDMETHODCALLTYPE get_LinkOperator(QELinkOperatorEnum* pOperator) override;
    HRESULT STDMETHODCALLTYPE put_LinkOperator(QELinkOperatorEnum linkOperator) override;
    HRESULT STDMETHODCALLTYPE get_FromOperandType(QELinkOperandTypeEnum* pType) override;
    // Another type drops what the side holds that the new type does not name.
    HRESULT STDMETHODCALLTYPE put_FromOperandType(QELinkOperandTypeEnum type) override;
    HRESULT STDMETHODCALLTYPE get_ToOperandType(QELinkOperandTypeEnum* pType) override;
    HRESULT STDMETHODCALLTYPE put_ToOperandType(QELinkOperandTypeEnum type) override;
    // The side becomes a field operand.
    HRESULT STDMETHODCALLTYPE get_FromField(IQEField** ppField) override;
    HRESULT STDMETHODCALLTYPE put_FromField(IQEField* field) override;
    HRESULT STDMETHODCALLTYPE get_ToField(IQEField** ppField) override;
    HRESULT STDMETHODCALLTYPE put_ToField(IQEField* field) override;
    // The side becomes a literal operand holding a copy of the value; a copy that fails leaves
    // VT_ERROR with its HRESULT, which is returned.
    HRESULT STDMETHODCALLTYPE get_FromValue(VARIANT* pValue) override;
    HRESULT STDMETHODCALLTYPE put_FromValue(VARIANT value) override;
    HRESULT STDMETHODCALLTYPE get_ToValue(VARIANT* pValue) override;
    HRESULT STDMETHODCALLTYPE put_ToValue(VARIANT value) override;
    // The side becomes a subtree operand.
    HRESULT STDMETHODCALLTYPE get_FromSubTree(IQELinkNode** ppNode) override;
    HRESULT STDMETHODCALLTYPE put_FromSubTree(IQELinkNode* node) override;
    HRESULT STDMETHODCALLTYPE get_ToSubTree(IQELinkNode** ppNode) override;
    HRESULT STDMETHODCALLTYPE put_ToSubTree(IQELinkNode* node) override;

protected:
    CQELinkNode() noexcept = default;
    ~CQELinkNode() override = default;

private:
    // One side of the node: its operand type (any 32-bit number is taken) and what it holds.
    struct Side {
        int32_t operandType = QELinkUnknownOperand;
        CComPtr<IQEField> field;
        CComVariant value;
        CComPtr<IQELinkNode> subtree;

        // Drops what the new type does not name and stores the type; the same type does
        // nothing.
        void becomes(int32_t type) noexcept;
    };

    HRESULT raise(HRESULT hr) const noexcept;
    HRESULT getType(const Side& side, QELinkOperandTypeEnum* out) const noexcept;
    template <class I>
    HRESULT getPart(I* held, I** out) const noexcept;
    HRESULT getValue(const Side& side, VARIANT* out) const noexcept;
    static HRESULT putValue(Side& side, const VARIANT& value) noexcept;

    int32_t linkOperator = QEUnknownLink;
    Side from;
    Side to;
};

#endif
