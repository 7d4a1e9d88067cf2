// The functions the module exports to its hosts, with C linkage.
#ifndef ZXQE_DLLEXPORTS_H
#define ZXQE_DLLEXPORTS_H

#include "win/unknwn.h"

// The cached class factory of a class of the object map, asked for riid. The out pointer is
// null on failure; CLASS_E_CLASSNOTAVAILABLE for a class the module does not serve.
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
// S_OK when no object or factory lock of the module is alive, S_FALSE otherwise.
STDAPI DllCanUnloadNow(void);
// Writes the compatibility values of the four classes (failures passed over), then registers
// each class of the object map in map order and the type library; returns the result of the
// classes' registration (the first failure ends it).
STDAPI DllRegisterServer(void);
// Removes the compatibility values, unregisters the classes and the type library, then has a
// copy of the module that is still registered for QESession in either registry view registered
// again (qereregistration.h). Returns the result of the classes' unregistration.
STDAPI DllUnregisterServer(void);

#endif
