/* The registry: HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT with their 64-bit and
   32-bit views. Every call returns a Win32 error code (ERROR_SUCCESS = 0).

   Where it is kept: one file per root and view, "user64.zxreg", "user32.zxreg",
   "machine64.zxreg" and "machine32.zxreg", in the folder named by the environment variable
   ZX_REGISTRY_DIR (read on every call, so a change takes effect at once). When it is unset or
   empty, the per-user files are in $XDG_CONFIG_HOME/zxqe/registry (default
   ~/.config/zxqe/registry, private to the user) and the machine-wide ones in
   /var/lib/zxqe/registry (readable by everyone, written by whoever may write there, as an
   administrator may write HKEY_LOCAL_MACHINE). A file is replaced whole by each change or
   transaction (a new file renamed over the old one, under an advisory lock), so threads and
   processes may read and write at the same time, and a file is never left half-written. A damaged file reads as empty,
   is reported once on standard error and is kept beside the new one by the first change.

   Roots and views: HKEY_CLASSES_ROOT is HKEY_LOCAL_MACHINE\SOFTWARE\Classes, of the same view
   (there is no per-user part of it). KEY_WOW64_32KEY selects the 32-bit view, a tree of its own
   for each root; KEY_WOW64_64KEY or neither flag selects the 64-bit one. The flags choose the
   view when a predefined root is opened; a key opened below an open key keeps that key's view.

   Names: key and value names compare without regard to case (simple Unicode case folding,
   win/casefold.h) and keep the case they were created with; subkeys enumerate in that
   case-folded order, values in the order they were first set. Key paths use "\"; empty names
   (a trailing or doubled "\") are skipped, a leading "\" gives ERROR_BAD_PATHNAME. A key name
   is at most 255 characters, a value name at most 16383, keys nest at most 512 deep.

   Access: an open key allows what its REGSAM asked for (KEY_QUERY_VALUE to read values and
   information, KEY_SET_VALUE to set and delete values, KEY_CREATE_SUB_KEY to create subkeys,
   KEY_ENUMERATE_SUB_KEYS to list them), else ERROR_ACCESS_DENIED; the predefined roots allow
   everything. A key deleted while open gives ERROR_KEY_DELETED.

   Buffers follow the Win32 rules: data is stored and returned as given (a string is terminated
   only if its writer included the terminator); a null data pointer with a size pointer asks for
   the size; a data buffer too small gives ERROR_MORE_DATA with the size needed; a name buffer
   too small for the name and its terminator gives ERROR_MORE_DATA and leaves the size as it
   was; on success a name size is the length without the terminator. Keys have no class (an
   empty one is reported). */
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
#define REG_DWORD_LITTLE_ENDIAN 4u
#define REG_DWORD_BIG_ENDIAN 5u
#define REG_LINK 6u
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u
#define REG_QWORD_LITTLE_ENDIAN 11u

#define REG_OPTION_NON_VOLATILE 0u
#define REG_OPTION_VOLATILE 1u
#define REG_OPTION_OPEN_LINK 8u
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

/* Calls of this platform's own.

   Transactions: between ZxRegBeginTransaction and the matching ZxRegEndTransaction, the calling
   thread's registry calls on the tree of `key` (a predefined root in the view of `sam`, or an
   open key) read and change a copy of that tree, taken once the begin holds the tree's lock.
   The lock is held to the end: other threads and processes read the tree as it was, and their
   changes wait. The end writes the copy in one write when `commit` is non-zero and anything
   changed, so readers see all the changes or none; otherwise it drops the copy. A begin on a
   tree that the thread holds already nests and only counts: the outermost end writes or drops
   (an end without a begin gives ERROR_INVALID_FUNCTION). The thread keeps the tree of the
   begin, in its folder, to the end, also when the environment names another folder meanwhile.
   A thread that holds several trees begins the per-user ones before the machine-wide ones. A begin fails as a change would, for
   example with ERROR_ACCESS_DENIED in a folder that this user may not write. */
ZX_PLATFORM_API LSTATUS ZxRegBeginTransaction(HKEY key, REGSAM sam);
ZX_PLATFORM_API LSTATUS ZxRegEndTransaction(HKEY key, REGSAM sam, BOOL commit);

/* Where the tree of `key` (as above) is kept and how often it was written. `folder` receives
   the folder as the environment names it now (empty when none is known) with its terminator,
   and *cchFolder its length; a buffer too small gives ERROR_MORE_DATA and the size it needs
   with the terminator. `writeCount` receives how often the tree's file has been written (one
   more for every change or transaction that wrote it; 0 while there is no file). Either may
   be null. */
ZX_PLATFORM_API LSTATUS ZxRegQueryStore(HKEY key, REGSAM sam, LPWSTR folder, LPDWORD cchFolder,
                                        ULONGLONG* writeCount);

ZX_EXTERN_C_END

#endif
