// The process environment in UTF-8, read and changed under one process-wide lock, because the
// C library's getenv may not run while setenv or unsetenv changes the environment.
#ifndef ZX_PLATFORM_PROCESSENVIRONMENT_H
#define ZX_PLATFORM_PROCESSENVIRONMENT_H

#include <optional>
#include <string>
#include <vector>

namespace zx::processenvironment {

/// The variable's value, or nothing when it is not set.
std::optional<std::string> get(const std::string& name);
/// Sets the variable, or removes it for a null value. False when the C library refuses.
bool set(const std::string& name, const char* value);
/// Every "NAME=value" entry of the environment, for a program started from this process.
std::vector<std::string> snapshot();

} // namespace zx::processenvironment

#endif
