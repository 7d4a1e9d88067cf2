/* The system's texts of failure codes: FormatMessageW with FORMAT_MESSAGE_FROM_SYSTEM.

   A text is known for each Win32 error code of win/hresult.h that the layer's calls return
   (registry, modules, files, kernel objects), for each HRESULT that wraps one of them
   (FACILITY_WIN32, as HRESULT_FROM_WIN32 makes it), and for the COM and OLE Automation codes of
   win/hresult.h that are not specific to one interface. Texts are English, one sentence, and
   end with a line break; with a maximum width (the low byte of the flags, usually
   FORMAT_MESSAGE_MAX_WIDTH_MASK) the line break is left out. They hold no inserts, so
   FORMAT_MESSAGE_IGNORE_INSERTS changes nothing and the argument list is never read.

   Offered: FORMAT_MESSAGE_FROM_SYSTEM, with FORMAT_MESSAGE_IGNORE_INSERTS and a maximum width;
   any other flag gives ERROR_INVALID_PARAMETER. The language is 0 (any), a default language
   (LANG_USER_DEFAULT 0x0400, LANG_SYSTEM_DEFAULT 0x0800), English (0x0009) or English (United
   States) (0x0409); any other gives ERROR_RESOURCE_LANG_NOT_FOUND. Returns the number of
   characters written without the terminator, or 0 with the thread's last error set:
   ERROR_MR_MID_NOT_FOUND for a code without a text, ERROR_INSUFFICIENT_BUFFER when the text
   and its terminator do not fit in `size` characters, ERROR_INVALID_PARAMETER for a null
   buffer. */
#ifndef ZX_WIN_FORMATMESSAGE_H
#define ZX_WIN_FORMATMESSAGE_H

#include "win/hresult.h"

#include <stdarg.h>

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100u
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200u
#define FORMAT_MESSAGE_FROM_STRING 0x00000400u
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800u
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000u
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000u
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FFu

ZX_EXTERN_C_BEGIN

ZX_PLATFORM_API DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId,
                                     DWORD languageId, LPWSTR buffer, DWORD size,
                                     va_list* arguments);

ZX_EXTERN_C_END

#endif
