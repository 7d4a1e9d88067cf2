/*
 * Applies a parsed script to the registry by walking its tree depth first, with an open key handle
 * for each level. registerEntry and registerEntries call each other, as do their unregister
 * counterparts, and the parser's nesting bound limits the recursion. Entries run in script order;
 * the first failure stops the walk and travels up as an HRESULT, leaving earlier changes to the
 * caller's transaction.
 */
#include "registryscriptrunner.h"

#include "atl/regkey.h"

namespace zx::atl {

namespace {

bool isMissing(LSTATUS status) {
    return status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND;
}

HRESULT resultOf(LSTATUS status) {
    return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status);
}

// Removes the key with everything below it; a key that is not there counts as removed.
HRESULT removeTree(HKEY parent, const std::u16string& name) {
    const LSTATUS status = RegDeleteTreeW(parent, name.c_str());
    return isMissing(status) ? S_OK : resultOf(status);
}

HRESULT setValue(HKEY key, const std::u16string& name, const ScriptValue& value) {
    if (value.type == REG_DWORD)
        return resultOf(RegSetValueExW(key, name.c_str(), 0, REG_DWORD,
                                       reinterpret_cast<const BYTE*>(&value.number),
                                       sizeof value.number));
    // The size is in bytes and includes the terminator: Both takes (4 + 1) * 2 = 10.
    return resultOf(RegSetValueExW(key, name.c_str(), 0, REG_SZ,
                                   reinterpret_cast<const BYTE*>(value.text.c_str()),
                                   DWORD((value.text.size() + 1) * sizeof(char16_t))));
}

HRESULT registerEntries(HKEY parent, const std::vector<ScriptEntry>& entries);
HRESULT unregisterEntries(HKEY parent, const std::vector<ScriptEntry>& entries);

HRESULT registerEntry(HKEY parent, const ScriptEntry& entry) {
    if (entry.kind == ScriptEntry::Kind::NamedValue)
        return setValue(parent, entry.name, *entry.value);
    // ForceRemove clears the old tree and goes on to create the key anew; Delete stops after the
    // removal. A key that was not there is no failure in either case.
    if (entry.rule == ScriptEntry::Rule::Delete || entry.rule == ScriptEntry::Rule::ForceRemove) {
        if (const HRESULT hr = removeTree(parent, entry.name); FAILED(hr))
            return hr;
        if (entry.rule == ScriptEntry::Rule::Delete)
            return S_OK;
    }
    CRegKey key;
    if (const LSTATUS status = key.Create(parent, entry.name.c_str(), KEY_ALL_ACCESS);
        status != ERROR_SUCCESS)
        return resultOf(status);
    // An empty value name addresses the key's default value.
    if (entry.value)
        if (const HRESULT hr = setValue(key, {}, *entry.value); FAILED(hr))
            return hr;
    return registerEntries(key, entry.children);
}

// A failed query counts as having subkeys, so in doubt the key stays. Values are not counted: a
// key that holds only values can still be removed.
bool hasSubkeys(HKEY key) {
    DWORD subkeys = 0;
    return RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
           subkeys > 0;
}

HRESULT unregisterEntry(HKEY parent, const ScriptEntry& entry) {
    if (entry.kind == ScriptEntry::Kind::NamedValue) {
        const LSTATUS status = RegDeleteValueW(parent, entry.name.c_str());
        return isMissing(status) ? S_OK : resultOf(status);
    }
    switch (entry.rule) {
    // Registration wrote nothing for this entry, and the key it removed cannot be brought back, so
    // there is nothing to undo.
    case ScriptEntry::Rule::Delete:
        return S_OK;
    case ScriptEntry::Rule::ForceRemove:
        return removeTree(parent, entry.name);
    case ScriptEntry::Rule::Plain:
    case ScriptEntry::Rule::NoRemove:
        break;
    }
    // The inner scope closes the key before it is deleted below; removable carries the decision
    // out.
    bool removable = false;
    {
        CRegKey key;
        const LSTATUS status = key.Open(parent, entry.name.c_str(), KEY_ALL_ACCESS);
        // Without the key nothing below it can exist, so its entries are skipped.
        if (isMissing(status))
            return S_OK;
        if (status != ERROR_SUCCESS)
            return resultOf(status);
        // Children go first, so that hasSubkeys counts only what is left once the script's own
        // removable keys are gone.
        if (const HRESULT hr = unregisterEntries(key, entry.children); FAILED(hr))
            return hr;
        removable = entry.rule == ScriptEntry::Rule::Plain && !hasSubkeys(key);
    }
    if (!removable)
        return S_OK;
    const LSTATUS status = RegDeleteKeyW(parent, entry.name.c_str());
    return isMissing(status) ? S_OK : resultOf(status);
}

HRESULT registerEntries(HKEY parent, const std::vector<ScriptEntry>& entries) {
    for (const ScriptEntry& entry : entries)
        if (const HRESULT hr = registerEntry(parent, entry); FAILED(hr))
            return hr;
    return S_OK;
}

HRESULT unregisterEntries(HKEY parent, const std::vector<ScriptEntry>& entries) {
    for (const ScriptEntry& entry : entries)
        if (const HRESULT hr = unregisterEntry(parent, entry); FAILED(hr))
            return hr;
    return S_OK;
}

} // namespace

HRESULT registerScript(const std::vector<ScriptRoot>& roots) {
    for (const ScriptRoot& root : roots)
        if (const HRESULT hr = registerEntries(root.root, root.entries); FAILED(hr))
            return hr;
    return S_OK;
}

HRESULT unregisterScript(const std::vector<ScriptRoot>& roots) {
    for (const ScriptRoot& root : roots)
        if (const HRESULT hr = unregisterEntries(root.root, root.entries); FAILED(hr))
            return hr;
    return S_OK;
}

} // namespace zx::atl
