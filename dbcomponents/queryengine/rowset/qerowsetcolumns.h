// CQERowsetColumns: the columns of a rowset, read-only, over the name-lookup collection
// template. It holds the columns without references: they belong to their rowset's connected
// tree. A collection that a rowset hands out for each request may hold a reference on its
// rowset instead, which keeps that tree, and so the columns, alive while the collection lives.
//
// Item finds a column by position, by the FullName of its field (the template's name), by the
// column itself, by its field object or by the field's plain Name, names without regard to
// case.
#ifndef ZXQE_ROWSET_QEROWSETCOLUMNS_H
#define ZXQE_ROWSET_QEROWSETCOLUMNS_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqerowsetcolumns.h"
#include "qecollectionhooks.h"
#include "qeobjectcollectionwithnamelookup.h"

#include <map>
#include <span>

class CQERowsetColumn;

// A column's name is the FullName of its field; the schema "QERowsetColumns" has a row per
// column with the field's FullName and the column's Value.
extern const QESchemaTable<IQERowsetColumn> kQERowsetColumnsTable;

class CQERowsetColumns : public CComObjectRootEx<CComMultiThreadModel>,
                         public CComCoClass<CQERowsetColumns, &CLSID_QERowsetColumns>,
                         public ISupportErrorInfoImpl<&IID_IQERowsetColumns>,
                         public QENamedCollectionHooks<
                             QEObjectCollectionWithNameLookup<IQERowsetColumns, IQERowsetColumn>,
                             kQERowsetColumnsTable> {
    using Base = QEObjectCollectionWithNameLookup<IQERowsetColumns, IQERowsetColumn>;

public:
    BEGIN_COM_MAP(CQERowsetColumns)
    COM_INTERFACE_ENTRY(IQERowsetColumns)
    COM_INTERFACE_ENTRY2(IQEBase, IQERowsetColumns)
    COM_INTERFACE_ENTRY2(IDispatch, IQERowsetColumns)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    using Base::get_Item;

    // A new read-only collection of the columns, in order, holding the session, with one
    // reference for the caller. With an owner, the collection holds a reference on it (the
    // columns' rowset) until it goes.
    static HRESULT CreateInstance(CQERowsetColumns** ppColumns, CQESession* session,
                                  std::span<CQERowsetColumn* const> columns,
                                  IUnknown* owner = nullptr) noexcept;

    HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, IQERowsetColumn** ppColumn) override;

protected:
    CQERowsetColumns() noexcept = default;
    ~CQERowsetColumns() override;

private:
    HRESULT init(CQESession* session, std::span<CQERowsetColumn* const> columns,
                 IUnknown* owner) noexcept;

    // The trimmed, lower-cased Name of each column's field, and the field itself.
    std::map<NQLib500::SWCharString, IQERowsetColumn*> fieldNameMap;
    std::map<IQEField*, IQERowsetColumn*> fieldMap;
    // One reference, or null.
    IUnknown* keptOwner = nullptr;
};

#endif
