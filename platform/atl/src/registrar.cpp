/*
 * Holds the named replacements of a registration and runs scripts with them. The parser turns the
 * script into a tree of roots and entries, a transaction is begun for each root that occurs in the
 * tree, and the runner applies the tree before the commit. Replacements stay after a run, so
 * several scripts can use them until ClearReplacements.
 */
#include "atl/registrar.h"

#include "atl/registrytransaction.h"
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
        // Adding Module after MODULE overwrites the data and keeps the first spelling.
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
        // One transaction on each tree the script names, the per-user one first.
        CRegistryTransaction transaction;
        // The order of this list, not of the script, decides the order of the begins, and a root
        // written twice is begun once. If a later begin fails, the return destroys the transaction
        // object, which ends the earlier ones without writing.
        for (const HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT}) {
            const bool named = std::any_of(roots.begin(), roots.end(),
                                           [root](const auto& r) { return r.root == root; });
            if (named)
                if (const LSTATUS status = transaction.Begin(root); status != ERROR_SUCCESS)
                    return HRESULT_FROM_WIN32(status);
        }
        const HRESULT hr =
            doRegister ? zx::atl::registerScript(roots) : zx::atl::unregisterScript(roots);
        // What was done before a failure is kept, as it would be without the transaction.
        const LSTATUS status = transaction.Commit();
        // A failure of the run outranks one of the commit, whose status is returned only when hr
        // succeeded.
        return FAILED(hr) || status == ERROR_SUCCESS ? hr : HRESULT_FROM_WIN32(status);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
