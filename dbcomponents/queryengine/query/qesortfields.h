// CQESortFields: the sort fields of a query, in sort order, writable, holding a reference on
// each, the same field allowed twice. An entry is looked up by the Name of its field; its schema
// "QESortFields" shows the field's FullName and the direction.
#ifndef ZXQE_QUERY_QESORTFIELDS_H
#define ZXQE_QUERY_QESORTFIELDS_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqesortfields.h"
#include "qecollectionhooks.h"
#include "qeobjectcollectionwithnamelookup.h"

extern const QESchemaTable<IQESortField> kQESortFieldsTable;

class CQESortFields
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CQESortFields, &CLSID_QESortFields>,
      public ISupportErrorInfoImpl<&IID_IQESortFields>,
      public QENamedCollectionHooks<QEObjectCollectionWithNameLookup<IQESortFields, IQESortField>,
                                    kQESortFieldsTable> {
    using Base = QEObjectCollectionWithNameLookup<IQESortFields, IQESortField>;

public:
    BEGIN_COM_MAP(CQESortFields)
    COM_INTERFACE_ENTRY(IQESortFields)
    COM_INTERFACE_ENTRY2(IQEBase, IQESortFields)
    COM_INTERFACE_ENTRY2(IDispatch, IQESortFields)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    using Base::Add;

    // A new, empty collection of the session (held with a reference), with one reference for
    // the caller.
    static HRESULT CreateInstance(CQESortFields** ppSortFields, CQESession* session) noexcept;

    // Appends a new sort field of the collection's session on the field, ascending for any
    // non-zero sortAscending.
    HRESULT STDMETHODCALLTYPE Add(IQEField* pField, VARIANT_BOOL sortAscending) override;
    // The template's removal; failing that, an object index that is a field removes the first
    // entry that sorts by that field.
    HRESULT STDMETHODCALLTYPE Remove(VARIANT index) override;
    // The field and direction of the entry that Item finds.
    HRESULT STDMETHODCALLTYPE GetSortInfo(VARIANT index, IQEField** ppField,
                                          VARIANT_BOOL* sortAscending) override;

protected:
    CQESortFields() noexcept = default;
    ~CQESortFields() override = default;
};

#endif
