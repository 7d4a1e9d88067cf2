// IQERowset: the rows of a query, a command, a saved rowset or an engine collection, read
// forward (and, where the rowset allows it, backward) one record at a time through its columns.
#ifndef ZXQE_IQEROWSET_H
#define ZXQE_IQEROWSET_H

#include "iqebase.h"
#include "qeforward.h"
#include "qetypelibenums.h"

struct IQERowset : IQEBase {
    // Navigation.
    virtual HRESULT STDMETHODCALLTYPE MoveFirst() = 0;
    virtual HRESULT STDMETHODCALLTYPE MoveNext() = 0;
    virtual HRESULT STDMETHODCALLTYPE MovePrevious() = 0;
    virtual HRESULT STDMETHODCALLTYPE MoveLast() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Bookmark(VARIANT* pBookmark) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Bookmark(VARIANT bookmark) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_BOF(VARIANT_BOOL* pBOF) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_EOF(VARIANT_BOOL* pEOF) = 0;

    // State, columns and name.
    virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
    // Completes an asynchronous open that is still running.
    virtual HRESULT STDMETHODCALLTYPE get_State(QERowsetStateEnum* pState) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Columns(IQERowsetColumns** ppColumns) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* pName) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Name(BSTR name) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    get_ParameterOutputValues(IQEParameterValues** ppParameterValues) = 0;

    // The rowset hierarchy.
    virtual HRESULT STDMETHODCALLTYPE get_ParentRowset(IQERowset** ppParentRowset) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ChildRowsets(IQERowsets** ppChildRowsets) = 0;

    virtual HRESULT STDMETHODCALLTYPE get_RowCount(LONG* pRowCount) = 0;

    // Saving: XML to a string or a file, or the rowset data in a save format to a file, an
    // IStream or memory.
    virtual HRESULT STDMETHODCALLTYPE get_Xml(QERowsetXmlOptionEnum xmlOptions, LONG nRows,
                                              BSTR* pXml) = 0;
    virtual HRESULT STDMETHODCALLTYPE WriteXml(BSTR xmlFileName, VARIANT_BOOL overwriteExistingFile,
                                               QERowsetXmlOptionEnum xmlOptions, LONG nRows) = 0;
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
    virtual HRESULT STDMETHODCALLTYPE Encapsulate(VARIANT destination, QESaveFormatEnum saveFormat,
                                                  LONG nRowsToEncapsulate,
                                                  QEEncapsulateRowsetOptionEnum encapOptions,
                                                  VARIANT* pEncapData) = 0;

    // The rowset as a table of its connection.
    virtual HRESULT STDMETHODCALLTYPE BuildTableForRowset(IQETable** ppTable) = 0;
    // The client buffers (an array of IQEClientBindingInfo) the values are delivered into.
    virtual HRESULT STDMETHODCALLTYPE SetupClientBindingInfo(VARIANT clientBindingInfoArray) = 0;

protected:
    ~IQERowset() = default;
};

#endif
