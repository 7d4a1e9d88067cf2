// CQEServerFunctionCategory: a named group of the server functions a driver reports, with its
// functions, copied from the driver's category record at creation.
#ifndef ZXQE_CATALOG_QESERVERFUNCTIONCATEGORY_H
#define ZXQE_CATALOG_QESERVERFUNCTIONCATEGORY_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/comptr.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqeserverfunctioncategory.h"
#include "iqeserverfunctions.h"
#include "nqlib/swcharstring.h"
#include "qebaseimpl.h"
#include "zxdb_shared/zxdb_records.h"

class CQEServerFunctionCategory
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CQEServerFunctionCategory, &CLSID_QEServerFunctionCategory>,
      public ISupportErrorInfoImpl<&IID_IQEServerFunctionCategory>,
      public QEBaseImpl<IQEServerFunctionCategory> {
public:
    BEGIN_COM_MAP(CQEServerFunctionCategory)
    COM_INTERFACE_ENTRY(IQEServerFunctionCategory)
    COM_INTERFACE_ENTRY2(IQEBase, IQEServerFunctionCategory)
    COM_INTERFACE_ENTRY2(IDispatch, IQEServerFunctionCategory)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // A new category of the session (held with a reference), with one reference for the
    // caller. A missing record: E_POINTER (raised); a function collection that cannot be made
    // fails the category.
    static HRESULT Create(CQEServerFunctionCategory** ppCategory, CQESession* session,
                          const DbServerFunctionCategory* record) noexcept;

    HRESULT STDMETHODCALLTYPE get_Name(BSTR* pName) override;
    HRESULT STDMETHODCALLTYPE get_ServerFunctions(IQEServerFunctions** ppFunctions) override;

protected:
    CQEServerFunctionCategory() noexcept = default;
    ~CQEServerFunctionCategory() override = default;

private:
    NQLib500::SWCharString name;
    CComPtr<IQEServerFunctions> serverFunctions;
};

#endif
