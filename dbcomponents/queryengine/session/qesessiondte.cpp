// The host's DTE objects, kept for the process once a session's properties hold them, and the
// service callback through which every driver asks for them and for the engine's version.
#include "qesession.h"

#include "qemessage.h"
#include "qeproperties.h"
#include "qeversion.h"
#include "variantaccessors.h"

#include "atl/comvariant.h"
#include "zxdb_shared/zxdb_records.h"

#include <atomic>

namespace {

// The string-table ids of the session properties "DTE Object" and "DTE Project".
constexpr uint32_t kDteObject = 241;
constexpr uint32_t kDteProject = 243;

// Process-wide, each with one reference; set once, released by the last session's shut-down.
constinit std::atomic<IUnknown*> DteObject{nullptr};
constinit std::atomic<IUnknown*> DteProject{nullptr};

// Keeps the object the property holds, when the slot is still empty.
void cacheDteObject(CQEProperties& properties, uint32_t nameId, std::atomic<IUnknown*>& slot) {
    if (slot.load(std::memory_order_acquire))
        return;
    CComPtr<IQEProperty> property = properties.findStandardProperty(nameId);
    CComVariant value;
    if (!property || FAILED(property->get_Value(&value)) || !VariantIsObject(value))
        return;
    IUnknown* object = VariantGetInterface(value);
    if (!object)
        return;
    object->AddRef();
    IUnknown* expected = nullptr;
    if (!slot.compare_exchange_strong(expected, object, std::memory_order_acq_rel))
        object->Release(); // another session was first
}

void releaseDteObject(std::atomic<IUnknown*>& slot) noexcept {
    if (IUnknown* object = slot.exchange(nullptr, std::memory_order_acq_rel))
        object->Release();
}

} // namespace

void CQESession::cacheDteObjects() noexcept {
    CQEProperties* held = peekProperties();
    if (!held)
        return;
    try {
        cacheDteObject(*held, kDteObject, DteObject);
        cacheDteObject(*held, kDteProject, DteProject);
    } catch (...) {
        // A property that cannot be read leaves the slots as they are.
    }
}

void CQESession::releaseDteObjects() noexcept {
    releaseDteObject(DteObject);
    releaseDteObject(DteProject);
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
