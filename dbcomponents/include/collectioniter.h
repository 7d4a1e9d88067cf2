// CollectionIter<Item>: walks any engine collection through its _NewEnum and yields each
// element as the interface Item. It holds the collection's snapshot enumerator, so changes to
// the collection during the walk do not disturb it. It belongs to one thread.
//
//   for (CollectionIter<IQEField> it(fields); it.current(); it.next())
//       use(it.current());
//
// An ordinary failure never raises: the walk simply ends (no current item) and next() tells
// why. An element that is not an object answering Item ends the walk; it is not skipped.
#ifndef ZXQE_COLLECTIONITER_H
#define ZXQE_COLLECTIONITER_H

#include "qeassert.h"
#include "variantaccessors.h"

#include "atl/atlexception.h"
#include "win/oaidl.h"
#include "win/variant.h"

template <class Item>
class CollectionIter {
public:
    // Positions on the first element. A null collection, or one whose enumerator cannot be
    // had, gives a walk that has not started. A _NewEnum that succeeds without an enumerator
    // raises the class library's exception with E_POINTER.
    template <class Collection>
    explicit CollectionIter(Collection* collection) {
        QE_ASSERT(collection != NULL);
        if (!collection)
            return;
        IUnknown* unknown = nullptr;
        const HRESULT hr = collection->get__NewEnum(&unknown);
        QE_ASSERT(SUCCEEDED(hr));
        if (FAILED(hr))
            return;
        if (!unknown)
            AtlThrow(E_POINTER);
        const HRESULT found =
            unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&enumerator));
        unknown->Release();
        QE_ASSERT(SUCCEEDED(found));
        if (FAILED(found)) {
            enumerator = nullptr;
            return;
        }
        next();
    }

    ~CollectionIter() {
        if (item)
            item->Release();
        if (enumerator)
            enumerator->Release();
    }
    CollectionIter(const CollectionIter&) = delete;
    CollectionIter& operator=(const CollectionIter&) = delete;

    // Moves to the next element: S_OK with a current item; E_FAIL at the end or at an element
    // that is not an Item; E_POINTER when the walk never started; the enumerator's failure.
    HRESULT next() {
        if (item) {
            item->Release();
            item = nullptr;
        }
        if (!enumerator)
            return E_POINTER;
        VARIANT element;
        VariantInit(&element);
        ULONG fetched = 0;
        HRESULT hr = enumerator->Next(1, &element, &fetched);
        if (SUCCEEDED(hr)) {
            hr = E_FAIL;
            IUnknown* unknown = VariantIsObject(element) ? VariantGetInterface(element) : nullptr;
            if (fetched == 1 && unknown &&
                SUCCEEDED(
                    unknown->QueryInterface(ZX_IID_OF(Item), reinterpret_cast<void**>(&item))))
                hr = item ? S_OK : E_FAIL;
        }
        VariantClear(&element);
        return hr;
    }

    // The current element (no reference added); null when the walk is over.
    Item* current() const noexcept { return item; }

private:
    IEnumVARIANT* enumerator = nullptr;
    Item* item = nullptr;
};

#endif
