// IConnectionPointContainerImpl<T, Points...>: IConnectionPointContainer for the connectable
// class T, over its connection points Points (each an IConnectionPointImpl base of T).
#ifndef ZX_ATL_CONNECTIONPOINTCONTAINER_H
#define ZX_ATL_CONNECTIONPOINTCONTAINER_H

#include "atl/comenumonsnapshot.h"
#include "win/ocidl.h"

#include <array>

template <class T, class... Points>
class IConnectionPointContainerImpl : public IConnectionPointContainer {
public:
    // The connection point of the outgoing interface with one reference; CONNECT_E_NOCONNECTION
    // when the object has none for it.
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override {
        if (!ppCP)
            return E_POINTER;
        *ppCP = nullptr;
        for (IConnectionPoint* point : points()) {
            IID iid{};
            point->GetConnectionInterface(&iid);
            if (iid == riid) {
                point->AddRef();
                *ppCP = point;
                return S_OK;
            }
        }
        return CONNECT_E_NOCONNECTION;
    }

    // An enumerator of the connection points, in the order of Points.
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override {
        const std::array<IConnectionPoint*, sizeof...(Points)> all = points();
        return CComEnumConnectionPoints::Create(all, ppEnum);
    }

protected:
    ~IConnectionPointContainerImpl() = default;

private:
    std::array<IConnectionPoint*, sizeof...(Points)> points() noexcept {
        T* object = static_cast<T*>(this);
        return {static_cast<Points*>(object)->connectionPoint()...};
    }
};

#endif
