// IQETable: a table of a connection (a base table, view, synonym, stored procedure, alias or a
// rowset presented as a table) with its fields, parameters and indexes.
#ifndef ZXQE_IQETABLE_H
#define ZXQE_IQETABLE_H

#include "iqebase.h"
#include "qeforward.h"
#include "qetypelibenums.h"

// Joins four jobs in one interface: describing the table, handing out its collections, opening its
// rows as a rowset, and comparing it again with its source through the Resync methods. Callers
// reach each method by its vtable slot, so reordering, removing or inserting one breaks clients
// already compiled against this header, even when the names stay the same.
struct IQETable : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get_Connection(IQEConnection** ppConnection) = 0;
    // By COM convention the caller owns a BSTR returned here or by the other get methods and frees
    // it with SysFreeString.
    virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* pName) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_QualifiedName(BSTR* pQualifiedName) = 0;
    // The bound for get_NthQualifier, whose positions start at zero: with a count of 2, the
    // positions are 0 and 1.
    virtual HRESULT STDMETHODCALLTYPE get_NQualifiers(LONG* pCount) = 0;
    // The qualifier at a zero-based position.
    virtual HRESULT STDMETHODCALLTYPE get_NthQualifier(LONG index, BSTR* pQualifier) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Description(BSTR* pDescription) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Alias(BSTR* pAlias) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Alias(BSTR alias) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Type(QETableTypeEnum* pType) = 0;
    // Each collection is fetched from the driver on first use.
    virtual HRESULT STDMETHODCALLTYPE get_Fields(IQEFields** ppFields) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Parameters(IQEParameters** ppParameters) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Indexes(IQEIndexes** ppIndexes) = 0;
    // Reports in four separate out values, so a caller can tell a change to the table itself from
    // one to its fields, parameters or indexes.
    virtual HRESULT STDMETHODCALLTYPE Resync(IQEParameterValues* parameterValues,
                                             QEChangeTypeEnum* pTableChanges,
                                             QEChangeTypeEnum* pFieldChanges,
                                             QEChangeTypeEnum* pParameterChanges,
                                             QEChangeTypeEnum* pIndexChanges) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsFlat(VARIANT_BOOL* pIsFlat) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsLinkable(VARIANT_BOOL* pIsLinkable) = 0;
    // The parameter values arrive in a VARIANT here, whereas Resync takes a typed
    // IQEParameterValues pointer.
    virtual HRESULT STDMETHODCALLTYPE get_Rowset(VARIANT parameterValueInfo,
                                                 IQERowset** ppRowset) = 0;
    virtual HRESULT STDMETHODCALLTYPE MakeCopy(IQETable** ppTable) = 0;
    // Takes no id for the field; MakeFieldWithId has the same arguments with an id in front.
    virtual HRESULT STDMETHODCALLTYPE MakeField(BSTR name, BSTR description,
                                                QEValueTypeEnum dataType, QEFieldKindEnum fieldKind,
                                                LONG size, LONG attributes, IQEField** ppField) = 0;
    // The three flags are VARIANT_BOOL, where true is VARIANT_TRUE (-1) and not 1. The default is
    // a VARIANT, so one signature serves every value type.
    virtual HRESULT STDMETHODCALLTYPE MakeParameter(
        BSTR name, BSTR description, QEParameterDirectionEnum direction, QEValueTypeEnum dataType,
        LONG size, LONG attributes, VARIANT_BOOL nullable, VARIANT_BOOL multipleVals,
        VARIANT_BOOL ranges, VARIANT defValue, IQEParameter** ppParameter) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_RowsetCommandText(BSTR* pCommandText) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_RowsetCommandText(BSTR commandText) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ExternalIndexes(BSTR* pExternalIndexes) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ExternalIndexes(BSTR externalIndexes) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_MaintainPre9Behaviour(VARIANT_BOOL* pMaintain) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_MaintainPre9Behaviour(VARIANT_BOOL maintain) = 0;
    // A narrower Resync: it takes no parameter values and has no out value for fields or indexes.
    virtual HRESULT STDMETHODCALLTYPE ResyncParameters(QEChangeTypeEnum* pTableChanges,
                                                       QEChangeTypeEnum* pParameterChanges) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_OverriddenQualifiedTableName(BSTR* pName) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_OverriddenQualifiedTableName(BSTR name) = 0;
    virtual HRESULT STDMETHODCALLTYPE MakeFieldWithId(BSTR id, BSTR name, BSTR description,
                                                      QEValueTypeEnum dataType,
                                                      QEFieldKindEnum fieldKind, LONG size,
                                                      LONG attributes, IQEField** ppField) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_TableId(BSTR* pTableId) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_FileName(BSTR* pFileName) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_FileName(BSTR fileName) = 0;
    // A byte array (VT_ARRAY|VT_UI1).
    virtual HRESULT STDMETHODCALLTYPE get_BinaryData(VARIANT* pData) = 0;
    // The VARIANT is passed by value as an input, so by COM convention the caller still owns its
    // array and clears it after the call.
    virtual HRESULT STDMETHODCALLTYPE put_BinaryData(VARIANT data) = 0;
    // The field collection as it is now, without fetching.
    virtual HRESULT STDMETHODCALLTYPE get_CurrentFields(IQEFields** ppFields) = 0;
    // Resync with one more argument, the options; the four change values keep the same order, so a
    // caller can move between the two without rearranging them.
    virtual HRESULT STDMETHODCALLTYPE ResyncEx(IQEParameterValues* parameterValues,
                                               QEChangeTypeEnum* pTableChanges,
                                               QEChangeTypeEnum* pFieldChanges,
                                               QEChangeTypeEnum* pParameterChanges,
                                               QEChangeTypeEnum* pIndexChanges,
                                               QEResyncOptionEnum resyncOptions) = 0;
    // get_Rowset with the client binding information placed ahead of the parameter values. Both
    // are VARIANTs, so the compiler does not notice if they are swapped.
    virtual HRESULT STDMETHODCALLTYPE get_RowsetWithBindingInfo(VARIANT vClientInfo,
                                                                VARIANT parameterValueInfo,
                                                                IQERowset** ppRowset) = 0;
    virtual HRESULT STDMETHODCALLTYPE ChangeConnection(IQEConnection* pConnection) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ChildTables(IQETables** ppTables) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Properties(IQEProperties** ppProperties) = 0;
    // Here the caller supplies the field collection, and one out value reports the change to the
    // fields, where Resync has four.
    virtual HRESULT STDMETHODCALLTYPE UpdateFields(IQEFields* pNewFields,
                                                   QEChangeTypeEnum* pFieldChanges) = 0;
    // Repeats get_RowsetWithBindingInfo with a flag before the out pointer. An extra argument
    // needs a method of its own like this one, because changing the signature of an existing slot
    // would break its compiled callers.
    virtual HRESULT STDMETHODCALLTYPE get_RowsetWithBindingInfoEx(VARIANT vClientInfo,
                                                                  VARIANT parameterValueInfo,
                                                                  VARIANT_BOOL isFromQueryOrZolvane,
                                                                  IQERowset** ppRowset) = 0;

protected:
    // Not public, so the object's life is governed by AddRef and Release and not by delete on an
    // IQETable pointer.
    ~IQETable() = default;
};

#endif
