/* File version information. Each module and program of ours carries its fixed file-version block
   (VS_FIXEDFILEINFO) in the ELF section ".zxversion" (cmake/zxversion.c.in); these calls read it
   from the file, without loading it. A file without that section (not ELF, damaged, truncated,
   missing, or simply not ours) has no version information: GetFileVersionInfoSizeW answers 0.

   The information block has the layout of the root of a version resource: wLength, wValueLength,
   wType, the key "VS_VERSION_INFO", padding to 32 bits, then the VS_FIXEDFILEINFO. There are no
   string or translation tables; VerQueryValueW knows only the root block "\". */
#ifndef ZX_WIN_VERSION_H
#define ZX_WIN_VERSION_H

#include "win/hresult.h"

#define VS_FFI_SIGNATURE 0xFEEF04BDu
#define VS_FFI_STRUCVERSION 0x00010000u
#define VS_FFI_FILEFLAGSMASK 0x0000003Fu
#define VOS_NT_WINDOWS32 0x00040004u
#define VFT_UNKNOWN 0u
#define VFT_APP 1u
#define VFT_DLL 2u

typedef struct tagVS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
} VS_FIXEDFILEINFO;

ZX_EXTERN_C_BEGIN

/* The size of the file's version information, 0 when it has none (last error
   ERROR_FILE_NOT_FOUND for a file that cannot be opened, ERROR_BAD_FORMAT for one that is not a
   sound ELF file, ERROR_RESOURCE_TYPE_NOT_FOUND for one without a version block). *handle, when
   given, is set to 0. */
ZX_PLATFORM_API DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle);
/* Fills data with the version information; FALSE (ERROR_INSUFFICIENT_BUFFER) when length is
   below the size GetFileVersionInfoSizeW gives, and as that call when there is none. handle is
   ignored. */
ZX_PLATFORM_API BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD length, LPVOID data);
/* For subBlock "\": *buffer points to the VS_FIXEDFILEINFO inside block, *length is its size.
   FALSE for any other sub-block or a block that is not version information. */
ZX_PLATFORM_API BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length);

ZX_EXTERN_C_END

#endif
