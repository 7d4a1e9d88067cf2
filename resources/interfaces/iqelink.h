// IQELink: a link of a query from one field to another, with its operator and join type.
#ifndef ZXQE_IQELINK_H
#define ZXQE_IQELINK_H

#include "iqebase.h"
#include "qetypelibenums.h"

// A read-write description of one field pair: a client sets the two fields, then how they are
// compared and joined. Each side holds a single field, so linking two tables on two columns takes
// two links, gathered in an IQELinks list.
struct IQELink : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get_FromField(IQEField** ppField) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_FromField(IQEField* field) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ToField(IQEField** ppField) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ToField(IQEField* field) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_LinkOperator(QELinkOperatorEnum* pOperator) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_LinkOperator(QELinkOperatorEnum linkOperator) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_JoinType(QEJoinTypeEnum* pJoinType) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_JoinType(QEJoinTypeEnum joinType) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_EnforceJoin(QETableJoinEnforcedEnum* pEnforceJoin) = 0;
    // Held apart from the join type, so changing one through its setter does not pass a new value
    // for the other.
    virtual HRESULT STDMETHODCALLTYPE put_EnforceJoin(QETableJoinEnforcedEnum enforceJoin) = 0;

protected:
    ~IQELink() = default;
};

#endif
