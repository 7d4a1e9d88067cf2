// The functions the module exports to its hosts, with C linkage.
#ifndef ZXQE_DLLEXPORTS_H
#define ZXQE_DLLEXPORTS_H

#include "win/unknwn.h"

// The cached class factory of a class of the object map, asked for riid. The out pointer is
// null on failure; CLASS_E_CLASSNOTAVAILABLE for a class the module does not serve.
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
// S_OK when no object or factory lock of the module is alive, S_FALSE otherwise.
STDAPI DllCanUnloadNow(void);

#endif
