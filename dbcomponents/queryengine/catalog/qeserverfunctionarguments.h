// CQEServerFunctionArguments: the arguments of a server function, read-only, looked up by Name;
// no schema.
#ifndef ZXQE_CATALOG_QESERVERFUNCTIONARGUMENTS_H
#define ZXQE_CATALOG_QESERVERFUNCTIONARGUMENTS_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqeserverfunctionarguments.h"
#include "qecollectionhooks.h"
#include "qeobjectcollectionwithnamelookup.h"
#include "zxdb_shared/zxdb_records.h"

extern const QESchemaTable<IQEServerFunctionArgument> kQEServerFunctionArgumentsTable;

class CQEServerFunctionArguments
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CQEServerFunctionArguments, &CLSID_QEServerFunctionArguments>,
      public ISupportErrorInfoImpl<&IID_IQEServerFunctionArguments>,
      public QENamedCollectionHooks<
          QEObjectCollectionWithNameLookup<IQEServerFunctionArguments, IQEServerFunctionArgument>,
          kQEServerFunctionArgumentsTable> {
public:
    BEGIN_COM_MAP(CQEServerFunctionArguments)
    COM_INTERFACE_ENTRY(IQEServerFunctionArguments)
    COM_INTERFACE_ENTRY2(IQEBase, IQEServerFunctionArguments)
    COM_INTERFACE_ENTRY2(IDispatch, IQEServerFunctionArguments)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // A new collection of the session (held with a reference), with one reference for the
    // caller.
    static HRESULT Create(CQEServerFunctionArguments** ppArguments, CQESession* session,
                          const DbServerFunction* function) noexcept;

protected:
    CQEServerFunctionArguments() noexcept = default;
    ~CQEServerFunctionArguments() override = default;
};

#endif
