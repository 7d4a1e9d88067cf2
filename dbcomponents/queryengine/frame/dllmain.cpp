/*
 * Sets up and tears down the module's process-wide state: the module object, the assertion
 * handler, the message manager and the session lock. Attach creates what does not exist yet, and
 * detach frees it and nulls the pointers, so a later attach can start again.
 */
#include "dllmain.h"

#include "atl/commodule.h"
#include "qeassert.h"
#include "qeguids.h"
#include "qeobjectmap.h"
#include "resdllmgr.h"
#include "sessionlock.h"
#include "zxdb_shared/zxdb_assert.h"

#include <new>

constinit CRITICAL_SECTION* SessionLock = nullptr;

namespace {

BOOL processAttach(HINSTANCE hInstance) {
    g_AtlModule.Init(QEObjectMap, hInstance, &LIBID_ZXQUERYENGINE);
    // The driver-support helpers report through the engine's assertion routine.
    SetDbAssertionHandler(&AssertToLog);

    // An attach that is repeated keeps the existing manager, though it initialises it again below;
    // the session lock is likewise kept.
    if (!g_ResDllManager) {
        g_ResDllManager = new (std::nothrow) ResDllManager;
        if (!g_ResDllManager) {
            QE_ASSERT(FALSE);
            return FALSE;
        }
    }
    try {
        g_ResDllManager->initialize(u"zxqe", hInstance);
    } catch (const std::bad_alloc&) {
        // The messages stay unavailable; the module still loads.
    }

    if (SessionLock)
        return TRUE;
    SessionLock = new (std::nothrow) CRITICAL_SECTION;
    // The message manager created above is left in place; detach deletes it.
    if (!SessionLock) {
        QE_ASSERT(FALSE);
        return FALSE;
    }
    InitializeCriticalSection(SessionLock);
    return TRUE;
}

// Each pointer is tested, so this also cleans up after an attach that stopped half-way.
BOOL processDetach() {
    SetDbAssertionHandler(nullptr);
    if (g_ResDllManager) {
        delete g_ResDllManager;
        g_ResDllManager = nullptr;
    }
    if (SessionLock) {
        // The critical section is torn down before its memory is freed; no thread may hold or wait
        // for it by now.
        DeleteCriticalSection(SessionLock);
        delete SessionLock;
        SessionLock = nullptr;
    }
    g_AtlModule.Term();
    return TRUE;
}

} // namespace

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
    switch (dwReason) {
    case DLL_PROCESS_ATTACH:
        return processAttach(hInstance);
    case DLL_PROCESS_DETACH:
        return processDetach();
    default:
        return TRUE;
    }
}
