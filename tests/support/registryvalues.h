// Writing and removing registry values for a test (in the test's own registry, see
// freshregistry.h). Each call creates the key as needed and reports failures to GoogleTest.
#ifndef ZX_TESTS_REGISTRYVALUES_H
#define ZX_TESTS_REGISTRYVALUES_H

#include "win/registry.h"

#include <string>
#include <string_view>

namespace zxtest {

/// Stores the bytes as they are, with the given type.
void setRegistryData(HKEY root, std::u16string_view keyPath, std::u16string_view name, DWORD type,
                     const void* data, size_t size);
/// Stores text with its terminator (or without it, when `terminated` is false).
void setRegistryText(HKEY root, std::u16string_view keyPath, std::u16string_view name,
                     std::u16string_view text, DWORD type = REG_SZ, bool terminated = true);
/// Removes the value, if it is there.
void deleteRegistryValue(HKEY root, std::u16string_view keyPath, std::u16string_view name);

} // namespace zxtest

#endif
