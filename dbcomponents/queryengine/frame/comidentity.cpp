// COM identity: two interface pointers belong to one object when they answer the same IUnknown.
#include "comidentity.h"

namespace {

// The object's IUnknown, without keeping the reference the query added; null when it does not
// answer.
IUnknown* identityOf(IUnknown* itf) noexcept {
    void* identity = nullptr;
    if (FAILED(itf->QueryInterface(IID_IUnknown, &identity)) || !identity)
        return nullptr;
    static_cast<IUnknown*>(identity)->Release();
    return static_cast<IUnknown*>(identity);
}

} // namespace

bool IsSameObject(IUnknown* a, IUnknown* b) noexcept {
    if (!a || !b)
        return a == b;
    if (a == b)
        return true;
    IUnknown* identityA = identityOf(a);
    IUnknown* identityB = identityOf(b);
    return identityA && identityA == identityB;
}
