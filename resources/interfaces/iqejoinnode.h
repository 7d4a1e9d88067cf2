// IQEJoinNode: one join of the planner's join tree. Each side holds a table or a subtree; the
// join's condition is a tree of link nodes. For the engine's own use.
#ifndef ZXQE_IQEJOINNODE_H
#define ZXQE_IQEJOINNODE_H

#include "iqebase.h"
#include "qetypelibenums.h"

struct IQELinkNode;

struct IQEJoinNode : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get_JoinType(QEJoinTypeEnum* pJoinType) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_JoinType(QEJoinTypeEnum joinType) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_FromTable(IQETable** ppTable) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_FromTable(IQETable* table) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ToTable(IQETable** ppTable) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ToTable(IQETable* table) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_FromSubTree(IQEJoinNode** ppNode) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_FromSubTree(IQEJoinNode* node) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ToSubTree(IQEJoinNode** ppNode) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ToSubTree(IQEJoinNode* node) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Links(IQELinkNode** ppLinks) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Links(IQELinkNode* links) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_EnforceJoin(QETableJoinEnforcedEnum* pEnforceJoin) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_EnforceJoin(QETableJoinEnforcedEnum enforceJoin) = 0;

protected:
    ~IQEJoinNode() = default;
};

#endif
