/*
 * Fills the module's registry script with one class's ids and names and runs it to register or
 * unregister that class. The ids are turned into text first, then the script is fetched and the
 * names are built, so a failure in any of these steps returns before the script runs.
 */
#include "qeclassregistration.h"

#include "atl/commodule.h"
#include "qeguids.h"
#include "zxqe_registry.h"

#include <new>
#include <string>

namespace {

// The version in the class's help string, its ProgID and the type library version.
constexpr std::u16string_view kVersion = u"13";

// The registry form of an id, "{...}"; false when it gives no text.
bool registryFormOf(REFGUID id, WCHAR (&text)[39]) {
    // The 39 characters are 38 for the braced id and one terminator. StringFromGUID2 counts the
    // terminator and gives 0 when the buffer is too small, so only a result above 1 means text.
    return StringFromGUID2(&id, text, 39) > 1 && text[0] != 0;
}

} // namespace

HRESULT QEUpdateClassRegistry(REFCLSID clsid, std::u16string_view className, BOOL bRegister) {
    WCHAR classText[39];
    WCHAR libraryText[39];
    if (!registryFormOf(clsid, classText) || !registryFormOf(LIBID_ZXQUERYENGINE, libraryText))
        return E_OUTOFMEMORY;
    const char16_t* script = zxqeRegistryScript(IDR_ZXQE_REGISTRY);
    if (!script)
        return HRESULT_FROM_WIN32(ERROR_RESOURCE_DATA_NOT_FOUND);
    try {
        std::u16string helpString(u"Zerlith QueryEngine ");
        helpString += className;
        helpString += u' ';
        helpString += kVersion;
        std::u16string versionIndependent(u"QueryEngine.");
        versionIndependent += className;
        std::u16string progId(versionIndependent);
        progId += u'.';
        progId += kVersion;
        const std::u16string version(kVersion);
        // The entries only point into the buffers and strings above, which must therefore stay
        // alive and unchanged until the call returns; the null pair ends the list.
        const AtlRegMapEntry replacements[] = {
            {u"ClassUUID", classText},
            {u"HelpString", helpString.c_str()},
            {u"TypeLibVersion", version.c_str()},
            {u"TypeLibUUID", libraryText},
            {u"ProgID", progId.c_str()},
            {u"viProgID", versionIndependent.c_str()},
            {nullptr, nullptr},
        };
        return g_AtlModule.UpdateRegistryFromScript(script, bRegister, replacements);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
