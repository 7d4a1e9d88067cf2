// CQEServerFunctionArgument: one argument of a server function as the driver describes it, its
// name and value type copied at creation.
#ifndef ZXQE_CATALOG_QESERVERFUNCTIONARGUMENT_H
#define ZXQE_CATALOG_QESERVERFUNCTIONARGUMENT_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqeserverfunctionargument.h"
#include "nqlib/swcharstring.h"
#include "qebaseimpl.h"
#include "zxdb_shared/zxdb_records.h"

class CQEServerFunctionArgument
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CQEServerFunctionArgument, &CLSID_QEServerFunctionArgument>,
      public ISupportErrorInfoImpl<&IID_IQEServerFunctionArgument>,
      public QEBaseImpl<IQEServerFunctionArgument> {
public:
    BEGIN_COM_MAP(CQEServerFunctionArgument)
    COM_INTERFACE_ENTRY(IQEServerFunctionArgument)
    COM_INTERFACE_ENTRY2(IQEBase, IQEServerFunctionArgument)
    COM_INTERFACE_ENTRY2(IDispatch, IQEServerFunctionArgument)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // A new argument of the session (held with a reference), with one reference for the
    // caller. A missing record: E_POINTER (raised).
    static HRESULT Create(CQEServerFunctionArgument** ppArgument, CQESession* session,
                          const DbServerFunctionArgument* record) noexcept;

    HRESULT STDMETHODCALLTYPE get_Name(BSTR* pName) override;
    HRESULT STDMETHODCALLTYPE get_DataType(QEValueTypeEnum* pDataType) override;

protected:
    CQEServerFunctionArgument() noexcept = default;
    ~CQEServerFunctionArgument() override = default;

private:
    NQLib500::SWCharString name;
    QEValueTypeEnum dataType = QEUnknownValue;
};

#endif
