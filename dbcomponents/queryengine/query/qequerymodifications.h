// CQEQueryModifications: the SQL modifications of a query: text a driver puts before or after
// its FROM, WHERE and ORDER BY clauses, and whether it replaces each clause. A plain value
// holder; what the texts do is the driver's concern.
#ifndef ZXQE_QUERY_QEQUERYMODIFICATIONS_H
#define ZXQE_QUERY_QEQUERYMODIFICATIONS_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqequerymodifications.h"
#include "nqlib/swcharstring.h"
#include "qebaseimpl.h"
#include "qepersistimpl.h"

class QELoadState;

class CQEQueryModifications
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CQEQueryModifications, &CLSID_QEQueryModifications>,
      public ISupportErrorInfoImpl<&IID_IQEQueryModifications>,
      public QEBaseImpl<IQEQueryModifications>,
      public IQEPersistImpl {
public:
    BEGIN_COM_MAP(CQEQueryModifications)
    COM_INTERFACE_ENTRY(IQEQueryModifications)
    COM_INTERFACE_ENTRY2(IQEBase, IQEQueryModifications)
    COM_INTERFACE_ENTRY2(IDispatch, IQEQueryModifications)
    COM_INTERFACE_ENTRY(IQEPersist)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // New modifications of the session (held with a reference): empty texts, nothing
    // overridden. One reference for the caller.
    static HRESULT CreateInstance(CQEQueryModifications** ppModifications,
                                  CQESession* session) noexcept;

    // IQEQueryModifications: a null text put stores the empty text.
    HRESULT STDMETHODCALLTYPE get_FromPrefix(BSTR* pPrefix) override;
    HRESULT STDMETHODCALLTYPE put_FromPrefix(BSTR prefix) override;
    HRESULT STDMETHODCALLTYPE get_FromSuffix(BSTR* pSuffix) override;
    HRESULT STDMETHODCALLTYPE put_FromSuffix(BSTR suffix) override;
    HRESULT STDMETHODCALLTYPE get_OverrideFrom(VARIANT_BOOL* pOverride) override;
    HRESULT STDMETHODCALLTYPE put_OverrideFrom(VARIANT_BOOL override_) override;
    HRESULT STDMETHODCALLTYPE get_WherePrefix(BSTR* pPrefix) override;
    HRESULT STDMETHODCALLTYPE put_WherePrefix(BSTR prefix) override;
    HRESULT STDMETHODCALLTYPE get_WhereSuffix(BSTR* pSuffix) override;
    HRESULT STDMETHODCALLTYPE put_WhereSuffix(BSTR suffix) override;
    HRESULT STDMETHODCALLTYPE get_OverrideWhere(VARIANT_BOOL* pOverride) override;
    HRESULT STDMETHODCALLTYPE put_OverrideWhere(VARIANT_BOOL override_) override;
    HRESULT STDMETHODCALLTYPE get_OrderByPrefix(BSTR* pPrefix) override;
    HRESULT STDMETHODCALLTYPE put_OrderByPrefix(BSTR prefix) override;
    HRESULT STDMETHODCALLTYPE get_OrderBySuffix(BSTR* pSuffix) override;
    HRESULT STDMETHODCALLTYPE put_OrderBySuffix(BSTR suffix) override;
    HRESULT STDMETHODCALLTYPE get_OverrideOrderBy(VARIANT_BOOL* pOverride) override;
    HRESULT STDMETHODCALLTYPE put_OverrideOrderBy(VARIANT_BOOL override_) override;

    // Persistence: the record holds the nine texts and flags.
    HRESULT prepareToSave(QESaveState& state) override;
    HRESULT saveObject(QESaveState& state, QERecordArchiveBase& archive) override;
    // Modifications read from the archive's next record, with one reference for the caller.
    static HRESULT CreateFromArchive(CQEQueryModifications** ppObject, CQESession* session, QELoadState& state,
                                     QERecordArchiveBase& archive) noexcept;
    void load(QELoadState& state, QERecordArchiveBase& archive);

protected:
    CQEQueryModifications() noexcept = default;
    ~CQEQueryModifications() override = default;

private:
    // The record's items in their order, for both directions.
    template <class Io>
    void persistItems(Io& io);
    HRESULT getText(const NQLib500::SWCharString& text, BSTR* out) const;
    HRESULT getFlag(bool flag, VARIANT_BOOL* out) const;

    bool overrideFrom = false;
    bool overrideWhere = false;
    bool overrideOrderBy = false;
    NQLib500::SWCharString fromPrefix;
    NQLib500::SWCharString fromSuffix;
    NQLib500::SWCharString wherePrefix;
    NQLib500::SWCharString whereSuffix;
    NQLib500::SWCharString orderByPrefix;
    NQLib500::SWCharString orderBySuffix;
};

#endif
