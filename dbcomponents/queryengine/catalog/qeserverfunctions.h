// CQEServerFunctions: the functions of one category, read-only, looked up by Name; overloads
// share a name. Its schema "QEServerFunctions" has a row per argument of each function.
#ifndef ZXQE_CATALOG_QESERVERFUNCTIONS_H
#define ZXQE_CATALOG_QESERVERFUNCTIONS_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqeserverfunctions.h"
#include "qecollectionhooks.h"
#include "qeobjectcollectionwithnamelookup.h"
#include "zxdb_shared/zxdb_records.h"

extern const QESchemaTable<IQEServerFunction> kQEServerFunctionsTable;

class CQEServerFunctions
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CQEServerFunctions, &CLSID_QEServerFunctions>,
      public ISupportErrorInfoImpl<&IID_IQEServerFunctions>,
      public QENamedCollectionHooks<
          QEObjectCollectionWithNameLookup<IQEServerFunctions, IQEServerFunction>,
          kQEServerFunctionsTable> {
public:
    BEGIN_COM_MAP(CQEServerFunctions)
    COM_INTERFACE_ENTRY(IQEServerFunctions)
    COM_INTERFACE_ENTRY2(IQEBase, IQEServerFunctions)
    COM_INTERFACE_ENTRY2(IDispatch, IQEServerFunctions)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // A new collection of the session (held with a reference), with one reference for the
    // caller.
    static HRESULT Create(CQEServerFunctions** ppFunctions, CQESession* session,
                          const DbServerFunctionCategory* category) noexcept;

protected:
    CQEServerFunctions() noexcept = default;
    ~CQEServerFunctions() override = default;
};

#endif
