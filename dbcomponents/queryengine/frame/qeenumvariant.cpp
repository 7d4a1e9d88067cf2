/*
 * Copies a list of IDispatch pointers into an array of VARIANTs and walks it through IEnumVARIANT.
 * Create fills the array and make wraps it in a COM object with a position, which Next and Skip
 * advance and Reset sets back to 0. Once make has the array it is const, so clones share it while
 * each moves its own position. That position never exceeds the array's size.
 */
#include "qeenumvariant.h"

#include "qeassert.h"

#include "atl/comobject.h"
#include "win/variant.h"

#include <new>

class QEEnumVariant::Snapshot {
public:
    // Null when the array cannot be allocated.
    static std::shared_ptr<Snapshot> make(size_t count) noexcept {
        try {
            auto snapshot = std::make_shared<Snapshot>();
            // The new VARIANTs are uninitialised, so VariantInit has to run before the
            // destructor's VariantClear can read their types. If this allocation fails, count is
            // still 0 and the destructor touches nothing.
            snapshot->values.reset(new (std::nothrow) VARIANT[count ? count : 1]);
            if (!snapshot->values)
                return nullptr;
            snapshot->count = count;
            for (size_t i = 0; i < count; ++i)
                VariantInit(&snapshot->values[i]);
            return snapshot;
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }

    ~Snapshot() {
        for (size_t i = 0; i < count; ++i)
            VariantClear(&values[i]);
    }

    size_t size() const noexcept { return count; }
    const VARIANT& at(size_t i) const noexcept { return values[i]; }
    VARIANT& at(size_t i) noexcept { return values[i]; }

private:
    std::unique_ptr<VARIANT[]> values;
    size_t count = 0;
};

HRESULT QEEnumVariant::Create(std::span<IDispatch* const> elements, IUnknown** ppEnum) noexcept {
    if (!ppEnum)
        return E_POINTER;
    *ppEnum = nullptr;
    std::shared_ptr<Snapshot> snapshot = Snapshot::make(elements.size());
    if (!snapshot)
        return E_OUTOFMEMORY;
    for (size_t i = 0; i < elements.size(); ++i) {
        IDispatch* element = elements[i];
        // The slot stays VT_EMPTY and keeps its place: {A, null, B} enumerates as A, empty, B.
        if (!element) {
            QE_ASSERT(false);
            continue;
        }
        VARIANT& v = snapshot->at(i);
        element->AddRef();
        v.vt = VT_DISPATCH;
        v.pdispVal = element;
    }
    IEnumVARIANT* enumerator = nullptr;
    HRESULT hr = make(std::move(snapshot), 0, &enumerator);
    if (FAILED(hr))
        return hr;
    // The reference from make holds the object during the query; the Release then leaves the
    // caller's one, or destroys the object if the query failed.
    hr = enumerator->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppEnum));
    enumerator->Release();
    return hr;
}

HRESULT QEEnumVariant::make(std::shared_ptr<const Snapshot> snapshot, size_t position,
                            IEnumVARIANT** ppEnum) noexcept {
    CComObject<QEEnumVariant>* enumerator = nullptr;
    HRESULT hr = CComObject<QEEnumVariant>::CreateInstance(&enumerator);
    if (FAILED(hr))
        return hr;
    enumerator->snapshot = std::move(snapshot);
    enumerator->position = position;
    enumerator->AddRef();
    *ppEnum = enumerator;
    return S_OK;
}

HRESULT QEEnumVariant::Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) {
    if (pCeltFetched)
        *pCeltFetched = 0;
    if (celt == 0)
        return S_OK;
    // Only a request for one element may omit pCeltFetched, since S_OK or S_FALSE then tells the
    // count.
    if (!rgVar || (celt > 1 && !pCeltFetched))
        return E_POINTER;
    ULONG fetched = 0;
    // With 5 elements and position 3, a request for 4 copies two, leaves position at 5 and returns
    // S_FALSE.
    while (fetched < celt && position < snapshot->size()) {
        VARIANT& out = rgVar[fetched];
        // VariantCopy clears its destination first, so a caller's uninitialised slot must be made
        // empty before it.
        VariantInit(&out);
        const HRESULT hr = VariantCopy(&out, &snapshot->at(position));
        if (FAILED(hr)) {
            for (ULONG i = 0; i < fetched; ++i)
                VariantClear(&rgVar[i]);
            return hr;
        }
        ++fetched;
        ++position;
    }
    if (pCeltFetched)
        *pCeltFetched = fetched;
    return fetched == celt ? S_OK : S_FALSE;
}

HRESULT QEEnumVariant::Skip(ULONG celt) {
    // Comparing with what is left avoids overflow in position + celt. With size 5 and position 3,
    // Skip(2) gives S_OK and Skip(3) gives S_FALSE; both end at 5.
    const size_t left = snapshot->size() - position;
    if (celt > left) {
        position = snapshot->size();
        return S_FALSE;
    }
    position += celt;
    return S_OK;
}

HRESULT QEEnumVariant::Reset() {
    position = 0;
    return S_OK;
}

HRESULT QEEnumVariant::Clone(IEnumVARIANT** ppEnum) {
    if (!ppEnum)
        return E_POINTER;
    *ppEnum = nullptr;
    return make(snapshot, position, ppEnum);
}
