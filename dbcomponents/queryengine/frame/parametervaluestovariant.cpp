/*
 * Collects the interface pointers of a collection in order, then packs them according to how many
 * there are. The result is replaced only once its new content is ready.
 */
#include "parametervaluestovariant.h"

#include "collectioniter.h"
#include "qeassert.h"
#include "safearrayhelpers.h"

#include "atl/comptr.h"
#include "win/variant.h"

#include <new>
#include <vector>

void ParameterValuesToVariant(IQEParameterValues* values, VARIANT* result) {
    CComPtr<IQEParameterValues> owned;
    // Attach takes over the caller's reference without adding one, so each return, and the throw
    // below, releases it.
    owned.Attach(values);
    if (!result)
        return;
    // The collection keeps the values alive while they are packed: the list holds no
    // references of its own.
    std::vector<IUnknown*> list;
    try {
        for (CollectionIter<IQEParameterValue> it(values); it.current(); it.next()) {
            QE_ASSERT(it.current() != NULL);
            list.push_back(it.current());
        }
    } catch (const std::bad_alloc&) {
        AtlThrow(E_OUTOFMEMORY);
    }
    if (list.size() == 1) {
        IUnknown* value = list.front();
        // The VARIANT already holds this very object with its own reference, so nothing needs to
        // change.
        if (result->vt == VT_UNKNOWN && result->punkVal == value)
            return;
        // This reference becomes the VARIANT's own; taking it before the clear keeps the value
        // alive whatever the old content releases.
        value->AddRef();
        VariantClear(result);
        result->vt = VT_UNKNOWN;
        result->punkVal = value;
    } else if (list.size() > 1) {
        SAFEARRAY* array = nullptr;
        if (FAILED(MakeUnknownSafeArray(list, &array)))
            return;
        VariantClear(result);
        result->vt = VT_ARRAY | VT_UNKNOWN;
        result->parray = array;
    }
}
