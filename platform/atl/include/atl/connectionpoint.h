// IConnectionPointImpl<T, Sink>: the connection point of one outgoing interface Sink, as a base
// of the connectable class T (an object root with the per-object lock). The connection point
// itself is a small object inside it whose reference count is T's; it answers IUnknown and
// IConnectionPoint. A sink's cookie is its slot number counted from 1; a slot freed by
// Unadvise is reused by a later Advise.
//
// The object's lock guards only the slots. Firing takes the lock just to pick up the next sink
// with a reference, and calls the sink after leaving it, so a sink may call back into the
// object, advise or unadvise (itself too) while it is being called. A point that never had a
// sink fires without the lock (events fire per record and value, mostly to nobody).
#ifndef ZX_ATL_CONNECTIONPOINT_H
#define ZX_ATL_CONNECTIONPOINT_H

#include "atl/comenumonsnapshot.h"
#include "win/ocidl.h"

#include <atomic>
#include <cstddef>
#include <new>
#include <vector>

template <class T, class Sink>
class IConnectionPointImpl {
public:
    static const IID& connectionInterface() noexcept { return ZX_IID_OF(Sink); }
    // The connection point; no reference is added.
    IConnectionPoint* connectionPoint() noexcept { return &point; }

    // Calls call(Sink*) for every advised sink, in slot order, each held with a reference of
    // its own and called outside the object's lock. The result of the last sink called; S_OK
    // when there is none.
    template <class Call>
    HRESULT fireToSinks(Call&& call) {
        HRESULT hr = S_OK;
        // A sink advised meanwhile is one advised after this firing began.
        if (slotCount.load(std::memory_order_acquire) == 0)
            return hr;
        for (size_t slot = 0;; ++slot) {
            Sink* sink = nullptr;
            {
                typename T::ObjectLock guard(owner());
                if (slot >= sinks.size())
                    break;
                sink = sinks[slot];
                if (sink)
                    sink->AddRef();
            }
            if (sink) {
                hr = call(sink);
                sink->Release();
            }
        }
        return hr;
    }

    // The number of advised sinks.
    size_t sinkCount() {
        typename T::ObjectLock guard(owner());
        size_t count = 0;
        for (Sink* sink : sinks)
            count += sink ? 1 : 0;
        return count;
    }

protected:
    IConnectionPointImpl() noexcept : point(*this) {}
    // The sinks still advised are released.
    ~IConnectionPointImpl() {
        for (Sink* sink : sinks) {
            if (sink)
                sink->Release();
        }
    }
    IConnectionPointImpl(const IConnectionPointImpl&) = delete;
    IConnectionPointImpl& operator=(const IConnectionPointImpl&) = delete;

private:
    class Point final : public IConnectionPoint {
    public:
        explicit Point(IConnectionPointImpl& owningImpl) noexcept : impl(owningImpl) {}

        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
            if (!ppv)
                return E_POINTER;
            if (riid == IID_IUnknown || riid == IID_IConnectionPoint) {
                AddRef();
                *ppv = static_cast<IConnectionPoint*>(this);
                return S_OK;
            }
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return impl.identity()->AddRef(); }
        ULONG STDMETHODCALLTYPE Release() override { return impl.identity()->Release(); }

        HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* pIID) override {
            if (!pIID)
                return E_POINTER;
            *pIID = connectionInterface();
            return S_OK;
        }
        HRESULT STDMETHODCALLTYPE
        GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override {
            if (!ppCPC)
                return E_POINTER;
            return impl.identity()->QueryInterface(IID_IConnectionPointContainer,
                                                   reinterpret_cast<void**>(ppCPC));
        }
        HRESULT STDMETHODCALLTYPE Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override {
            return impl.advise(pUnkSink, pdwCookie);
        }
        HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwCookie) override {
            return impl.unadvise(dwCookie);
        }
        HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** ppEnum) override {
            return impl.enumConnections(ppEnum);
        }

    private:
        IConnectionPointImpl& impl;
    };

    T* owner() noexcept { return static_cast<T*>(this); }
    IUnknown* identity() { return owner()->GetControllingUnknown(); }

    HRESULT advise(IUnknown* pUnkSink, DWORD* pdwCookie) {
        if (!pdwCookie)
            return E_POINTER;
        *pdwCookie = 0;
        if (!pUnkSink)
            return E_POINTER;
        Sink* sink = nullptr;
        if (FAILED(pUnkSink->QueryInterface(ZX_IID_OF(Sink), reinterpret_cast<void**>(&sink))) ||
            !sink)
            return CONNECT_E_CANNOTCONNECT;
        {
            typename T::ObjectLock guard(owner());
            size_t slot = 0;
            while (slot < sinks.size() && sinks[slot])
                ++slot;
            try {
                if (slot == sinks.size()) {
                    sinks.push_back(sink);
                    slotCount.store(sinks.size(), std::memory_order_release);
                } else
                    sinks[slot] = sink;
                *pdwCookie = DWORD(slot + 1);
                return S_OK;
            } catch (const std::bad_alloc&) {
            }
        }
        sink->Release();
        return CONNECT_E_ADVISELIMIT;
    }

    HRESULT unadvise(DWORD cookie) {
        Sink* sink = nullptr;
        {
            typename T::ObjectLock guard(owner());
            if (cookie == 0 || cookie > sinks.size() || !sinks[cookie - 1])
                return CONNECT_E_NOCONNECTION;
            sink = sinks[cookie - 1];
            sinks[cookie - 1] = nullptr;
        }
        sink->Release();
        return S_OK;
    }

    HRESULT enumConnections(IEnumConnections** ppEnum) {
        if (!ppEnum)
            return E_POINTER;
        *ppEnum = nullptr;
        std::vector<CONNECTDATA> connections;
        {
            typename T::ObjectLock guard(owner());
            try {
                connections.reserve(sinks.size());
            } catch (const std::bad_alloc&) {
                return E_OUTOFMEMORY;
            }
            for (size_t slot = 0; slot < sinks.size(); ++slot) {
                if (sinks[slot])
                    connections.push_back(CONNECTDATA{sinks[slot], DWORD(slot + 1)});
            }
            // The enumerator's snapshot takes its references while the sinks are still held.
            return CComEnumConnections::Create(connections, ppEnum);
        }
    }

    std::vector<Sink*> sinks;
    // sinks.size(), written under the lock: slots are never removed.
    std::atomic<size_t> slotCount{0};
    Point point;
};

#endif
