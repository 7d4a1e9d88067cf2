// A connectable object with two outgoing interfaces, and a sink that records its calls, for
// the tests of the connection points.
#ifndef ZX_TESTS_ATLCONNECTIONTESTING_H
#define ZX_TESTS_ATLCONNECTIONTESTING_H

#include "atl/comobject.h"
#include "atl/comobjectrootex.h"
#include "atl/comptr.h"
#include "atl/connectionpoint.h"
#include "atl/connectionpointcontainer.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

struct IAtlTestEvents : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Ping(LONG value) = 0;

protected:
    ~IAtlTestEvents() = default;
};
ZX_DECLARE_IID(IAtlTestEvents, "6A0F0C11-3B52-4C1E-9D7A-2F4E51A0D001")

struct IAtlTestOtherEvents : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Pong() = 0;

protected:
    ~IAtlTestOtherEvents() = default;
};
ZX_DECLARE_IID(IAtlTestOtherEvents, "6A0F0C11-3B52-4C1E-9D7A-2F4E51A0D002")

class CAtlTestSource;
using AtlTestPingPoint = IConnectionPointImpl<CAtlTestSource, IAtlTestEvents>;
using AtlTestPongPoint = IConnectionPointImpl<CAtlTestSource, IAtlTestOtherEvents>;

class CAtlTestSource
    : public CComObjectRootEx<CComMultiThreadModel>,
      public IConnectionPointContainerImpl<CAtlTestSource, AtlTestPingPoint, AtlTestPongPoint>,
      public AtlTestPingPoint,
      public AtlTestPongPoint {
public:
    BEGIN_COM_MAP(CAtlTestSource)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    HRESULT firePing(LONG value) {
        return AtlTestPingPoint::fireToSinks(
            [value](IAtlTestEvents* sink) { return sink->Ping(value); });
    }

    // A new source with one reference held by the pointer.
    static CComPtr<CAtlTestSource> make() {
        CComObject<CAtlTestSource>* created = nullptr;
        CComObject<CAtlTestSource>::CreateInstance(&created);
        return CComPtr<CAtlTestSource>(created);
    }

    // The object's own lock, for tests that look whether it is held.
    void lock() { Lock(); }
    void unlock() { Unlock(); }
};

// A sink of IAtlTestEvents that deletes itself with its last reference. onPing runs inside the
// call and gives its answer; without one the call answers `answer`.
class AtlTestSink final : public IAtlTestEvents {
public:
    explicit AtlTestSink(HRESULT result = S_OK, bool* destroyedFlag = nullptr)
        : answer(result), destroyed(destroyedFlag) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IAtlTestEvents) {
            AddRef();
            *ppv = static_cast<IAtlTestEvents*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Ping(LONG value) override {
        {
            const std::lock_guard<std::mutex> guard(seenLock);
            seen.push_back(value);
        }
        return onPing ? onPing(value) : answer;
    }

    std::vector<LONG> values() {
        const std::lock_guard<std::mutex> guard(seenLock);
        return seen;
    }
    ULONG refCount() const { return refs.load(); }

    std::function<HRESULT(LONG)> onPing;

private:
    ~AtlTestSink() {
        if (destroyed)
            *destroyed = true;
    }

    std::atomic<ULONG> refs{0};
    HRESULT answer;
    bool* destroyed;
    std::mutex seenLock;
    std::vector<LONG> seen;
};

// The connection point of the source for the interface.
inline CComPtr<IConnectionPoint> pointOf(CAtlTestSource* source, REFIID iid) {
    CComPtr<IConnectionPoint> point;
    source->FindConnectionPoint(iid, &point);
    return point;
}

#endif
