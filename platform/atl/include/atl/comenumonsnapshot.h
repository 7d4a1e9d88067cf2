// CComEnumOnSnapshot<Base, Item, Copy>: an enumerator (IEnumConnections, IEnumConnectionPoints
// ...) over items copied when it was made. The snapshot is shared by the enumerator and its
// clones and holds one reference per item (Copy::copy adds it, Copy::destroy drops it), so
// later changes to the source do not reach it. Next hands out copies, each with a reference of
// its own for the caller.
#ifndef ZX_ATL_COMENUMONSNAPSHOT_H
#define ZX_ATL_COMENUMONSNAPSHOT_H

#include "atl/comobject.h"
#include "atl/comobjectrootex.h"
#include "win/ocidl.h"

#include <cstddef>
#include <memory>
#include <new>
#include <span>
#include <vector>

namespace zx::atl {

// Copy policies: an interface pointer, and a sink with its cookie.
template <class I>
struct CopyInterface {
    static void copy(I** to, I* const* from) noexcept {
        *to = *from;
        if (*to)
            (*to)->AddRef();
    }
    static void destroy(I** item) noexcept {
        if (*item)
            (*item)->Release();
    }
};

struct CopyConnectData {
    static void copy(CONNECTDATA* to, const CONNECTDATA* from) noexcept {
        *to = *from;
        if (to->pUnk)
            to->pUnk->AddRef();
    }
    static void destroy(CONNECTDATA* item) noexcept {
        if (item->pUnk)
            item->pUnk->Release();
    }
};

} // namespace zx::atl

template <class Base, class Item, class Copy>
class CComEnumOnSnapshot : public CComObjectRootEx<CComMultiThreadModelNoCS>, public Base {
public:
    BEGIN_COM_MAP(CComEnumOnSnapshot)
    COM_INTERFACE_ENTRY(Base)
    END_COM_MAP()

    // A new enumerator over copies of the items, with one reference for the caller.
    // E_OUTOFMEMORY when it cannot be made.
    static HRESULT Create(std::span<const Item> items, Base** ppEnum) noexcept {
        if (!ppEnum)
            return E_POINTER;
        *ppEnum = nullptr;
        std::shared_ptr<Snapshot> snapshot;
        try {
            snapshot = std::make_shared<Snapshot>(items);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return make(std::move(snapshot), 0, ppEnum);
    }

    HRESULT STDMETHODCALLTYPE Next(ULONG celt, Item* rgelt, ULONG* pceltFetched) override {
        if (pceltFetched)
            *pceltFetched = 0;
        if (!rgelt || (celt != 1 && !pceltFetched))
            return E_POINTER;
        const std::vector<Item>& items = snapshot->items;
        ULONG fetched = 0;
        while (fetched < celt && position < items.size()) {
            Copy::copy(&rgelt[fetched], &items[position]);
            ++fetched;
            ++position;
        }
        if (pceltFetched)
            *pceltFetched = fetched;
        return fetched == celt ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG celt) override {
        const size_t left = snapshot->items.size() - position;
        if (celt > left) {
            position = snapshot->items.size();
            return S_FALSE;
        }
        position += celt;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        position = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(Base** ppEnum) override {
        if (!ppEnum)
            return E_POINTER;
        *ppEnum = nullptr;
        return make(snapshot, position, ppEnum);
    }

protected:
    CComEnumOnSnapshot() noexcept = default;
    ~CComEnumOnSnapshot() override = default;

private:
    // The copied items, released when the last enumerator sharing them goes.
    struct Snapshot {
        explicit Snapshot(std::span<const Item> source) : items(source.size()) {
            for (size_t i = 0; i < source.size(); ++i)
                Copy::copy(&items[i], &source[i]);
        }
        ~Snapshot() {
            for (Item& item : items)
                Copy::destroy(&item);
        }
        Snapshot(const Snapshot&) = delete;
        Snapshot& operator=(const Snapshot&) = delete;

        std::vector<Item> items;
    };

    static HRESULT make(std::shared_ptr<Snapshot> snapshot, size_t position,
                        Base** ppEnum) noexcept {
        CComObject<CComEnumOnSnapshot>* created = nullptr;
        const HRESULT hr = CComObject<CComEnumOnSnapshot>::CreateInstance(&created);
        if (FAILED(hr))
            return hr;
        created->snapshot = std::move(snapshot);
        created->position = position;
        created->AddRef();
        *ppEnum = created;
        return S_OK;
    }

    std::shared_ptr<Snapshot> snapshot;
    size_t position = 0;
};

using CComEnumConnections =
    CComEnumOnSnapshot<IEnumConnections, CONNECTDATA, zx::atl::CopyConnectData>;
using CComEnumConnectionPoints = CComEnumOnSnapshot<IEnumConnectionPoints, IConnectionPoint*,
                                                    zx::atl::CopyInterface<IConnectionPoint>>;

#endif
