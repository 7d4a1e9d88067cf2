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
// classes' registration (the first failure ends it). All of it is one registry transaction,
// written once: registrations and unregistrations at the same time take turns, and readers see
// the registry before or after, never half-registered. A registry that cannot be locked for
// writing fails the registration with that error before anything is done.
STDAPI DllRegisterServer(void);
// Removes the compatibility values and unregisters the classes and the type library, in one
// registry transaction as above; then has a copy of the module that is still registered for
// QESession in either registry view (as this unregistration leaves it) registered again
// (qereregistration.h). Returns the result of the classes' unregistration.
STDAPI DllUnregisterServer(void);

#endif
