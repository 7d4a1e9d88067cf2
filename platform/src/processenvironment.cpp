/*
 * Wraps the C library's environment calls so that each holds one mutex and readers get copies.
 */
#include "processenvironment.h"

#include <cstdlib>
#include <mutex>

#include <unistd.h>

namespace zx::processenvironment {
namespace {

constinit std::mutex g_environmentMutex;

} // namespace

std::optional<std::string> get(const std::string& name) {
    std::lock_guard guard(g_environmentMutex);
    const char* value = std::getenv(name.c_str());
    if (!value)
        return std::nullopt;
    // Copied under the lock, since a later setenv or unsetenv may invalidate getenv's pointer.
    return std::string(value);
}

bool set(const std::string& name, const char* value) {
    std::lock_guard guard(g_environmentMutex);
    return (value ? ::setenv(name.c_str(), value, 1) : ::unsetenv(name.c_str())) == 0;
}

std::vector<std::string> snapshot() {
    std::lock_guard guard(g_environmentMutex);
    std::vector<std::string> entries;
    // environ itself can be null, for instance after clearenv.
    for (char** entry = environ; entry && *entry; ++entry)
        entries.emplace_back(*entry);
    return entries;
}

} // namespace zx::processenvironment
