// CSimpleQETables: a plain list of tables (an expression field's tables, a table's child
// tables, the tables a query uses), looked up by QualifiedName, with the flags its creator
// gives; nothing is fetched, so Refresh answers E_NOTIMPL. Its schema is "QETables".
#ifndef ZXQE_CATALOG_SIMPLEQETABLES_H
#define ZXQE_CATALOG_SIMPLEQETABLES_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqetables.h"
#include "qecollectionhooks.h"
#include "qeobjectcollectionwithnamelookup.h"
#include "qetablesschema.h"

class CSimpleQETables
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CSimpleQETables, &CLSID_QETables>,
      public ISupportErrorInfoImpl<&IID_IQETables>,
      public QENamedCollectionHooks<QEObjectCollectionWithNameLookup<IQETables, IQETable>,
                                    kQETablesTable> {
public:
    BEGIN_COM_MAP(CSimpleQETables)
    COM_INTERFACE_ENTRY(IQETables)
    COM_INTERFACE_ENTRY2(IQEBase, IQETables)
    COM_INTERFACE_ENTRY2(IDispatch, IQETables)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // A new, empty list of the session (held with a reference), with one reference for the
    // caller.
    static HRESULT Create(CSimpleQETables** ppTables, CQESession* session, bool readOnly,
                          bool allowDuplicates) noexcept;

    HRESULT STDMETHODCALLTYPE Refresh() override;

protected:
    CSimpleQETables() noexcept = default;
    ~CSimpleQETables() override = default;
};

#endif
