/* The registry: HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT with their 64-bit and
   32-bit views, kept as files in one folder (see registrystore.h for where). Key names compare
   without regard to case. Every call returns a Win32 error code (ERROR_SUCCESS = 0). */
#ifndef ZX_WIN_REGISTRY_H
#define ZX_WIN_REGISTRY_H

#include "win/hresult.h"

typedef DWORD REGSAM;
typedef LONG LSTATUS;

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)0x80000002u)

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_WOW64_64KEY 0x0100u
#define KEY_WOW64_32KEY 0x0200u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_EXECUTE 0x20019u
#define KEY_ALL_ACCESS 0xF003Fu

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u

#define REG_OPTION_NON_VOLATILE 0u
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

ZX_EXTERN_C_BEGIN

ZX_PLATFORM_API LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM sam,
                                      PHKEY result);
ZX_PLATFORM_API LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass,
                                        DWORD options, REGSAM sam, void* security, PHKEY result,
                                        LPDWORD disposition);
ZX_PLATFORM_API LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved,
                                         LPDWORD type, LPBYTE data, LPDWORD cbData);
ZX_PLATFORM_API LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type,
                                       const BYTE* data, DWORD cbData);
ZX_PLATFORM_API LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName);
ZX_PLATFORM_API LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey);
ZX_PLATFORM_API LSTATUS RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM sam, DWORD reserved);
ZX_PLATFORM_API LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey);
ZX_PLATFORM_API LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD cchName,
                                      LPDWORD reserved, LPWSTR keyClass, LPDWORD cchClass,
                                      FILETIME* lastWriteTime);
ZX_PLATFORM_API LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName,
                                      LPDWORD cchValueName, LPDWORD reserved, LPDWORD type,
                                      LPBYTE data, LPDWORD cbData);
ZX_PLATFORM_API LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD cchClass,
                                         LPDWORD reserved, LPDWORD subKeys,
                                         LPDWORD maxSubKeyLen, LPDWORD maxClassLen,
                                         LPDWORD values, LPDWORD maxValueNameLen,
                                         LPDWORD maxValueLen, LPDWORD securityDescriptor,
                                         FILETIME* lastWriteTime);
ZX_PLATFORM_API LSTATUS RegCloseKey(HKEY key);

ZX_EXTERN_C_END

#endif
