// COM identity of two interface pointers.
#ifndef ZXQE_FRAME_COMIDENTITY_H
#define ZXQE_FRAME_COMIDENTITY_H

#include "atl/comptr.h"
#include "win/unknwn.h"

#include <algorithm>
#include <vector>

// True when both are null, or both answer the same IUnknown. An object that does not answer
// IUnknown is the same only as the very same pointer.
bool IsSameObject(IUnknown* a, IUnknown* b) noexcept;

// Whether the list holds an element that is the same object as `object`.
template <class I>
bool ContainsSameObject(const std::vector<CComPtr<I>>& list, I* object) noexcept {
    return std::any_of(list.begin(), list.end(),
                       [object](const CComPtr<I>& element) { return IsSameObject(element, object); });
}

// Appends the object (with a reference) unless it is null or the list holds it already; true
// when it was appended.
template <class I>
bool AddSameObjectOnce(std::vector<CComPtr<I>>& list, I* object) {
    if (!object || ContainsSameObject(list, object))
        return false;
    list.emplace_back(object);
    return true;
}

#endif
