// The report model's data-definition tables and fields: a plain table, a procedure (a stored
// procedure, with parameter fields) and a command table (a procedure made from command text),
// their fields and parameter fields, the discrete values of a parameter field and its default
// values. Each object is created by its class id; a collection's Item is zero-based and gives
// DISP_E_BADINDEX past its end.
#ifndef ZXQE_IKZXTABLE_H
#define ZXQE_IKZXTABLE_H

#include "idatadefpropertybag.h"
#include "ikzxconnectioninfo.h"
#include "qeguids.h"
#include "win/oaidl.h"

// A value with its description: a default, a minimum or a maximum of a parameter field.
struct IKZXDiscreteValue : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Value(VARIANT* pValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Value(VARIANT value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Description(BSTR* pDescription) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Description(BSTR description) = 0;

protected:
    ~IKZXDiscreteValue() = default;
};

struct IKZXDefaultValues : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* pCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Item(LONG index, IKZXDiscreteValue** ppValue) = 0;
    // Places the value at the index (-1: at the end).
    virtual HRESULT STDMETHODCALLTYPE Add(LONG index, IKZXDiscreteValue* pValue) = 0;

protected:
    ~IKZXDefaultValues() = default;
};

struct IKZXField : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* pName) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Name(BSTR name) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Description(BSTR* pDescription) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Description(BSTR description) = 0;
    // The data-definition value type (see CQEUtil::valueTypeToDataDefType).
    virtual HRESULT STDMETHODCALLTYPE get_ValueType(LONG* pType) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ValueType(LONG type) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Length(LONG* pLength) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Length(LONG length) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Attributes(IDataDefPropertyBag** ppAttributes) = 0;

protected:
    ~IKZXField() = default;
};

// The database-field side of a field of a table.
struct IKZXDatabaseField : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_TableAlias(BSTR* pAlias) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_TableAlias(BSTR alias) = 0;

protected:
    ~IKZXDatabaseField() = default;
};

// A parameter of a procedure as a field with its prompting settings. ValueKind: 0 ranges only,
// 1 discrete values only, 2 both.
struct IKZXParameterField : IKZXField {
    virtual HRESULT STDMETHODCALLTYPE put_IsPromptable(VARIANT_BOOL promptable) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsNullable(VARIANT_BOOL nullable) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AllowsMultipleValues(VARIANT_BOOL multiple) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ValueKind(LONG kind) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DefaultValues(IKZXDefaultValues** ppValues) = 0;
    virtual HRESULT STDMETHODCALLTYPE putref_MinimumValue(IKZXDiscreteValue* pValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE putref_MaximumValue(IKZXDiscreteValue* pValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_EditMask(BSTR mask) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AllowCustomCurrentValues(VARIANT_BOOL allow) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_DefaultValueSortOrder(LONG order) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_DefaultValueSortMethod(LONG method) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_DefaultValueDisplayType(LONG displayType) = 0;

protected:
    ~IKZXParameterField() = default;
};

struct IKZXFields : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* pCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Item(LONG index, IKZXField** ppField) = 0;
    virtual HRESULT STDMETHODCALLTYPE Add(IKZXField* pField) = 0;

protected:
    ~IKZXFields() = default;
};

struct IKZXParameterFields : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* pCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Item(LONG index, IKZXParameterField** ppField) = 0;
    virtual HRESULT STDMETHODCALLTYPE Add(IKZXParameterField* pField) = 0;

protected:
    ~IKZXParameterFields() = default;
};

struct IKZXTable : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* pName) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Name(BSTR name) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Description(BSTR* pDescription) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Description(BSTR description) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Alias(BSTR* pAlias) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Alias(BSTR alias) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_QualifiedName(BSTR* pName) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_QualifiedName(BSTR name) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Attributes(IDataDefPropertyBag** ppAttributes) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ConnectionInfo(IKZXConnectionInfo** ppInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE putref_ConnectionInfo(IKZXConnectionInfo* pInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Fields(IKZXFields** ppFields) = 0;

protected:
    ~IKZXTable() = default;
};

struct IKZXProcedure : IKZXTable {
    virtual HRESULT STDMETHODCALLTYPE get_ParameterFields(IKZXParameterFields** ppFields) = 0;

protected:
    ~IKZXProcedure() = default;
};

struct IKZXCommandTable : IKZXProcedure {
    virtual HRESULT STDMETHODCALLTYPE get_CommandText(BSTR* pText) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_CommandText(BSTR text) = 0;

protected:
    ~IKZXCommandTable() = default;
};

#endif
