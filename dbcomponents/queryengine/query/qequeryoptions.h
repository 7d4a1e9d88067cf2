// CQEQueryOptions: the switches of one query and its SQL modifications, made on first use and
// kept. A plain value holder: the query info copies the values the driver needs into the
// driver's options.
#ifndef ZXQE_QUERY_QEQUERYOPTIONS_H
#define ZXQE_QUERY_QEQUERYOPTIONS_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/comptr.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqequeryoptions.h"
#include "qebaseimpl.h"
#include "qepersistimpl.h"

class QELoadState;

#include <cstdint>

class CQEQueryOptions : public CComObjectRootEx<CComMultiThreadModel>,
                        public CComCoClass<CQEQueryOptions, &CLSID_QEQueryOptions>,
                        public ISupportErrorInfoImpl<&IID_IQEQueryOptions>,
                        public QEBaseImpl<IQEQueryOptions>,
                        public IQEPersistImpl {
public:
    BEGIN_COM_MAP(CQEQueryOptions)
    COM_INTERFACE_ENTRY(IQEQueryOptions)
    COM_INTERFACE_ENTRY2(IQEBase, IQEQueryOptions)
    COM_INTERFACE_ENTRY2(IDispatch, IQEQueryOptions)
    COM_INTERFACE_ENTRY(IQEPersist)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // New options of the session (held with a reference): every switch off, no record limit,
    // no modifications yet. One reference for the caller.
    static HRESULT CreateInstance(CQEQueryOptions** ppOptions, CQESession* session) noexcept;

    // IQEQueryOptions
    HRESULT STDMETHODCALLTYPE get_CaseSensitive(VARIANT_BOOL* pCaseSensitive) override;
    HRESULT STDMETHODCALLTYPE put_CaseSensitive(VARIANT_BOOL caseSensitive) override;
    HRESULT STDMETHODCALLTYPE
    get_SQLModifications(IQEQueryModifications** ppModifications) override;
    HRESULT STDMETHODCALLTYPE get_UseIndexForSpeed(VARIANT_BOOL* pUseIndex) override;
    HRESULT STDMETHODCALLTYPE put_UseIndexForSpeed(VARIANT_BOOL useIndex) override;
    HRESULT STDMETHODCALLTYPE get_MaxRecordsToRead(ULONG* pMaxRecords) override;
    HRESULT STDMETHODCALLTYPE put_MaxRecordsToRead(ULONG maxRecords) override;
    HRESULT STDMETHODCALLTYPE get_UseRobustPlan(VARIANT_BOOL* pUseRobustPlan) override;
    HRESULT STDMETHODCALLTYPE put_UseRobustPlan(VARIANT_BOOL useRobustPlan) override;
    HRESULT STDMETHODCALLTYPE get_MaintainPre9Behaviour(VARIANT_BOOL* pMaintain) override;
    HRESULT STDMETHODCALLTYPE put_MaintainPre9Behaviour(VARIANT_BOOL maintain) override;
    HRESULT STDMETHODCALLTYPE get_LinkOrderingEnforced(VARIANT_BOOL* pEnforced) override;
    HRESULT STDMETHODCALLTYPE put_LinkOrderingEnforced(VARIANT_BOOL enforced) override;

    // Persistence: the options record holds CaseSensitive and the
    // modifications' own record; the other switches are not saved.
    HRESULT prepareToSave(QESaveState& state) override;
    HRESULT saveObject(QESaveState& state, QERecordArchiveBase& archive) override;
    // Options read from the archive's next record, with one reference for the caller.
    static HRESULT CreateFromArchive(CQEQueryOptions** ppObject, CQESession* session, QELoadState& state,
                                     QERecordArchiveBase& archive) noexcept;
    void load(QELoadState& state, QERecordArchiveBase& archive);

protected:
    CQEQueryOptions() noexcept = default;
    ~CQEQueryOptions() override = default;

private:
    HRESULT getFlag(bool flag, VARIANT_BOOL* out) const;

    bool caseSensitive = false;
    CComPtr<IQEQueryModifications> modifications;
    bool useIndexForSpeed = false;
    uint32_t maxRecordsToRead = 0;
    bool useRobustPlan = false;
    bool maintainPre9Behaviour = false;
    bool linkOrderingEnforced = false;
};

#endif
