/*
 * Keeps, for each thread, a count of COM initializations and the apartment kind chosen by the
 * first. Every CoInitializeEx that succeeds must be paired with a CoUninitialize on the same
 * thread, and the kind can change only once the count is back at zero.
 */
#include "win/objbase.h"

namespace {

constexpr DWORD kKnownCoInitFlags =
    COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE | COINIT_SPEED_OVER_MEMORY;

struct ThreadApartment {
    ZxApartmentKind kind = ZX_APARTMENT_NONE;
    uint32_t count = 0;
};

constinit thread_local ThreadApartment t_apartment;

} // namespace

extern "C" {

HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit) {
    if (reserved || (coInit & ~kKnownCoInitFlags))
        return E_INVALIDARG;
    const ZxApartmentKind wanted =
        (coInit & COINIT_APARTMENTTHREADED) ? ZX_APARTMENT_STA : ZX_APARTMENT_MTA;
    ThreadApartment& apartment = t_apartment;
    if (apartment.count == 0) {
        apartment.kind = wanted;
        apartment.count = 1;
        return S_OK;
    }
    if (apartment.kind != wanted)
        return RPC_E_CHANGED_MODE;
    // S_FALSE is a success code, so it too must be balanced; RPC_E_CHANGED_MODE leaves the count
    // alone and must not be.
    ++apartment.count;
    return S_FALSE;
}

HRESULT CoInitialize(LPVOID reserved) {
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

void CoUninitialize(void) {
    ThreadApartment& apartment = t_apartment;
    if (apartment.count == 0)
        return;
    if (--apartment.count == 0)
        apartment.kind = ZX_APARTMENT_NONE;
}

ZxApartmentKind ZxGetThreadApartment(void) {
    return t_apartment.kind;
}

} // extern "C"
