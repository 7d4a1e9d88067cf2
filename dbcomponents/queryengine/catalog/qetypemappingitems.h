// CQETypeMappingItems: the entries of a server function's type mapping, read-only, looked up by
// NativeTypeName; no schema.
#ifndef ZXQE_CATALOG_QETYPEMAPPINGITEMS_H
#define ZXQE_CATALOG_QETYPEMAPPINGITEMS_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqetypemappingitems.h"
#include "qecollectionhooks.h"
#include "qeobjectcollectionwithnamelookup.h"
#include "zxdb_shared/zxdb_records.h"

extern const QESchemaTable<IQETypeMappingItem> kQETypeMappingItemsTable;

class CQETypeMappingItems
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CQETypeMappingItems, &CLSID_QETypeMappingItems>,
      public ISupportErrorInfoImpl<&IID_IQETypeMappingItems>,
      public QENamedCollectionHooks<
          QEObjectCollectionWithNameLookup<IQETypeMappingItems, IQETypeMappingItem>,
          kQETypeMappingItemsTable> {
public:
    BEGIN_COM_MAP(CQETypeMappingItems)
    COM_INTERFACE_ENTRY(IQETypeMappingItems)
    COM_INTERFACE_ENTRY2(IQEBase, IQETypeMappingItems)
    COM_INTERFACE_ENTRY2(IDispatch, IQETypeMappingItems)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // A new collection of the session (held with a reference), with one reference for the
    // caller.
    static HRESULT Create(CQETypeMappingItems** ppItems, CQESession* session,
                          const DbTypeMappingList* mapping) noexcept;

protected:
    CQETypeMappingItems() noexcept = default;
    ~CQETypeMappingItems() override = default;
};

#endif
