// The engine's registry scripts, by resource id: built from resources/registry/ at build time and
// linked into the engine module, where each class's registration routine runs them.
#ifndef ZXQE_REGISTRY_H
#define ZXQE_REGISTRY_H

#include <cstdint>

/// The registry script of the module: the keys of its four classes, filled in per class from
/// the class's replacements.
inline constexpr uint32_t IDR_ZXQE_REGISTRY = 101;

/// The text of a registry script, or null when there is none of that id.
const char16_t* zxqeRegistryScript(uint32_t id);

#endif
