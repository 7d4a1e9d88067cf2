// CQEIndexes: the indexes of a table, read-only, looked up by the index's Name. Its schema
// "QEIndexes" has a row per key column of each index.
#ifndef ZXQE_CATALOG_QEINDEXES_H
#define ZXQE_CATALOG_QEINDEXES_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqeindexes.h"
#include "qecollectionhooks.h"
#include "qeobjectcollectionwithnamelookup.h"

extern const QESchemaTable<IQEIndex> kQEIndexesTable;

class CQEIndexes
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CQEIndexes, &CLSID_QEIndexes>,
      public ISupportErrorInfoImpl<&IID_IQEIndexes>,
      public QENamedCollectionHooks<QEObjectCollectionWithNameLookup<IQEIndexes, IQEIndex>,
                                    kQEIndexesTable> {
public:
    BEGIN_COM_MAP(CQEIndexes)
    COM_INTERFACE_ENTRY(IQEIndexes)
    COM_INTERFACE_ENTRY2(IQEBase, IQEIndexes)
    COM_INTERFACE_ENTRY2(IDispatch, IQEIndexes)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // A new collection of the session (held with a reference), with one reference for the
    // caller.
    static HRESULT Create(CQEIndexes** ppIndexes, CQESession* session) noexcept;

protected:
    CQEIndexes() noexcept = default;
    ~CQEIndexes() override = default;
};

#endif
