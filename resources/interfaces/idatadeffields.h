// The data-definition objects that the query trimmer reads and writes: a report's required
// fields (database fields of one table, multi-table fields of several), its table joins with
// their join links, and the string list and table map it keeps while it trims. Collections are
// zero-based; an Item past the end gives DISP_E_BADINDEX. Join types, enforcement values and
// link operators are the engine's numbers (QEJoinTypeEnum, QETableJoinEnforcedEnum,
// QELinkOperatorEnum).
#ifndef ZXQE_IDATADEFFIELDS_H
#define ZXQE_IDATADEFFIELDS_H

#include "qeguids.h"
#include "win/oaidl.h"

// Find's search options: the name against "table.name" of each field, or against its name;
// without regard to case either way.
inline constexpr LONG kDataDefFindQualifiedName = 2;
inline constexpr LONG kDataDefFindName = 4;

struct IDataDefFields : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* pCount) = 0;
    // The field (a database field or a multi-table field).
    virtual HRESULT STDMETHODCALLTYPE Item(LONG index, IUnknown** ppField) = 0;
    virtual HRESULT STDMETHODCALLTYPE Add(IUnknown* pField) = 0;
    // The index of the first field that matches from start on; -1 when none does.
    virtual HRESULT STDMETHODCALLTYPE Find(BSTR name, LONG option, LONG start, LONG* pIndex) = 0;

protected:
    ~IDataDefFields() = default;
};

struct IDataDefTableList : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* pCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE Item(LONG index, BSTR* pTableName) = 0;

protected:
    ~IDataDefTableList() = default;
};

struct IDataDefDatabaseField : IDispatch {
    // flags: 0 the plain name.
    virtual HRESULT STDMETHODCALLTYPE GetName(LONG flags, BSTR* pName) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ValueType(LONG* pType) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Size(LONG* pSize) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_TableName(BSTR* pTableName) = 0;

protected:
    ~IDataDefDatabaseField() = default;
};

struct IDataDefMultiTableField : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE GetName(LONG flags, BSTR* pName) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ValueType(LONG* pType) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Size(LONG* pSize) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Tables(IDataDefTableList** ppTables) = 0;

protected:
    ~IDataDefMultiTableField() = default;
};

struct IDataDefJoinLink : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_FromField(IUnknown** ppField) = 0;
    virtual HRESULT STDMETHODCALLTYPE putref_FromField(IUnknown* pField) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ToField(IUnknown** ppField) = 0;
    virtual HRESULT STDMETHODCALLTYPE putref_ToField(IUnknown* pField) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_LinkOperator(LONG* pOperator) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_LinkOperator(LONG linkOperator) = 0;

protected:
    ~IDataDefJoinLink() = default;
};

struct IDataDefJoinLinks : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* pCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE Item(LONG index, IDataDefJoinLink** ppLink) = 0;
    virtual HRESULT STDMETHODCALLTYPE Add(IDataDefJoinLink* pLink) = 0;

protected:
    ~IDataDefJoinLinks() = default;
};

struct IDataDefTableJoin : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_FromTableName(BSTR* pName) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_FromTableName(BSTR name) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ToTableName(BSTR* pName) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ToTableName(BSTR name) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_JoinLinks(IDataDefJoinLinks** ppLinks) = 0;
    virtual HRESULT STDMETHODCALLTYPE putref_JoinLinks(IDataDefJoinLinks* pLinks) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_JoinType(LONG* pType) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_JoinType(LONG type) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_JoinEnforcement(LONG* pEnforcement) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_JoinEnforcement(LONG enforcement) = 0;

protected:
    ~IDataDefTableJoin() = default;
};

struct IDataDefTableJoins : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* pCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE Item(LONG index, IDataDefTableJoin** ppJoin) = 0;
    virtual HRESULT STDMETHODCALLTYPE Add(IDataDefTableJoin* pJoin) = 0;
    virtual HRESULT STDMETHODCALLTYPE Clear() = 0;

protected:
    ~IDataDefTableJoins() = default;
};

struct IDataDefStringList : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* pCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE Item(LONG index, BSTR* pText) = 0;
    virtual HRESULT STDMETHODCALLTYPE Add(BSTR text) = 0;
    // -1 when absent; exact comparison.
    virtual HRESULT STDMETHODCALLTYPE Find(BSTR text, LONG* pIndex) = 0;

protected:
    ~IDataDefStringList() = default;
};

// Objects by name, without regard to case; a name already present keeps its first object.
struct IDataDefTableMap : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE SetCapacity(LONG capacity) = 0;
    virtual HRESULT STDMETHODCALLTYPE Add(BSTR name, IUnknown* pObject) = 0;
    // DISP_E_BADINDEX when the name is absent.
    virtual HRESULT STDMETHODCALLTYPE Lookup(BSTR name, IUnknown** ppObject) = 0;

protected:
    ~IDataDefTableMap() = default;
};

// The record filters of a report; the trimmer only keeps it.
struct IDataDefFilter : IDispatch {
protected:
    ~IDataDefFilter() = default;
};

#endif
