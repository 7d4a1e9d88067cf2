/* Fixed-width types of the platform interface. Plain C so that driver modules written in C can
   include it. Every width matches 64-bit Windows: LONG and ULONG are 32-bit, WCHAR is UTF-16. */
#ifndef ZX_WIN_WINTYPES_H
#define ZX_WIN_WINTYPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
/* Maps Windows type names onto fixed-width C types so that C and C++ modules agree on sizes and
   layouts across library boundaries. The macros supply C linkage and symbol visibility, and the
   assertions at the end stop the build when a checked width is wrong. */
#define ZX_EXTERN_C extern "C"
#define ZX_EXTERN_C_BEGIN extern "C" {
#define ZX_EXTERN_C_END }
#else
#include <uchar.h>
#define ZX_EXTERN_C
#define ZX_EXTERN_C_BEGIN
#define ZX_EXTERN_C_END
#endif

/* Functions of the platform libraries are exported from them; everything else is hidden. */
#define ZX_PLATFORM_API __attribute__((visibility("default")))
#define WINAPI
#define STDAPI ZX_EXTERN_C ZX_PLATFORM_API HRESULT
#define STDMETHODCALLTYPE

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint64_t DWORD64;
typedef uint64_t ULONGLONG;
typedef int64_t LONGLONG;
/* Not long, which is 64 bits on LP64 systems such as 64-bit Linux. */
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int32_t INT;
typedef uint32_t UINT;
typedef int8_t CHAR;
typedef uint8_t UCHAR;
typedef int32_t BOOL;
typedef uint8_t BOOLEAN;
typedef int16_t VARIANT_BOOL;
typedef int32_t HRESULT;
typedef int32_t SCODE;
typedef uint32_t LCID;
typedef uint16_t LANGID;
typedef double DATE;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef size_t SIZE_T;
typedef void VOID;
typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef DWORD* LPDWORD;
typedef BYTE* LPBYTE;
typedef const BYTE* LPCBYTE;
typedef LONG* LPLONG;

#ifdef __cplusplus
typedef char16_t WCHAR;
#else
typedef char16_t WCHAR;
#endif
typedef WCHAR OLECHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
/* The compiler sees the same type as LPOLESTR, so it cannot catch a plain string passed where a
   length-prefixed BSTR is needed. */
typedef OLECHAR* BSTR;
typedef char* LPSTR;
typedef const char* LPCSTR;

typedef void* HANDLE;
typedef HANDLE* LPHANDLE;
/* An incomplete struct per handle kind keeps HINSTANCE, HKEY and HWND from converting into one
   another. */
typedef struct HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef struct HKEY__* HKEY;
typedef HKEY* PHKEY;
typedef struct HWND__* HWND;
typedef void* HGLOBAL;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;

#define TRUE 1
#define FALSE 0
/* All 16 bits set, so it differs from TRUE (-1 against 1); compare with VARIANT_FALSE instead. */
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)
#define MAX_PATH 260
#define INFINITE 0xFFFFFFFFu
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)

/* Two 32-bit halves keep the alignment at 4. Widen the high half before shifting: high 1, low 0 is
   4294967296. */
typedef struct _FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME;

typedef struct _SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
} SYSTEMTIME, *LPSYSTEMTIME;

#ifdef __cplusplus
static_assert(sizeof(WCHAR) == 2, "WCHAR is UTF-16");
static_assert(sizeof(LONG) == 4, "LONG is 32-bit");
/* Eight 16-bit fields without padding: 8 * 2 = 16 bytes. */
static_assert(sizeof(SYSTEMTIME) == 16, "SYSTEMTIME layout");
#else
_Static_assert(sizeof(WCHAR) == 2, "WCHAR is UTF-16");
_Static_assert(sizeof(LONG) == 4, "LONG is 32-bit");
#endif

#endif
