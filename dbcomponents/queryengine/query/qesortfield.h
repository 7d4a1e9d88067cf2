// CQESortField: one field the rows of a query are sorted by, ascending or descending. Made by
// the sort-field collection's Add; it holds its field with a reference.
#ifndef ZXQE_QUERY_QESORTFIELD_H
#define ZXQE_QUERY_QESORTFIELD_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/comptr.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqefield.h"
#include "iqesortfield.h"
#include "qebaseimpl.h"
#include "qepersistimpl.h"

class QELoadState;

class CQESortField : public CComObjectRootEx<CComMultiThreadModel>,
                     public CComCoClass<CQESortField, &CLSID_QESortField>,
                     public ISupportErrorInfoImpl<&IID_IQESortField>,
                     public QEBaseImpl<IQESortField>,
                     public IQEPersistImpl {
public:
    BEGIN_COM_MAP(CQESortField)
    COM_INTERFACE_ENTRY(IQESortField)
    COM_INTERFACE_ENTRY2(IQEBase, IQESortField)
    COM_INTERFACE_ENTRY2(IDispatch, IQESortField)
    COM_INTERFACE_ENTRY(IQEPersist)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // A new sort field of the session (held with a reference) on the field (may be null), with
    // one reference for the caller.
    static HRESULT CreateInstance(CQESortField** ppSortField, CQESession* session, IQEField* field,
                                  bool ascending) noexcept;

    // IQESortField. A field that is not set reads as E_FAIL; a null field put is refused.
    HRESULT STDMETHODCALLTYPE get_Field(IQEField** ppField) override;
    HRESULT STDMETHODCALLTYPE put_Field(IQEField* field) override;
    HRESULT STDMETHODCALLTYPE get_Ascending(VARIANT_BOOL* pAscending) override;
    HRESULT STDMETHODCALLTYPE put_Ascending(VARIANT_BOOL ascending) override;

    // Persistence: the sort field registers after its field, which
    // its record names by its save id.
    HRESULT prepareToSave(QESaveState& state) override;
    HRESULT saveObject(QESaveState& state, QERecordArchiveBase& archive) override;
    // A sort field read from the archive's next record, with one reference for the caller.
    static HRESULT CreateFromArchive(CQESortField** ppObject, CQESession* session, QELoadState& state,
                                     QERecordArchiveBase& archive) noexcept;
    void load(QELoadState& state, QERecordArchiveBase& archive);

protected:
    CQESortField() noexcept = default;
    ~CQESortField() override = default;

private:
    CComPtr<IQEField> sortedField;
    bool isAscending = true;
};

#endif
