/*
 * Loads saved data into the session and answers questions about the loaded objects. Load fills
 * loadState from the file or stream set beforehand and keeps it on success; GetObjectForSaveID and
 * get_PersistedObjects read it until LoadFinished drops it. The same pointer marks a load as kept,
 * so a further Load is refused until then. The endpoint's lock guards it throughout.
 */
#include "qesessionloader.h"

#include "bstrtext.h"
#include "qecollectioncreate.h"
#include "qeerrorraise.h"
#include "qeexception.h"
#include "qeloadhelper.h"
#include "qeobjects.h"
#include "qepersisterrors.h"
#include "qesession.h"

#include "atl/comptr.h"
#include "win/oleauto.h"

#include <new>
#include <vector>

namespace {

constexpr const char* kSourceFile = "QESessionLoader";

} // namespace

HRESULT CQESessionLoader::Create(CQESessionLoader** ppLoader, CQESession* session) noexcept {
    return CreateQECollection(ppLoader, session, kSourceFile, [&](CQESessionLoader& made) {
        return made.setQESession(session, true);
    });
}

CQESessionLoader::~CQESessionLoader() = default;

HRESULT CQESessionLoader::Load(QESaveFormatEnum dataFormat) {
    // Held for the whole load, so calls from other threads wait. The mutex is not recursive:
    // nothing that runs inside the load may call back into this loader on the same thread.
    std::lock_guard<std::mutex> held(lock);
    if (loadState)
        return raise(kQELoadInProgress, kQELoadInProgressMessage);
    CQESession* session = getQESession();
    try {
        QELoadHelper helper(session);
        // Opened before loadState exists, so a missing source leaves no state behind.
        helper.open(uint32_t(dataFormat), fileName, stream, nullptr);
        loadState = std::make_unique<QELoadState>(session);
        const HRESULT hr = session->load(*loadState, *helper.getArchive());
        if (FAILED(hr))
            throw QEException(hr);
        // A QEException from closing also counts as a failed load and drops the state.
        helper.close();
    } catch (const QEException& failure) {
        // Without the reset, the next Load would be refused as already in progress.
        loadState.reset();
        return SetQEErrorFromException(failure, session);
    } catch (const std::bad_alloc&) {
        loadState.reset();
        return raise(E_OUTOFMEMORY);
    }
    return S_OK;
}

HRESULT CQESessionLoader::LoadFinished() {
    std::unique_ptr<QELoadState> finished;
    {
        std::lock_guard<std::mutex> held(lock);
        // Only moved out under the lock; the state is destroyed at the return, after the lock is
        // gone. Without a kept load this does nothing and still succeeds.
        finished = std::move(loadState);
    }
    return S_OK;
}

HRESULT CQESessionLoader::GetObjectForSaveID(LONG saveID, IUnknown** ppObject) {
    if (!ppObject)
        return raise(E_POINTER);
    *ppObject = nullptr;
    std::lock_guard<std::mutex> held(lock);
    if (!loadState)
        return raise(E_FAIL);
    // Zero and negative ids are turned away before the cast, which would make 4294967295 out of
    // -1.
    IUnknown* object = saveID > 0 ? loadState->GetObjectForId(uint32_t(saveID)) : nullptr;
    if (!object)
        return raise(E_FAIL);
    // The caller's own reference, so the object outlasts LoadFinished.
    object->AddRef();
    *ppObject = object;
    return S_OK;
}

HRESULT CQESessionLoader::get_PersistedObjects(IQEObjects** ppObjects) {
    if (!ppObjects)
        return raise(E_POINTER);
    *ppObjects = nullptr;
    std::lock_guard<std::mutex> held(lock);
    if (!loadState)
        return raise(E_FAIL);
    CQEObjects* objects = nullptr;
    HRESULT hr = CQEObjects::Create(&objects, getQESession());
    if (FAILED(hr))
        return hr;
    CComPtr<IQEObjects> result;
    // Takes over the reference from Create without adding one, so each early return below frees
    // the collection.
    result.Attach(objects);
    try {
        std::vector<IQEPersist*> loaded;
        loadState->getLoadedObjects(loaded);
        for (IQEPersist* object : loaded) {
            CComPtr<IQEBase> base;
            if (FAILED(object->QueryInterface(IID_IQEBase, reinterpret_cast<void**>(&base))) ||
                !base) {
                QE_ASSERT(!"a loaded object without IQEBase");
                continue;
            }
            hr = objects->append(base);
            if (FAILED(hr))
                return hr;
        }
    } catch (const QEException& failure) {
        return SetQEErrorFromException(failure, getQESession());
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
    *ppObjects = result.Detach();
    return S_OK;
}
