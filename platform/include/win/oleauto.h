/* BSTR: a 32-bit byte length before the first character and a terminating zero after the last,
   allocated and freed only by these calls. Including this header also brings the VARIANT, value
   conversion, comparison, date and SAFEARRAY calls, as on the platform. */
#ifndef ZX_WIN_OLEAUTO_H
#define ZX_WIN_OLEAUTO_H

#include "win/oaidl.h"

ZX_EXTERN_C_BEGIN

ZX_PLATFORM_API BSTR SysAllocString(const OLECHAR* text);
ZX_PLATFORM_API BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
ZX_PLATFORM_API BSTR SysAllocStringByteLen(LPCSTR bytes, UINT length);
ZX_PLATFORM_API INT SysReAllocString(BSTR* target, const OLECHAR* text);
ZX_PLATFORM_API INT SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length);
ZX_PLATFORM_API void SysFreeString(BSTR text);
ZX_PLATFORM_API UINT SysStringLen(BSTR text);
ZX_PLATFORM_API UINT SysStringByteLen(BSTR text);

ZX_PLATFORM_API LPVOID CoTaskMemAlloc(SIZE_T size);
ZX_PLATFORM_API LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T size);
ZX_PLATFORM_API void CoTaskMemFree(LPVOID block);

ZX_EXTERN_C_END

#include "win/safearray.h"
#include "win/varcmp.h"
#include "win/varconv.h"
#include "win/vardate.h"
#include "win/vardecimal.h"
#include "win/variant.h"

#endif
