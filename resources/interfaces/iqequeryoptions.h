// IQEQueryOptions: the switches of one query (case sensitivity, index use, the record limit,
// the robust plan, the older behaviour, enforced link ordering) and its SQL modifications.
#ifndef ZXQE_IQEQUERYOPTIONS_H
#define ZXQE_IQEQUERYOPTIONS_H

#include "iqequerymodifications.h"

struct IQEQueryOptions : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get_CaseSensitive(VARIANT_BOOL* pCaseSensitive) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_CaseSensitive(VARIANT_BOOL caseSensitive) = 0;
    // Made on the first call and kept.
    virtual HRESULT STDMETHODCALLTYPE
    get_SQLModifications(IQEQueryModifications** ppModifications) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_UseIndexForSpeed(VARIANT_BOOL* pUseIndex) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_UseIndexForSpeed(VARIANT_BOOL useIndex) = 0;
    // 0: no limit.
    virtual HRESULT STDMETHODCALLTYPE get_MaxRecordsToRead(ULONG* pMaxRecords) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_MaxRecordsToRead(ULONG maxRecords) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_UseRobustPlan(VARIANT_BOOL* pUseRobustPlan) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_UseRobustPlan(VARIANT_BOOL useRobustPlan) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_MaintainPre9Behaviour(VARIANT_BOOL* pMaintain) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_MaintainPre9Behaviour(VARIANT_BOOL maintain) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_LinkOrderingEnforced(VARIANT_BOOL* pEnforced) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_LinkOrderingEnforced(VARIANT_BOOL enforced) = 0;

protected:
    ~IQEQueryOptions() = default;
};

#endif
