// CQEFields: the engine's one collection of fields (a table's fields, an index's, a query's
// field lists ...), over the name-lookup collection template. Any IQEField can be an item; an
// item's lookup name is the field's Name.
#ifndef ZXQE_CATALOG_QEFIELDS_H
#define ZXQE_CATALOG_QEFIELDS_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqefields.h"
#include "qecollectionhooks.h"
#include "qeobjectcollectionwithnamelookup.h"

// The field's Name; the schema "QEFields", one row per field.
extern const QESchemaTable<IQEField> kQEFieldsTable;

class CQEFields
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CQEFields, &CLSID_QEFields>,
      public ISupportErrorInfoImpl<&IID_IQEFields>,
      public QENamedCollectionHooks<QEObjectCollectionWithNameLookup<IQEFields, IQEField>,
                                    kQEFieldsTable> {
    using Base = QEObjectCollectionWithNameLookup<IQEFields, IQEField>;

public:
    BEGIN_COM_MAP(CQEFields)
    COM_INTERFACE_ENTRY(IQEFields)
    COM_INTERFACE_ENTRY2(IQEBase, IQEFields)
    COM_INTERFACE_ENTRY2(IDispatch, IQEFields)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    using Base::Add;
    using Base::get_Item;

    // A new, empty collection of the session (held with a reference), with one reference for
    // the caller.
    static HRESULT Create(CQEFields** ppFields, CQESession* session, bool readOnly,
                          bool allowDuplicates) noexcept;

protected:
    CQEFields() noexcept = default;
    ~CQEFields() override = default;
};

#endif
