#include "environmentsettings.h"

#include <cerrno>
#include <cstdlib>
#include <strings.h>

namespace zxlogger {

namespace {

constexpr int32_t defaultLevel = 1; // raised errors

int32_t parseLevel(const char* text) {
    if (!text || !*text)
        return defaultLevel;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    if (*end != '\0' || errno != 0 || value < INT32_MIN || value > INT32_MAX)
        return defaultLevel;
    return int32_t(value);
}

bool parseSwitch(const char* text) {
    if (!text)
        return false;
    for (const char* on : {"1", "yes", "true", "on"})
        if (strcasecmp(text, on) == 0)
            return true;
    return false;
}

} // namespace

EnvironmentSettings readEnvironmentSettings() {
    const char* file = std::getenv("ZXLOGGER_FILE");
    return EnvironmentSettings{
        file ? file : "",
        {parseLevel(std::getenv("ZXLOGGER_LEVEL")), parseSwitch(std::getenv("ZXLOGGER_ASSERTS"))}};
}

} // namespace zxlogger
