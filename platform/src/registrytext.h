// Reading a key's text value in one call, for the layer's own lookups in the registry (server
// modules, ProgIDs, application paths).
#ifndef ZX_PLATFORM_REGISTRYTEXT_H
#define ZX_PLATFORM_REGISTRYTEXT_H

#include "win/registry.h"

#include <optional>
#include <string>
#include <string_view>

namespace zx {

/// The value `name` (empty: the default value) of root\path, opened with the view flags in
/// `view`, when it is REG_SZ or REG_EXPAND_SZ: the text up to its first zero, however it was
/// stored (with or without a terminator). Nothing when the key or value is missing or of
/// another type.
std::optional<std::u16string> readRegistryText(HKEY root, std::u16string_view path,
                                               std::u16string_view name = {}, REGSAM view = 0);

} // namespace zx

#endif
