// Class ids from ProgIDs (see win/comactivation.h).
#include "win/comactivation.h"

#include "registrytext.h"
#include "win/registry.h"

#include <new>
#include <string>

namespace {

constexpr int kMaxCurVerDepth = 8;

// An empty name or one with a backslash would name another key.
bool isProgIdName(const std::u16string& name) {
    return !name.empty() && name.find(u'\\') == std::u16string::npos;
}

bool classIdOf(const std::u16string& progId, CLSID& clsid) {
    const auto text = zx::readRegistryText(HKEY_CLASSES_ROOT, progId + u"\\CLSID");
    return text && SUCCEEDED(CLSIDFromString(text->c_str(), &clsid));
}

// The current version's class id first, then the key's own.
bool resolve(const std::u16string& progId, int depth, CLSID& clsid) {
    if (depth < kMaxCurVerDepth) {
        const auto current = zx::readRegistryText(HKEY_CLASSES_ROOT, progId + u"\\CurVer");
        if (current && isProgIdName(*current) && *current != progId &&
            resolve(*current, depth + 1, clsid))
            return true;
    }
    return classIdOf(progId, clsid);
}

} // namespace

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid) {
    if (!clsid)
        return E_INVALIDARG;
    *clsid = CLSID{};
    if (!progId)
        return E_INVALIDARG;
    try {
        const std::u16string name(progId);
        if (!isProgIdName(name))
            return CO_E_CLASSSTRING;
        CLSID found{};
        if (!resolve(name, 0, found))
            return CO_E_CLASSSTRING;
        *clsid = found;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
