/* Loadable modules over the dynamic loader. An HMODULE is the loader's handle of the shared
   object; a module stays loaded until FreeLibrary was called as often as it was loaded.

   Names: a trailing ".dll" (any letter case) becomes ".so"; a file name without an extension
   gets ".so" (a trailing "." means "no extension" and is dropped). The resulting file name is
   tried as it is first, then in lower case (only the file name, never the folder), so
   "ZXDB_SQLITE.DLL" finds zxdb_sqlite.so. Folders are separated by '/'.

   Where a name is looked for:
   - with a folder (it contains '/'): only there; a relative folder is taken from the current
     directory and the module is recorded with its absolute path;
   - a bare file name: first the folder of the process's main program, then the dynamic loader's
     own search (LD_LIBRARY_PATH, the run path of the platform library, the loader cache, the
     system folders).
   A module's own dependencies are found through its run path ($ORIGIN for ours), which is what
   LOAD_WITH_ALTERED_SEARCH_PATH asks for; the flag is accepted and needs no further work.

   Failing calls set the thread's last error (GetLastError, win/environment.h). */
#ifndef ZX_WIN_MODULE_H
#define ZX_WIN_MODULE_H

#include "win/hresult.h"

/* What GetProcAddress returns, to be cast to the entry point's own type. It is void(void)
   rather than Windows' INT_PTR(void) because compilers let that type be cast to any other
   function type without a warning. */
typedef void (*FARPROC)(void);

/* LoadLibraryExW flags. Only LOAD_WITH_ALTERED_SEARCH_PATH and LOAD_IGNORE_CODE_AUTHZ_LEVEL are
   honoured; the data-file and search-order flags cannot be and give ERROR_INVALID_PARAMETER. */
#define DONT_RESOLVE_DLL_REFERENCES 0x00000001u
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002u
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008u
#define LOAD_IGNORE_CODE_AUTHZ_LEVEL 0x00000010u
#define LOAD_LIBRARY_AS_IMAGE_RESOURCE 0x00000020u
#define LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE 0x00000040u
#define LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR 0x00000100u
#define LOAD_LIBRARY_SEARCH_APPLICATION_DIR 0x00000200u
#define LOAD_LIBRARY_SEARCH_USER_DIRS 0x00000400u
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800u
#define LOAD_LIBRARY_SEARCH_DEFAULT_DIRS 0x00001000u

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001u
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002u
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004u

/* Process error mode: stored and handed back; Linux shows no error boxes to suppress. */
#define SEM_FAILCRITICALERRORS 0x0001u
#define SEM_NOGPFAULTERRORBOX 0x0002u
#define SEM_NOALIGNMENTFAULTEXCEPT 0x0004u
#define SEM_NOOPENFILEERRORBOX 0x8000u

ZX_EXTERN_C_BEGIN

/* Null when the module cannot be loaded: ERROR_MOD_NOT_FOUND (also when the file exists but the
   loader refuses it or one of its dependencies), ERROR_INVALID_PARAMETER for a null name. */
ZX_PLATFORM_API HMODULE LoadLibraryW(LPCWSTR fileName);
/* file is reserved and must be null. */
ZX_PLATFORM_API HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE file, DWORD flags);
ZX_PLATFORM_API BOOL FreeLibrary(HMODULE module);
/* Only names the module itself defines are found, not those of its dependencies; ordinals are
   not supported. Null with ERROR_PROC_NOT_FOUND when there is no such name. */
ZX_PLATFORM_API FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
/* The module's absolute path (null: the main program). Returns the length without the
   terminator; when the buffer is too small, the truncated path with a terminator, the value
   size and ERROR_INSUFFICIENT_BUFFER; 0 on failure. */
ZX_PLATFORM_API DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
/* A loaded module by name (null: the main program) without adding a reference. */
ZX_PLATFORM_API HMODULE GetModuleHandleW(LPCWSTR moduleName);
/* With GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, moduleName is an address inside the module (so
   a module finds its own handle). Adds a reference unless UNCHANGED_REFCOUNT; PIN keeps the
   module loaded for the life of the process. */
ZX_PLATFORM_API BOOL GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module);
ZX_PLATFORM_API UINT SetErrorMode(UINT mode);
ZX_PLATFORM_API UINT GetErrorMode(void);

ZX_EXTERN_C_END

#endif
