/*
 * Stores the switches and record limit of a query and gives access to its SQL modifications
 * object. Switches are kept as bool and converted from and to VARIANT_BOOL at the COM boundary;
 * their getters share one helper. The modifications differ from the rest: they have no put, and
 * the object comes into being at the first get, which saving the options also uses.
 */
#include "qequeryoptions.h"

#include "qecollectioncreate.h"
#include "qeplainproperties.h"
#include "qequerymodifications.h"

namespace {

constexpr const char* kSourceFile = "QEQueryOptions";

} // namespace

HRESULT CQEQueryOptions::CreateInstance(CQEQueryOptions** ppOptions, CQESession* session) noexcept {
    return CreateQECollection(ppOptions, session, kSourceFile, [session](CQEQueryOptions& made) {
        return made.setQESession(session, true);
    });
}

HRESULT CQEQueryOptions::getFlag(bool flag, VARIANT_BOOL* out) const {
    return GetFlagProperty({kSourceFile, getQESession()}, flag, out);
}

HRESULT CQEQueryOptions::get_CaseSensitive(VARIANT_BOOL* pCaseSensitive) {
    return getFlag(caseSensitive, pCaseSensitive);
}

HRESULT CQEQueryOptions::put_CaseSensitive(VARIANT_BOOL value) {
    caseSensitive = value != VARIANT_FALSE;
    return S_OK;
}

// Repeated gets hand out the same object, so a text put through one returned pointer is seen
// through the others. There is no setter: callers change the modifications through the object
// itself.
HRESULT CQEQueryOptions::get_SQLModifications(IQEQueryModifications** ppModifications) {
    if (!ppModifications)
        return SetQEError(kSourceFile, 0, E_POINTER, 0, getQESession());
    *ppModifications = nullptr;
    // The session is bound before a caller can get here through CreateInstance, so the new
    // modifications belong to the same session as the options.
    if (!modifications) {
        CQEQueryModifications* made = nullptr;
        const HRESULT hr = CQEQueryModifications::CreateInstance(&made, getQESession());
        if (FAILED(hr))
            return hr;
        // Attach takes over the one reference CreateInstance gave; an assignment would add a
        // second one that nobody releases.
        modifications.Attach(made);
    }
    return GetObjectProperty({kSourceFile, getQESession()}, modifications.p, ppModifications);
}

HRESULT CQEQueryOptions::get_UseIndexForSpeed(VARIANT_BOOL* pUseIndex) {
    return getFlag(useIndexForSpeed, pUseIndex);
}

HRESULT CQEQueryOptions::put_UseIndexForSpeed(VARIANT_BOOL value) {
    useIndexForSpeed = value != VARIANT_FALSE;
    return S_OK;
}

HRESULT CQEQueryOptions::get_MaxRecordsToRead(ULONG* pMaxRecords) {
    return GetPlainProperty({kSourceFile, getQESession()}, maxRecordsToRead, pMaxRecords);
}

HRESULT CQEQueryOptions::put_MaxRecordsToRead(ULONG value) {
    // The number is stored as given, without a range check; 0, the value of a new object, stands
    // for no limit.
    maxRecordsToRead = value;
    return S_OK;
}

HRESULT CQEQueryOptions::get_UseRobustPlan(VARIANT_BOOL* pUseRobustPlan) {
    return getFlag(useRobustPlan, pUseRobustPlan);
}

HRESULT CQEQueryOptions::put_UseRobustPlan(VARIANT_BOOL value) {
    useRobustPlan = value != VARIANT_FALSE;
    return S_OK;
}

HRESULT CQEQueryOptions::get_MaintainPre9Behaviour(VARIANT_BOOL* pMaintain) {
    return getFlag(maintainPre9Behaviour, pMaintain);
}

HRESULT CQEQueryOptions::put_MaintainPre9Behaviour(VARIANT_BOOL value) {
    maintainPre9Behaviour = value != VARIANT_FALSE;
    return S_OK;
}

HRESULT CQEQueryOptions::get_LinkOrderingEnforced(VARIANT_BOOL* pEnforced) {
    return getFlag(linkOrderingEnforced, pEnforced);
}

HRESULT CQEQueryOptions::put_LinkOrderingEnforced(VARIANT_BOOL value) {
    linkOrderingEnforced = value != VARIANT_FALSE;
    return S_OK;
}
