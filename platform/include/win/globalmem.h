/* Global memory: blocks reached through handles of a process-wide handle table, shared by the
   engine and every driver module. A handle is never the address of its data: GlobalLock gives
   the address. Handles that are not live (forged, freed, or from a reused table slot) are
   recognised without being dereferenced: GlobalFlags answers GMEM_INVALID_HANDLE, GlobalLock
   null, GlobalSize 0, GlobalUnlock FALSE, GlobalReAlloc null and GlobalFree the handle itself,
   each with last error ERROR_INVALID_HANDLE. Safe to call from any thread. Plain C. */
#ifndef ZX_WIN_GLOBALMEM_H
#define ZX_WIN_GLOBALMEM_H

#include "win/hresult.h"

#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_NOCOMPACT 0x0010u
#define GMEM_NODISCARD 0x0020u
#define GMEM_ZEROINIT 0x0040u
#define GMEM_MODIFY 0x0080u
#define GMEM_DISCARDABLE 0x0100u
#define GMEM_NOT_BANKED 0x1000u
#define GMEM_SHARE 0x2000u
#define GMEM_DDESHARE 0x2000u
#define GMEM_LOCKCOUNT 0x00FFu
#define GMEM_DISCARDED 0x4000u
#define GMEM_INVALID_HANDLE 0x8000u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

ZX_EXTERN_C_BEGIN

/* GMEM_MOVEABLE blocks count their locks; fixed ones always report a lock count of 0. A
   moveable block of 0 bytes is discarded: it cannot be locked and its flags show
   GMEM_DISCARDED. Other flags (GMEM_SHARE, GMEM_DISCARDABLE, ...) are accepted and ignored. */
ZX_PLATFORM_API HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
/* Resizes the block and returns the same handle, or null (the block unchanged) on failure.
   A locked moveable block or a fixed block is resized only in place unless flags hold
   GMEM_MOVEABLE; GMEM_ZEROINIT zeroes the bytes that growth adds. With GMEM_MODIFY only the
   attributes change: GMEM_MOVEABLE makes a fixed block moveable. */
ZX_PLATFORM_API HGLOBAL GlobalReAlloc(HGLOBAL memory, SIZE_T bytes, UINT flags);
ZX_PLATFORM_API LPVOID GlobalLock(HGLOBAL memory);
/* TRUE while the block stays locked; FALSE once unlocked (last error NO_ERROR), or when it was
   not locked (ERROR_NOT_LOCKED). */
ZX_PLATFORM_API BOOL GlobalUnlock(HGLOBAL memory);
ZX_PLATFORM_API SIZE_T GlobalSize(HGLOBAL memory);
/* The lock count in the low byte (GMEM_LOCKCOUNT) and GMEM_DISCARDED, or GMEM_INVALID_HANDLE. */
ZX_PLATFORM_API UINT GlobalFlags(HGLOBAL memory);
/* Null on success (also for a null handle, which frees nothing); the handle when it is not
   live. A locked block is freed as well. */
ZX_PLATFORM_API HGLOBAL GlobalFree(HGLOBAL memory);

ZX_EXTERN_C_END

#endif
