// CQETables: the tables of a connection, read-only, looked up by QualifiedName. It is a
// connected child of its connection and fetches the tables through it on demand: Count,
// _NewEnum and Item by position or by object want every table, Item by name wants that one.
// Refresh forgets what was fetched. A table that leaves the collection is released from the
// connection's tree. Its schema is "QETables".
//
// The fetching belongs to the connection's table catalog; until it is there a fetch answers
// E_NOTIMPL, so only Item by the name of a table already in the collection succeeds.
#ifndef ZXQE_CATALOG_QETABLES_H
#define ZXQE_CATALOG_QETABLES_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqetables.h"
#include "qecollectionhooks.h"
#include "qeconnectedobject.h"
#include "qeobjectcollectionwithnamelookup.h"
#include "qetablesschema.h"

class CQEConnection;

class CQETables
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CQETables, &CLSID_QETables>,
      public ISupportErrorInfoImpl<&IID_IQETables>,
      public QENamedCollectionHooks<QEObjectCollectionWithNameLookup<IQETables, IQETable>,
                                    kQETablesTable>,
      public QEConnectedObject {
    using Base = QEObjectCollectionWithNameLookup<IQETables, IQETable>;

public:
    BEGIN_COM_MAP(CQETables)
    COM_INTERFACE_ENTRY(IQETables)
    COM_INTERFACE_ENTRY2(IQEBase, IQETables)
    COM_INTERFACE_ENTRY2(IDispatch, IQETables)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    using Base::get_Item;

    // A new, empty collection of the session (held with a reference) and the connection
    // (kept without one: the collection is its child), with one reference for the caller.
    static HRESULT Create(CQETables** ppTables, CQESession* session,
                          CQEConnection* connection) noexcept;

    HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, IQETable** ppTable) override;
    HRESULT STDMETHODCALLTYPE get_Count(LONG* pCount) override;
    HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** ppEnum) override;
    HRESULT STDMETHODCALLTYPE Refresh() override;

    void onRemoved(IQETable* element) override;

    CQEConnection* getConnection() const noexcept { return connection; }

protected:
    CQETables() noexcept = default;
    ~CQETables() override = default;

private:
    // Every table of the connection, once; the one table of the name.
    HRESULT fetchAllTables();
    HRESULT fetchTable(const NQLib500::SWCharString& name);

    CQEConnection* connection = nullptr;
    bool haveAllTableInfo = false;
};

#endif
