/*
 * Puts the COM entry points of saving in front of the passes a persisted class implements.
 * PrepareToSave and SaveObject turn the cookie into its live save state, check what their pass
 * needs and run it through runPass, where exceptions become HRESULTs. The offline property passes
 * through to the class's own getter and setter.
 */
#include "qepersistimpl.h"

#include "qeassert.h"
#include "qeerrorraise.h"
#include "qeexception.h"
#include "qesavestate.h"

#include <new>

namespace {

// The live save state the cookie names; its failure otherwise.
HRESULT stateOf(UINT cookie, QESaveState*& state) noexcept {
    state = nullptr;
    QE_ASSERT(cookie != 0);
    if (cookie == 0)
        return E_UNEXPECTED;
    // A cookie that names no live state gives E_INVALIDARG, while a cookie of 0 gives
    // E_UNEXPECTED.
    state = QESaveState::fromCookie(cookie);
    QE_ASSERT(state != NULL);
    return state ? S_OK : E_INVALIDARG;
}

// Runs one pass of the class, keeping whatever it throws inside.
template <class Pass>
HRESULT runPass(QESaveState& state, Pass pass) noexcept {
    try {
        return pass();
    } catch (const QEException& failure) {
        // Only this case also records error information, with the session of the save state.
        return SetQEErrorFromException(failure, state.getQESession());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        QE_ASSERT(!"unexpected exception in a save pass");
        return E_UNEXPECTED;
    }
}

} // namespace

HRESULT IQEPersistImpl::PrepareToSave(UINT saveStateCookie) {
    QESaveState* state = nullptr;
    const HRESULT hr = stateOf(saveStateCookie, state);
    if (FAILED(hr))
        return hr;
    // Lives until the pass returns, so it also spans the PrepareToSave calls which that pass makes
    // on other objects.
    const QESaveState::PrepareNesting nesting(*state);
    QE_ASSERT(nesting.admitted());
    if (!nesting.admitted())
        return E_UNEXPECTED;
    return runPass(*state, [&] { return prepareToSave(*state); });
}

HRESULT IQEPersistImpl::SaveObject(UINT saveStateCookie) {
    QESaveState* state = nullptr;
    const HRESULT hr = stateOf(saveStateCookie, state);
    if (FAILED(hr))
        return hr;
    QERecordArchiveBase* archive = state->getArchive();
    QE_ASSERT(archive != NULL);
    if (!archive)
        return E_UNEXPECTED;
    return runPass(*state, [&] { return saveObject(*state, *archive); });
}

HRESULT IQEPersistImpl::get_IsOffline(VARIANT_BOOL* pIsOffline) {
    if (!pIsOffline)
        return E_POINTER;
    *pIsOffline = getIsOffline() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT IQEPersistImpl::put_IsOffline(VARIANT_BOOL offline) {
    setIsOffline(offline != VARIANT_FALSE);
    return S_OK;
}

// A class that does not override a pass reports E_NOTIMPL.
HRESULT IQEPersistImpl::prepareToSave(QESaveState&) {
    return E_NOTIMPL;
}

HRESULT IQEPersistImpl::saveObject(QESaveState&, QERecordArchiveBase&) {
    return E_NOTIMPL;
}
