// CQEForeignKeyInfoItems: the foreign keys a connection reports between two tables, read-only,
// holding a reference on each. Its schema "QEForeignKeyInfoItems" has a row per pair of key
// fields.
#ifndef ZXQE_CATALOG_QEFOREIGNKEYINFOITEMS_H
#define ZXQE_CATALOG_QEFOREIGNKEYINFOITEMS_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqeforeignkeyinfoitems.h"
#include "qecollectionhooks.h"
#include "qeobjectcollection.h"

extern const QESchemaTable<IQEForeignKeyInfo> kQEForeignKeyInfoItemsTable;

class CQEForeignKeyInfoItems
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CQEForeignKeyInfoItems, &CLSID_QEForeignKeyInfoItems>,
      public ISupportErrorInfoImpl<&IID_IQEForeignKeyInfoItems>,
      public QECollectionHooks<QEObjectCollection<IQEForeignKeyInfoItems, IQEForeignKeyInfo>,
                               kQEForeignKeyInfoItemsTable> {
public:
    BEGIN_COM_MAP(CQEForeignKeyInfoItems)
    COM_INTERFACE_ENTRY(IQEForeignKeyInfoItems)
    COM_INTERFACE_ENTRY2(IQEBase, IQEForeignKeyInfoItems)
    COM_INTERFACE_ENTRY2(IDispatch, IQEForeignKeyInfoItems)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // A new collection of the session (held with a reference), with one reference for the
    // caller.
    static HRESULT Create(CQEForeignKeyInfoItems** ppItems, CQESession* session) noexcept;

protected:
    CQEForeignKeyInfoItems() noexcept = default;
    ~CQEForeignKeyInfoItems() override = default;
};

#endif
