// A registry script read into its keys and values (the language of atl/registrar.h), with every
// replacement already made.
#ifndef ZX_ATL_REGISTRYSCRIPT_H
#define ZX_ATL_REGISTRYSCRIPT_H

#include "win/registry.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zx::atl {

using Replacements = std::vector<std::pair<std::u16string, std::u16string>>;

struct ScriptValue {
    DWORD type = REG_SZ; // REG_SZ or REG_DWORD
    std::u16string text; // REG_SZ
    DWORD number = 0;    // REG_DWORD
};

// A key (with its default value and the entries below it) or a named value of its parent key.
struct ScriptEntry {
    enum class Kind { Key, NamedValue };
    enum class Rule { Plain, ForceRemove, NoRemove, Delete };

    Kind kind = Kind::Key;
    Rule rule = Rule::Plain;
    std::u16string name;
    std::optional<ScriptValue> value;
    std::vector<ScriptEntry> children;
};

struct ScriptRoot {
    HKEY root = nullptr;
    std::vector<ScriptEntry> entries;
};

/// Blocks nest at most this deep (a root's block is at depth 1).
constexpr size_t kMaxScriptNesting = 1024;

/// Reads the whole script; false (with `out` in any state) when it has a fault, nests deeper
/// than kMaxScriptNesting or names a replacement that `replacements` does not hold.
bool parseRegistryScript(std::u16string_view script, const Replacements& replacements,
                         std::vector<ScriptRoot>& out);

} // namespace zx::atl

#endif
