// IQEForeignKeyInfo: a foreign key between two tables of one connection, as the driver reports
// it.
#ifndef ZXQE_IQEFOREIGNKEYINFO_H
#define ZXQE_IQEFOREIGNKEYINFO_H

#include "iqebase.h"
#include "qeforward.h"
#include "qetypelibenums.h"

// Every accessor is a getter, so a key is read but not changed through this interface. Results
// come back through the out pointer, and the HRESULT tells whether the call worked.
struct IQEForeignKeyInfo : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get_PrimaryKeyName(BSTR* pName) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ForeignKeyName(BSTR* pName) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_PrimaryKeyTable(IQETable** ppTable) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ForeignKeyTable(IQETable** ppTable) = 0;
    // A list and not a single field, so a key can span several columns. The other side of the key
    // has its own list.
    virtual HRESULT STDMETHODCALLTYPE get_PrimaryKeyFields(IQEFields** ppFields) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ForeignKeyFields(IQEFields** ppFields) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_JoinType(QEJoinTypeEnum* pJoinType) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_LinkOperator(QELinkOperatorEnum* pLinkOperator) = 0;

protected:
    ~IQEForeignKeyInfo() = default;
};

#endif
