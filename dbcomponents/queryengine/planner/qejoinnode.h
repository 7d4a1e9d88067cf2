// CQEJoinNode: one join of the planner's join tree. Each side holds a table or a subtree; a
// join of two sides carries its condition as a tree of link nodes, and a node that stands for a
// table linked to nothing holds only its from table. The node holds data only: its putters
// store what they are given without a check.
#ifndef ZXQE_PLANNER_QEJOINNODE_H
#define ZXQE_PLANNER_QEJOINNODE_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/comptr.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqejoinnode.h"
#include "iqelinknode.h"
#include "iqetable.h"
#include "qebaseimpl.h"

class CQEJoinNode : public CComObjectRootEx<CComMultiThreadModel>,
                    public CComCoClass<CQEJoinNode, &CLSID_QEJoinNode>,
                    public ISupportErrorInfoImpl<&IID_IQEJoinNode>,
                    public QEBaseImpl<IQEJoinNode> {
public:
    BEGIN_COM_MAP(CQEJoinNode)
    COM_INTERFACE_ENTRY(IQEJoinNode)
    COM_INTERFACE_ENTRY2(IQEBase, IQEJoinNode)
    COM_INTERFACE_ENTRY2(IDispatch, IQEJoinNode)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // A new node of the session (held with a reference): unknown join type, not enforced, no
    // tables, subtrees or links. One reference for the caller; E_OUTOFMEMORY raised when it
    // cannot be made.
    static HRESULT CreateInstance(CQEJoinNode** ppNode, CQESession* session) noexcept;

    // IQEJoinNode. A null out pointer is raised as E_POINTER. An object property that is not
    // set answers E_FAIL with a null object and raises nothing: callers test the object.
    HRESULT STDMETHODCALLTYPE get_JoinType(QEJoinTypeEnum* pJoinType) override;
    HRESULT STDMETHODCALLTYPE put_JoinType(QEJoinTypeEnum joinType) override;
    HRESULT STDMETHODCALLTYPE get_FromTable(IQETable** ppTable) override;
    HRESULT STDMETHODCALLTYPE put_FromTable(IQETable* table) override;
    HRESULT STDMETHODCALLTYPE get_ToTable(IQETable** ppTable) override;
    HRESULT STDMETHODCALLTYPE put_ToTable(IQETable* table) override;
    HRESULT STDMETHODCALLTYPE get_FromSubTree(IQEJoinNode** ppNode) override;
    HRESULT STDMETHODCALLTYPE put_FromSubTree(IQEJoinNode* node) override;
    HRESULT STDMETHODCALLTYPE get_ToSubTree(IQEJoinNode** ppNode) override;
    HRESULT STDMETHODCALLTYPE put_ToSubTree(IQEJoinNode* node) override;
    HRESULT STDMETHODCALLTYPE get_Links(IQELinkNode** ppLinks) override;
    HRESULT STDMETHODCALLTYPE put_Links(IQELinkNode* links) override;
    HRESULT STDMETHODCALLTYPE get_EnforceJoin(QETableJoinEnforcedEnum* pEnforceJoin) override;
    HRESULT STDMETHODCALLTYPE put_EnforceJoin(QETableJoinEnforcedEnum enforceJoin) override;

protected:
    CQEJoinNode() noexcept = default;
    ~CQEJoinNode() override = default;

private:
    template <class I>
    HRESULT getPart(I* held, I** out) const noexcept;

    // Any 32-bit numbers are taken for both.
    int32_t joinType = QEUnknownJoin;
    int32_t enforceJoin = QETableJoinEnforcedNotEnforced;
    CComPtr<IQETable> fromTable;
    CComPtr<IQETable> toTable;
    CComPtr<IQEJoinNode> fromSubTree;
    CComPtr<IQEJoinNode> toSubTree;
    CComPtr<IQELinkNode> links;
};

#endif
