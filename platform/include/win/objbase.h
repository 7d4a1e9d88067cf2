/* COM apartments, and (in C++) the creation of objects by class id (win/comactivation.h).
   Each thread counts its own CoInitializeEx calls: the first one fixes the
   thread's concurrency model and answers S_OK, later ones with the same model answer S_FALSE,
   and one asking for the other model answers RPC_E_CHANGED_MODE and is not counted. Each
   successful call is balanced by one CoUninitialize; the last one leaves the thread without an
   apartment, and a later CoInitializeEx may then choose either model. */
#ifndef ZX_WIN_OBJBASE_H
#define ZX_WIN_OBJBASE_H

#include "win/hresult.h"

#ifdef __cplusplus
#include "win/comactivation.h"
#endif

#define COINIT_MULTITHREADED 0x0u
#define COINIT_APARTMENTTHREADED 0x2u
#define COINIT_DISABLE_OLE1DDE 0x4u
#define COINIT_SPEED_OVER_MEMORY 0x8u

/* The calling thread's apartment, as ZxGetThreadApartment reports it. */
typedef enum ZxApartmentKind {
    ZX_APARTMENT_NONE = 0,
    ZX_APARTMENT_STA = 1,
    ZX_APARTMENT_MTA = 2
} ZxApartmentKind;

ZX_EXTERN_C_BEGIN

/* E_INVALIDARG for a non-null reserved argument or an unknown flag. */
ZX_PLATFORM_API HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
/* CoInitializeEx with COINIT_APARTMENTTHREADED. */
ZX_PLATFORM_API HRESULT CoInitialize(LPVOID reserved);
/* Does nothing on a thread that has no apartment. */
ZX_PLATFORM_API void CoUninitialize(void);
ZX_PLATFORM_API ZxApartmentKind ZxGetThreadApartment(void);

ZX_EXTERN_C_END

#endif
