// The registration routine of each class of the object map: the module's registry script, filled
// in with the class's own names and ids.
#ifndef ZXQE_QECLASSREGISTRATION_H
#define ZXQE_QECLASSREGISTRATION_H

#include "win/guid.h"

#include <string_view>

// Runs the registry script for one class in the given direction, with the replacements ClassUUID,
// HelpString ("Zerlith QueryEngine <class> 13"), TypeLibVersion ("13"), TypeLibUUID, ProgID
// ("QueryEngine.<class>.13") and viProgID ("QueryEngine.<class>"); the module adds its own path.
// E_OUTOFMEMORY when an id cannot be written as text; otherwise the registrar's result.
HRESULT QEUpdateClassRegistry(REFCLSID clsid, std::u16string_view className, BOOL bRegister);

// Declares the static UpdateRegistry that the object map takes as the class's registration
// routine. Used inside a class derived from CComCoClass.
#define DECLARE_QE_REGISTRY(className)                                                             \
    static HRESULT WINAPI UpdateRegistry(BOOL bRegister) {                                         \
        return QEUpdateClassRegistry(GetObjectCLSID(), className, bRegister);                      \
    }

#endif
