#include "atl/registrar.h"

#include "registryscript.h"
#include "registryscriptrunner.h"
#include "win/casefold.h"

#include <algorithm>
#include <new>

HRESULT CRegObject::AddReplacement(LPCOLESTR key, LPCOLESTR item) {
    if (!key || !*key || !item)
        return E_INVALIDARG;
    try {
        const std::u16string_view name(key);
        const auto same =
            std::find_if(replacements_.begin(), replacements_.end(),
                         [&](const auto& r) { return zx::equalsFolded(r.first, name); });
        if (same != replacements_.end())
            same->second = item;
        else
            replacements_.emplace_back(name, item);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CRegObject::ClearReplacements() {
    replacements_.clear();
    return S_OK;
}

HRESULT CRegObject::StringRegister(LPCOLESTR script) {
    return run(script, true);
}

HRESULT CRegObject::StringUnregister(LPCOLESTR script) {
    return run(script, false);
}

HRESULT CRegObject::run(LPCOLESTR script, bool doRegister) {
    if (!script)
        return E_INVALIDARG;
    try {
        std::vector<zx::atl::ScriptRoot> roots;
        if (!zx::atl::parseRegistryScript(script, replacements_, roots))
            return DISP_E_EXCEPTION;
        return doRegister ? zx::atl::registerScript(roots) : zx::atl::unregisterScript(roots);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
