#include "processenvironment.h"

#include <cstdlib>
#include <mutex>

namespace zx::processenvironment {
namespace {

constinit std::mutex g_environmentMutex;

} // namespace

std::optional<std::string> get(const std::string& name) {
    std::lock_guard guard(g_environmentMutex);
    const char* value = std::getenv(name.c_str());
    if (!value)
        return std::nullopt;
    return std::string(value);
}

bool set(const std::string& name, const char* value) {
    std::lock_guard guard(g_environmentMutex);
    return (value ? ::setenv(name.c_str(), value, 1) : ::unsetenv(name.c_str())) == 0;
}

} // namespace zx::processenvironment
