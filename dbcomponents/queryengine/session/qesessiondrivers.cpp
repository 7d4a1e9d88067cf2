// The session's side of the driver layer: the driver instances it makes for its connections,
// the settings they are made with, and the service callback the drivers receive.
#include "qesession.h"

#include "atl/commodule.h"
#include "dbdll.h"
#include "qeversion.h"
#include "searchpath.h"

#include "nqlib/sfilesys.h"

#include <atomic>
#include <new>

using NQLib500::SWCharString;

namespace {

// The host's objects of the session properties "DTE Object" and "DTE Project", process-wide;
// kept once sessions cache them from their properties.
constinit std::atomic<IUnknown*> DteObject{nullptr};
constinit std::atomic<IUnknown*> DteProject{nullptr};

} // namespace

DbDll* CQESession::createDbDll(const SWCharString& driverFileName) {
    try {
        return new DbDll(driverFileName, productLocale, preferredViewLocale, processLocale,
                         getDllSearchPath(), getTempPath(), getThreadSafeMode(),
                         getRuntimeLocation(), &CQESession::driverServiceCallback,
                         getRecordPoolSize());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

SWCharString CQESession::getDllSearchPath() const {
    if (!dllSearchPath.isEmpty())
        return dllSearchPath;
    SWCharString searchPath;
    GetDefaultSearchPath(searchPath, g_AtlModule.GetModuleInstance());
    return searchPath;
}

SWCharString CQESession::getTempPath() const {
    if (!tempPath.isEmpty())
        return tempPath;
    return NQLib500::SFileSys::getTempDirname();
}

bool CQESession::getThreadSafeMode() const noexcept {
    return threadSafeMode.value_or(true);
}

int32_t CQESession::getRuntimeLocation() const noexcept {
    return runtimeLocation.value_or(0);
}

uint32_t CQESession::getRecordPoolSize() const noexcept {
    const int32_t size = recordPoolSize.value_or(0);
    return size < 0 ? 0u : uint32_t(size);
}

uint32_t CQESession::driverServiceCallback(uint32_t code, uint64_t* out) {
    switch (code) {
    case DbService_EngineVersion: {
        DWORD mostSignificant = 0, leastSignificant = 0;
        GetQEFileVersion(mostSignificant, leastSignificant);
        if (out)
            *out = mostSignificant;
        return DbErr_NoError;
    }
    case DbService_DteObject:
        if (out)
            *out = reinterpret_cast<uintptr_t>(DteObject.load(std::memory_order_acquire));
        return DbErr_NoError;
    case DbService_DteProject:
        if (out)
            *out = reinterpret_cast<uintptr_t>(DteProject.load(std::memory_order_acquire));
        return DbErr_NoError;
    default:
        return DbService_UnknownRequest;
    }
}
