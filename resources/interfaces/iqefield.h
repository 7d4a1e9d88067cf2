// IQEField: a field the engine reads values of: a database column, an expression, a summary or
// a parameter. The interface of every kind of field.
#ifndef ZXQE_IQEFIELD_H
#define ZXQE_IQEFIELD_H

#include "iqebase.h"
#include "qeforward.h"
#include "qetypelibenums.h"

struct IQEField : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* pName) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Description(BSTR* pDescription) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsConstant(VARIANT_BOOL* pIsConstant) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DataType(QEValueTypeEnum* pDataType) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_FieldSize(LONG* pFieldSize) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_FieldKind(QEFieldKindEnum* pFieldKind) = 0;
    // The name qualified by the alias of the field's table, when it has one.
    virtual HRESULT STDMETHODCALLTYPE get_FullName(BSTR* pFullName) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Attributes(LONG* pAttributes) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Precision(LONG* pPrecision) = 0;
    // The metadata identifier given by the driver or by saved data.
    virtual HRESULT STDMETHODCALLTYPE get_Id(BSTR* pId) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    get_CanBeProcessedOnServer(VARIANT_BOOL* pCanBeProcessedOnServer) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    put_CanBeProcessedOnServer(VARIANT_BOOL canBeProcessedOnServer) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Description(BSTR description) = 0;
    // The driver's lineage word, passed through.
    virtual HRESULT STDMETHODCALLTYPE get_FieldLineage(ULONG* pFieldLineage) = 0;
    // Kept free for later use; they do nothing.
    virtual HRESULT STDMETHODCALLTYPE reserved3() = 0;
    virtual HRESULT STDMETHODCALLTYPE reserved2() = 0;
    virtual HRESULT STDMETHODCALLTYPE reserved1() = 0;

protected:
    ~IQEField() = default;
};

#endif
