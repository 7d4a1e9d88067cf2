// CQEIndex: one index of a table: its name, whether it is the primary key, whether its values
// are unique, and the names of its key columns in order. It is a connected child of its table
// (held without a reference) and keeps names, not fields: Fields resolves the names against the
// table's fields each time it is asked.
#ifndef ZXQE_CATALOG_QEINDEX_H
#define ZXQE_CATALOG_QEINDEX_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/comptr.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqefield.h"
#include "iqeindex.h"
#include "nqlib/swcharstring.h"
#include "qebaseimpl.h"
#include "qeconnectedobject.h"
#include "qepersistimpl.h"
#include "zxdb_shared/zxdb_types.h"

#include <vector>

class CQETable;
class QELoadState;
class QERecordArchiveBase;
class QESaveState;

class CQEIndex : public CComObjectRootEx<CComMultiThreadModel>,
                 public CComCoClass<CQEIndex, &CLSID_QEIndex>,
                 public ISupportErrorInfoImpl<&IID_IQEIndex>,
                 public QEBaseImpl<IQEIndex>,
                 public QEConnectedObject,
                 public IQEPersistImpl {
public:
    BEGIN_COM_MAP(CQEIndex)
    COM_INTERFACE_ENTRY(IQEIndex)
    COM_INTERFACE_ENTRY2(IQEBase, IQEIndex)
    COM_INTERFACE_ENTRY2(IDispatch, IQEIndex)
    COM_INTERFACE_ENTRY(IQEPersist)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // A new index of the table, holding its session, with no reference for the caller: the
    // caller registers it as the table's child. From the driver's record (none: the defaults;
    // only flags of 1 count, empty column names are dropped), or as a copy of another index
    // (the names of its Fields). A null table or source: E_POINTER (raised).
    static HRESULT CreateFromDriverInfo(CQEIndex** ppIndex, CQESession* session, IQETable* owner,
                                        const DbIndexInfo* record) noexcept;
    static HRESULT CreateCopy(CQEIndex** ppIndex, CQESession* session, IQETable* owner,
                              IQEIndex* source) noexcept;

    // IQEIndex
    HRESULT STDMETHODCALLTYPE get_table(IQETable** ppTable) override;
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* pName) override;
    // A new read-only collection of the table's fields named by the key columns, in order;
    // names the table does not know are skipped. Without table E_FAIL (raised).
    HRESULT STDMETHODCALLTYPE get_Fields(IQEFields** ppFields) override;
    HRESULT STDMETHODCALLTYPE get_IsPrimaryKey(VARIANT_BOOL* pIsPrimaryKey) override;
    HRESULT STDMETHODCALLTYPE get_HasUniqueValues(VARIANT_BOOL* pHasUniqueValues) override;
    // Takes over the source's name, flags and key columns when any differs (names compared
    // exactly, columns in order); the index is no longer offline.
    HRESULT STDMETHODCALLTYPE Update(IQEIndex* source, VARIANT_BOOL* pChanged) override;


    // ---- Saved data: the record "Index" -------------------------------------------------

    HRESULT prepareToSave(QESaveState& state) override;
    HRESULT saveObject(QESaveState& state, QERecordArchiveBase& archive) override;
    // A new index of the owner read from the next record, offline, the owner's child; null and
    // the failure (raised for the session) when the record does not load.
    static HRESULT CreateFromArchive(CQEIndex** ppObject, CQESession* session, CQETable& owner,
                                     QELoadState& state, QERecordArchiveBase& archive) noexcept;
    // Reads the record into this object; failures are thrown.
    void load(QELoadState& state, QERecordArchiveBase& archive);

protected:
    CQEIndex() noexcept = default;
    ~CQEIndex() override = default;

private:
    // The table's field of that name (its Fields' Item, so case and surrounding blanks do not
    // count); null when the table has none.
    CComPtr<IQEField> findTableField(const NQLib500::SWCharString& fieldName);
    HRESULT raise(HRESULT hr) const noexcept;

    IQETable* table = nullptr;
    NQLib500::SWCharString name;
    bool isPrimaryKey = false;
    bool hasUniqueValues = false;
    std::vector<NQLib500::SWCharString> fieldNames;
};

#endif
