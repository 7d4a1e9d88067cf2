#include "environmentsettings.h"

#include "win/environment.h"
#include "win/utf.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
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

// A variable of the process environment, read through the platform layer so that it is never
// read while another thread sets the environment.
std::optional<std::string> environmentText(const char16_t* name) {
    std::u16string buffer(64, u'\0');
    for (;;) {
        const DWORD length = GetEnvironmentVariableW(name, buffer.data(), DWORD(buffer.size()));
        if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND)
            return std::nullopt;
        if (length < buffer.size()) {
            buffer.resize(length);
            return zx::toUtf8(buffer);
        }
        buffer.assign(length, u'\0'); // length counts the terminator when the buffer is short
    }
}

const char* orNull(const std::optional<std::string>& text) { return text ? text->c_str() : nullptr; }

} // namespace

EnvironmentSettings readEnvironmentSettings() {
    const std::optional<std::string> file = environmentText(u"ZXLOGGER_FILE");
    const std::optional<std::string> level = environmentText(u"ZXLOGGER_LEVEL");
    const std::optional<std::string> asserts = environmentText(u"ZXLOGGER_ASSERTS");
    return EnvironmentSettings{file.value_or(std::string()),
                               {parseLevel(orNull(level)), parseSwitch(orNull(asserts))}};
}

} // namespace zxlogger
