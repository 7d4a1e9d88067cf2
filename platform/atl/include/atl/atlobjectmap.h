// The object map: the classes that a module creates through class factories. Each entry
// holds the class id, the registration routine (null when the class has none), the creator of
// its class factory, the creator of its instances, the cached class factory and the
// object-main hook. The map is constant-initialised, so it is ready before any start-up code
// of the module runs; only the cached factories change at run time.
#ifndef ZX_ATL_ATLOBJECTMAP_H
#define ZX_ATL_ATLOBJECTMAP_H

#include "atl/comcreator.h"
#include "win/unknwn.h"

#include <atomic>

struct AtlObjMapEntry {
    const CLSID* pclsid; // null ends the map
    HRESULT (*pfnUpdateRegistry)(BOOL bRegister);
    AtlCreatorFunc* pfnGetClassObject; // given pfnCreateInstance as its argument
    AtlCreatorFunc* pfnCreateInstance;
    std::atomic<IUnknown*> pCF; // the class factory, created on the first request
    void (*pfnObjectMain)(bool bStarting);
};

namespace zx::atl {

// The class's static UpdateRegistry(BOOL) when it declares one.
template <class T>
constexpr auto updateRegistryOf() -> HRESULT (*)(BOOL) {
    if constexpr (requires { &T::UpdateRegistry; })
        return &T::UpdateRegistry;
    else
        return nullptr;
}

} // namespace zx::atl

#define BEGIN_OBJECT_MAP(x) constinit AtlObjMapEntry x[] = {

#define OBJECT_ENTRY(clsid, x)                                                                     \
    {&(clsid),                                                                                     \
     zx::atl::updateRegistryOf<x>(),                                                               \
     &x::ClassFactoryCreatorClass::CreateInstance,                                                 \
     &x::CreatorClass::CreateInstance,                                                             \
     nullptr,                                                                                      \
     &x::ObjectMain},

#define END_OBJECT_MAP()                                                                           \
    { nullptr, nullptr, nullptr, nullptr, nullptr, nullptr }                                       \
    }                                                                                              \
    ;

#endif
