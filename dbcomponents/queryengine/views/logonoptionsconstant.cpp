/*
 * Reads the setting into a 256-character stack buffer on each call and returns an owned copy, or
 * the built-in text otherwise.
 */
#include "logonoptionsconstant.h"

#include "configkeys.h"
#include "configregistry.h"

NQLib500::SWCharString LogonOptionsConstant() {
    char16_t configured[256];
    if (ReadRegistryValue(HKEY_LOCAL_MACHINE, kDatabaseOptionsKey, kLogonOptionsConstantValue,
                          configured, uint32_t(std::size(configured))))
        return NQLib500::SWCharString(configured);
    return NQLib500::SWCharString(kDefaultLogonOptionsConstant);
}
