// A rowset of tests and benchmarks that stands in for the engine's rowset over a driver rowset:
// it has no records of its own, and the value a column fetches is what its fetch function gives
// (a record pool fetches them through the columns on the driver's worker).
#ifndef ZX_TESTS_FETCHINGROWSET_H
#define ZX_TESTS_FETCHINGROWSET_H

#include "qerowsetbase.h"
#include "qerowsetcolumn.h"

#include "atl/comobject.h"
#include "atl/comobjectrootex.h"

#include <functional>

namespace zxtest {

class FetchingRowset : public CComObjectRootEx<CComMultiThreadModel>, public CQERowsetBase {
public:
    BEGIN_COM_MAP(FetchingRowset)
    COM_INTERFACE_ENTRY(IQERowset)
    COM_INTERFACE_ENTRY2(IQEBase, IQERowset)
    COM_INTERFACE_ENTRY2(IDispatch, IQERowset)
    COM_INTERFACE_ENTRY(IQERowsetHierarchy)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    using Fetch = std::function<HRESULT(CQERowsetColumn& column, VARIANT* value)>;

    HRESULT fetchColumnValue(CQERowsetColumn* column, VARIANT* value) override {
        return column && fetch ? fetch(*column, value) : E_UNEXPECTED;
    }
    HRESULT closeRowset() override { return S_OK; }
    bool canMoveBackward() override { return false; }
    bool supportsBookmarks() override { return false; }
    HRESULT readFirstRecord() override { return E_NOTIMPL; }
    HRESULT readNextRecord(bool) override { return E_NOTIMPL; }
    HRESULT readLastRecord() override { return E_NOTIMPL; }
    HRESULT fireWillMove(QEMoveTypeEnum) override { return S_OK; }
    HRESULT fireMoveComplete(QEMoveTypeEnum, bool) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Cancel() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_State(QERowsetStateEnum* pState) override {
        *pState = QERowsetOpen;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Columns(IQERowsetColumns**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Name(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Name(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BuildTableForRowset(IQETable**) override { return E_NOTIMPL; }

    Fetch fetch;
};

} // namespace zxtest

#endif
