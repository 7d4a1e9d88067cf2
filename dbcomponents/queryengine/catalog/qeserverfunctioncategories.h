// CQEServerFunctionCategories: the categories of a database's server functions, read-only,
// looked up by Name. Its schema "QEServerFunctionCategories" has a row per category.
#ifndef ZXQE_CATALOG_QESERVERFUNCTIONCATEGORIES_H
#define ZXQE_CATALOG_QESERVERFUNCTIONCATEGORIES_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqeserverfunctioncategories.h"
#include "qecollectionhooks.h"
#include "qeobjectcollectionwithnamelookup.h"
#include "zxdb_shared/zxdb_records.h"

extern const QESchemaTable<IQEServerFunctionCategory> kQEServerFunctionCategoriesTable;

class CQEServerFunctionCategories
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CQEServerFunctionCategories, &CLSID_QEServerFunctionCategories>,
      public ISupportErrorInfoImpl<&IID_IQEServerFunctionCategories>,
      public QENamedCollectionHooks<
          QEObjectCollectionWithNameLookup<IQEServerFunctionCategories, IQEServerFunctionCategory>,
          kQEServerFunctionCategoriesTable> {
public:
    BEGIN_COM_MAP(CQEServerFunctionCategories)
    COM_INTERFACE_ENTRY(IQEServerFunctionCategories)
    COM_INTERFACE_ENTRY2(IQEBase, IQEServerFunctionCategories)
    COM_INTERFACE_ENTRY2(IDispatch, IQEServerFunctionCategories)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // A new collection of the session (held with a reference), with one reference for the
    // caller.
    static HRESULT Create(CQEServerFunctionCategories** ppCategories, CQESession* session,
                          const DbServerFunctionList* list) noexcept;

protected:
    CQEServerFunctionCategories() noexcept = default;
    ~CQEServerFunctionCategories() override = default;
};

#endif
