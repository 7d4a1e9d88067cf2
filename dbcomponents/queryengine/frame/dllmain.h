// The module's entry routine. The module's load and unload code (dllentry.cpp) calls it with
// process attach and detach; a program that links the engine library calls it itself with its
// own handle.
#ifndef ZXQE_DLLMAIN_H
#define ZXQE_DLLMAIN_H

#include "win/wintypes.h"

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

// Process attach initialises the module object with the object map, creates the string-table
// manager and the session lock; process detach releases them in the reverse order. FALSE only
// when an allocation fails at attach.
BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved);

#endif
