/*
 * Runs a save of a session and answers questions about it afterwards. Save hands the saver, its
 * file name and its stream to a save helper; writeContent builds the save state over the archive,
 * calls PrepareToSave on the client's objects and then SaveObject on the session, tied together by
 * the state's cookie. The state outlives Save, so GetSaveIDForObject can look up ids until
 * SaveFinished drops it. These three entry points share one lock; writeContent takes none itself.
 */
#include "qesessionsaver.h"

#include "bstrtext.h"
#include "qecollectioncreate.h"
#include "qeerrorraise.h"
#include "qeexception.h"
#include "qepersisterrors.h"
#include "qesession.h"
#include "qesessionsavehelper.h"
#include "safearrayiter.h"
#include "variantaccessors.h"

#include "atl/comptr.h"
#include "win/oleauto.h"

#include <new>

using NQLib500::SWCharString;

namespace {

constexpr const char* kSourceFile = "QESessionSaver";

// The persistable object the VARIANT holds; null when it holds none.
CComPtr<IQEPersist> persistableOf(const VARIANT& value) {
    CComPtr<IQEPersist> persist;
    // The result needs no check: a failed QueryInterface leaves persist null, which is the answer
    // for an object that cannot be persisted.
    if (IUnknown* object = VariantIsObject(value) ? VariantGetInterface(value) : nullptr)
        object->QueryInterface(IID_IQEPersist, reinterpret_cast<void**>(&persist));
    return persist;
}

} // namespace

HRESULT CQESessionSaver::Create(CQESessionSaver** ppSaver, CQESession* session) noexcept {
    return CreateQECollection(ppSaver, session, kSourceFile, [&](CQESessionSaver& made) {
        return made.setQESession(session, true);
    });
}

CQESessionSaver::~CQESessionSaver() = default;

HRESULT CQESessionSaver::Save(VARIANT objectsToSave, QESaveFormatEnum saveFormat,
                              QESaveOptionEnum saveOptions) {
    std::lock_guard<std::mutex> held(lock);
    if (saveState)
        return raise(kQESaveInProgress, kQESaveInProgressMessage);
    try {
        // Of the option bits, just QESave_CompleteTableInfo is passed on; the others are masked
        // off.
        QESessionSaveHelper helper(*this, uint32_t(saveOptions) & QESave_CompleteTableInfo,
                                   objectsToSave);
        helper.save(uint32_t(saveFormat), fileName, stream, nullptr);
    } catch (const QEException& failure) {
        return SetQEErrorFromException(failure, getQESession());
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
    return S_OK;
}

void CQESessionSaver::writeContent(QERecordArchiveBase& archive, uint32_t saveOptions,
                                   const VARIANT& objectsToSave) {
    std::unique_ptr<QESaveState> made;
    HRESULT hr = QESaveState::Create(getQESession(), saveOptions, &archive, made);
    if (FAILED(hr))
        throw QEException(hr);
    // Stored before the prepare pass because prepareObjects takes its cookie from the member. A
    // failure after this point leaves the state set, so another Save is refused until
    // SaveFinished.
    saveState = std::move(made);
    hr = prepareObjects(objectsToSave);
    if (SUCCEEDED(hr))
        hr = static_cast<IQEPersist*>(getQESession())->SaveObject(saveState->getCookie());
    if (FAILED(hr))
        throw QEException(hr);
}

HRESULT CQESessionSaver::prepareObjects(const VARIANT& objectsToSave) {
    const UINT cookie = saveState->getCookie();
    if (CComPtr<IQEPersist> persist = persistableOf(objectsToSave))
        return persist->PrepareToSave(cookie);
    if (!VariantIsArray(objectsToSave))
        return VariantIsObject(objectsToSave) ? raise(kQENotPersistable, kQENotPersistableMessage)
                                              : raise(E_INVALIDARG);
    if (!VariantGetArray(objectsToSave))
        return raise(E_INVALIDARG);
    for (SafeArrayIter element(VariantGetArray(objectsToSave),
                               VariantGetArrayType(objectsToSave));
         !element.isAtEnd(); element.next()) {
        // Declared per element, so an element that fails to load leaves it null and ends in the
        // same error as one that cannot be persisted. An empty array skips the loop and succeeds.
        CComPtr<IQEPersist> persist;
        if (SUCCEEDED(element.loadResult()))
            persist = persistableOf(*element.current());
        if (!persist)
            return raise(kQENotPersistable, kQENotPersistableMessage);
        const HRESULT hr = persist->PrepareToSave(cookie);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CQESessionSaver::SaveFinished() {
    // Declared outside the locked block, so the state is destroyed after the lock is released.
    // Without a kept save this is null and the call still succeeds.
    std::unique_ptr<QESaveState> finished;
    {
        std::lock_guard<std::mutex> held(lock);
        finished = std::move(saveState);
    }
    return S_OK;
}

HRESULT CQESessionSaver::GetSaveIDForObject(IUnknown* pObject, LONG* pSaveID) {
    if (!pObject || !pSaveID)
        return raise(E_POINTER);
    std::lock_guard<std::mutex> held(lock);
    if (!saveState)
        return raise(E_FAIL);
    CComPtr<IQEPersist> persist;
    if (FAILED(pObject->QueryInterface(IID_IQEPersist, reinterpret_cast<void**>(&persist))) ||
        !persist)
        return raise(kQENotPersistable, kQENotPersistableMessage);
    const uint32_t id = saveState->getSaveId(persist);
    // Id 0 stands for an object that this save did not include, so *pSaveID stays untouched.
    if (id == 0)
        return raise(kQENotSaved, kQENotSavedMessage);
    *pSaveID = LONG(id);
    return S_OK;
}
