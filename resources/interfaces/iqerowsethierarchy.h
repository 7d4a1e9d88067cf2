// IQERowsetHierarchy: the parent and child links of a rowset in a hierarchy of rowsets, each
// child looking up the rows that match its parent's current row. A plain interface.
#ifndef ZXQE_IQEROWSETHIERARCHY_H
#define ZXQE_IQEROWSETHIERARCHY_H

#include "iqerowset.h"

struct IQERowsetHierarchy : IUnknown {
    // Held without a reference.
    virtual HRESULT STDMETHODCALLTYPE put_ParentRowset(IQERowset* pParentRowset) = 0;
    // The link condition to the parent.
    virtual HRESULT STDMETHODCALLTYPE get_ParentRowsetLinks(IQELinkNode** ppLinkNode) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ParentRowsetLinks(IQELinkNode* pLinkNode) = 0;
    // Back to no position, with every child rowset.
    virtual HRESULT STDMETHODCALLTYPE Invalidate() = 0;
    // One record of empty values, for a child without rows under an outer join.
    virtual HRESULT STDMETHODCALLTYPE UseNullRecord() = 0;
    virtual HRESULT STDMETHODCALLTYPE AttachChildRowset(IQERowset* pChildRowset,
                                                        IQELinkNode* pLinkNode) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    get_ChildLookupOrder(QEChildLookupOrderEnum* pLookupOrder) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ChildLookupOrder(QEChildLookupOrderEnum lookupOrder) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DoOuterJoinWithParent(VARIANT_BOOL* pOuterJoin) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_DoOuterJoinWithParent(VARIANT_BOOL outerJoin) = 0;

protected:
    ~IQERowsetHierarchy() = default;
};

#endif
