// QEEnumVariant: the enumerator a collection's _NewEnum hands out: a snapshot of the elements
// taken when it was made, each held as a VT_DISPATCH VARIANT with a reference of its own. Later
// changes to the collection do not reach it, and its elements stay alive while it (or a clone)
// exists. Next hands out copies, each with its own reference.
#ifndef ZXQE_FRAME_QEENUMVARIANT_H
#define ZXQE_FRAME_QEENUMVARIANT_H

#include "atl/comobjectrootex.h"
#include "win/oaidl.h"

#include <cstddef>
#include <memory>
#include <vector>

class QEEnumVariant : public CComObjectRootEx<CComMultiThreadModel>, public IEnumVARIANT {
public:
    BEGIN_COM_MAP(QEEnumVariant)
    COM_INTERFACE_ENTRY(IEnumVARIANT)
    END_COM_MAP()

    // Element `index` of a snapshot to be made, from whatever list `source` is.
    using ElementAt = IDispatch* (*)(const void* source, size_t index) noexcept;

    // A new enumerator over `count` elements, in order, as IUnknown with one reference; each
    // element gets a reference of the enumerator's. A null element becomes an empty VARIANT
    // (and is asserted). E_OUTOFMEMORY when it cannot be made.
    static HRESULT Create(size_t count, ElementAt elementAt, const void* source,
                          IUnknown** ppEnum) noexcept;
    template <class T>
    static HRESULT Create(const std::vector<T*>& elements, IUnknown** ppEnum) noexcept {
        return Create(
            elements.size(),
            [](const void* source, size_t index) noexcept -> IDispatch* {
                return (*static_cast<const std::vector<T*>*>(source))[index];
            },
            &elements, ppEnum);
    }

    // IEnumVARIANT
    HRESULT STDMETHODCALLTYPE Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG celt) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** ppEnum) override;

protected:
    QEEnumVariant() noexcept = default;
    ~QEEnumVariant() override = default;

private:
    // The VARIANTs, shared by an enumerator and its clones; cleared when the last one goes.
    class Snapshot;

    static HRESULT make(std::shared_ptr<const Snapshot> snapshot, size_t position,
                        IEnumVARIANT** ppEnum) noexcept;

    std::shared_ptr<const Snapshot> snapshot;
    size_t position = 0;
};

#endif
