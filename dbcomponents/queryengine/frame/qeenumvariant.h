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
#include <span>

class QEEnumVariant : public CComObjectRootEx<CComMultiThreadModel>, public IEnumVARIANT {
public:
    BEGIN_COM_MAP(QEEnumVariant)
    COM_INTERFACE_ENTRY(IEnumVARIANT)
    END_COM_MAP()

    // A new enumerator over the elements, in order, as IUnknown with one reference. A null
    // element becomes an empty VARIANT (and is asserted). E_OUTOFMEMORY when it cannot be
    // made.
    static HRESULT Create(std::span<IDispatch* const> elements, IUnknown** ppEnum) noexcept;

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
