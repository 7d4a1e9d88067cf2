// IQERangeInfoNode: one node of a selection tree: an And or Or node over child nodes, or a
// field range comparing a field with a value.
#ifndef ZXQE_IQERANGEINFONODE_H
#define ZXQE_IQERANGEINFONODE_H

#include "iqebase.h"
#include "qetypelibenums.h"

struct IQERangeInfoNode : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get_NodeType(QERangeNodeTypeEnum* pNodeType) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_NodeType(QERangeNodeTypeEnum nodeType) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Field(IQEField** ppField) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Field(IQEField* field) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Operator(QERangeOperatorEnum* pOperator) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Operator(QERangeOperatorEnum rangeOperator) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Value(VARIANT* pValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Value(VARIANT value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ChildNodes(IQERangeInfoNodes** ppChildNodes) = 0;
    virtual HRESULT STDMETHODCALLTYPE AppendANDedCriteria(IQERangeInfoNode* criteria) = 0;
    virtual HRESULT STDMETHODCALLTYPE AppendORedCriteria(IQERangeInfoNode* criteria) = 0;

protected:
    ~IQERangeInfoNode() = default;
};

#endif
