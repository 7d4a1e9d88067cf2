// CQETables: the tables of a connection, read-only, looked up by QualifiedName (trimmed,
// without regard to case). It is a connected child of its connection and fetches the tables
// through it on demand: Count, _NewEnum and Item by position or by object want the whole list
// (fetched once; on a closed connection nothing is added and a later call tries again), Item by
// a name it does not hold asks the driver for that one table and finds it under the qualified
// name the driver gives, so a table is never held twice. Refresh forgets what was fetched. The
// collection holds no references: each table lives as a child of the connection, and a table
// that leaves the collection is released from the connection's tree. Its schema is "QETables".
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
#include "zxdb_shared/zxdb_types.h"

class CQEConnection;
class CQETable;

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

    // Every table of the driver's list, once: tables held already stay and are not duplicated
    // (when the collection held none, the list is taken as the driver gives it).
    HRESULT fetchAllTableInfo();
    // The table held under the record's qualified name when it is of the record's type; else,
    // when create is set, a new table made from the record (E_FAIL raised otherwise). One
    // reference for the caller.
    HRESULT findOrCreateTable(const DbTableInfo* record, bool create, IQETable** ppTable);
    // Gives a table without alias the alias derived from its name (CQETable::getValidAlias).
    HRESULT ensureAlias(IQETable* table);

protected:
    CQETables() noexcept = default;
    ~CQETables() override = default;

private:
    // A table made from the record, registered as the connection's child, given an alias and
    // appended; the record stays the caller's.
    HRESULT addFromRecord(const DbTableInfo& record, CQETable** ppTable);
    HRESULT raise(HRESULT hr) const noexcept;

    CQEConnection* connection = nullptr;
    bool haveAllTableInfo = false;
};

#endif
