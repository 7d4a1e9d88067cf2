// Interface tables. A COM class lists the interfaces it answers between BEGIN_COM_MAP and
// END_COM_MAP; the first entry gives the object's IUnknown identity. An entry answers an
// interface of the class itself, the same interface reached through one base (to pick a path,
// e.g. IDispatch through a dual interface), or passes the request to a contained member's
// IUnknown (an aggregated inner object).
#ifndef ZX_ATL_COMINTERFACEMAP_H
#define ZX_ATL_COMINTERFACEMAP_H

#include "win/unknwn.h"

// An interface inside an object, as the interface pointer handed out and as the IUnknown of
// that interface (through which the reference is added).
struct AtlInterfaceRef {
    void* itf;
    IUnknown* unknown;
};

struct AtlInterfaceEntry {
    const IID* piid; // null ends the table
    // The interface inside the object; no reference is added. Null for a passing entry.
    AtlInterfaceRef (*get)(void* object);
    // Answers the request itself (adding the reference). Null for an interface of the class.
    HRESULT (*query)(void* object, REFIID riid, void** ppv);
};

namespace zx::atl {

template <class X, class Via, class I>
AtlInterfaceRef interfaceOf(void* object) noexcept {
    I* itf = static_cast<Via*>(static_cast<X*>(object));
    return {static_cast<void*>(itf), itf};
}

template <class X, auto member>
HRESULT aggregateOf(void* object, REFIID riid, void** ppv) {
    IUnknown* inner = static_cast<X*>(object)->*member;
    if (!inner)
        return E_NOINTERFACE;
    return inner->QueryInterface(riid, ppv);
}

} // namespace zx::atl

#define BEGIN_COM_MAP(x)                                                                           \
public:                                                                                            \
    using ComMapClass = x;                                                                         \
    HRESULT ComMapQueryInterface(REFIID riid, void** ppv) {                                        \
        return this->InternalQueryInterface(static_cast<void*>(this), ComMapEntries(), riid, ppv); \
    }                                                                                              \
    IUnknown* GetUnknown() noexcept {                                                              \
        return ComMapEntries()[0].get(static_cast<void*>(this)).unknown;                           \
    }                                                                                              \
    static const AtlInterfaceEntry* ComMapEntries() noexcept {                                     \
        static constexpr AtlInterfaceEntry entries[] = {

#define COM_INTERFACE_ENTRY(I) {&ZX_IID_OF(I), &zx::atl::interfaceOf<ComMapClass, I, I>, nullptr},

#define COM_INTERFACE_ENTRY2(I, Via)                                                               \
    {&ZX_IID_OF(I), &zx::atl::interfaceOf<ComMapClass, Via, I>, nullptr},

#define COM_INTERFACE_ENTRY_IID(iid, I) {&(iid), &zx::atl::interfaceOf<ComMapClass, I, I>, nullptr},

#define COM_INTERFACE_ENTRY_AGGREGATE(iid, member)                                                 \
    {&(iid), nullptr, &zx::atl::aggregateOf<ComMapClass, &ComMapClass::member>},

#define END_COM_MAP()                                                                              \
    { nullptr, nullptr, nullptr }                                                                  \
    }                                                                                              \
    ;                                                                                              \
    static_assert(entries[0].query == nullptr,                                                     \
                  "the first entry of an interface table is the object's identity");               \
    return entries;                                                                                \
    }

#endif
