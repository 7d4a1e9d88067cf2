// What every object root holds, whatever its thread model: the reference count, the outer
// unknown of an aggregated object, the default construction hooks, and the walk of the
// interface table.
#ifndef ZX_ATL_COMOBJECTROOTBASE_H
#define ZX_ATL_COMOBJECTROOTBASE_H

#include "atl/cominterfacemap.h"
#include "win/unknwn.h"

#include <atomic>

class CComObjectRootBase {
public:
    // The count a dying object carries, so that a stray AddRef/Release during its destruction
    // cannot bring it back to zero and delete it twice.
    static constexpr LONG DestroyedRefCount = -(INT32_MAX / 2);

    CComObjectRootBase() noexcept = default;
    virtual ~CComObjectRootBase() = default;
    CComObjectRootBase(const CComObjectRootBase&) = delete;
    CComObjectRootBase& operator=(const CComObjectRootBase&) = delete;

    // Second-phase construction and its counterpart; a class hides them with its own.
    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() {}
    // Receives the creator's argument (the class factory takes its instance creator here).
    void SetVoid(void*) noexcept {}
    // Run by the module for each object-map entry at start-up (true) and termination (false).
    static void ObjectMain(bool) noexcept {}

    // The unknown that owns this object's identity: the object itself, or the outer unknown
    // when the object is aggregated. Given by the object form (CComObject, ...).
    virtual IUnknown* GetControllingUnknown() = 0;

    ULONG OuterAddRef() { return m_pOuterUnknown->AddRef(); }
    ULONG OuterRelease() { return m_pOuterUnknown->Release(); }
    HRESULT OuterQueryInterface(REFIID riid, void** ppv) {
        return m_pOuterUnknown->QueryInterface(riid, ppv);
    }

    // QueryInterface over an interface table: IUnknown is the first entry; an IID that the
    // table does not list gives E_NOINTERFACE; the out pointer is null on every failure.
    static HRESULT InternalQueryInterface(void* pThis, const AtlInterfaceEntry* entries,
                                          REFIID riid, void** ppv) {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown) {
            IUnknown* identity = entries[0].get(pThis).unknown;
            identity->AddRef();
            *ppv = identity;
            return S_OK;
        }
        for (const AtlInterfaceEntry* e = entries; e->piid; ++e) {
            if (*e->piid != riid)
                continue;
            if (e->get) {
                AtlInterfaceRef found = e->get(pThis);
                found.unknown->AddRef();
                *ppv = found.itf;
                return S_OK;
            }
            HRESULT hr = e->query(pThis, riid, ppv);
            if (FAILED(hr))
                *ppv = nullptr;
            return hr;
        }
        return E_NOINTERFACE;
    }

    std::atomic<LONG> m_dwRef{0};
    IUnknown* m_pOuterUnknown = nullptr;
};

#endif
