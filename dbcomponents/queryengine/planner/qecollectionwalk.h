// The walk over the items of one of the query's collections (fields, sort fields, parameter
// values, links, TopN infos, tables), by index in collection order, whatever the type of the
// collection's index.
#ifndef ZXQE_PLANNER_QECOLLECTIONWALK_H
#define ZXQE_PLANNER_QECOLLECTIONWALK_H

#include "atl/comptr.h"
#include "atl/comvariant.h"

#include <type_traits>

// Calls visit(item) for each item, in order; a null collection has none and a null item is
// passed over. A visit may answer an HRESULT: the first failure (of the walk or of a visit)
// ends the walk and is returned.
template <class Item, class Collection, class Visit>
HRESULT ForEachCollectionItem(Collection* collection, Visit&& visit) {
    LONG count = 0;
    HRESULT hr = collection ? collection->get_Count(&count) : S_OK;
    for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
        CComPtr<Item> item;
        if constexpr (requires(Item * *out) { collection->get_Item(LONG(0), out); })
            hr = collection->get_Item(i, &item);
        else
            hr = collection->get_Item(CComVariant(int32_t(i)), &item);
        if (FAILED(hr) || !item)
            continue;
        if constexpr (std::is_void_v<std::invoke_result_t<Visit&, Item&>>)
            visit(*item.p);
        else
            hr = visit(*item.p);
    }
    return hr;
}

#endif
