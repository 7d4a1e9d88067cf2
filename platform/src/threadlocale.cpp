/*
 * Gives each thread its own locale, with a shared default read once from ZX_THREAD_LOCALE, so
 * later changes to that variable have no effect. Zero marks a thread that follows the default,
 * which is why SetThreadLocale refuses it as an argument.
 */
#include "win/threadlocale.h"

#include "processenvironment.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace {

constexpr LCID englishUnitedStates = 1033;

LCID readDefaultLocale() {
    const std::optional<std::string> setting = zx::processenvironment::get("ZX_THREAD_LOCALE");
    if (!setting || setting->empty())
        return englishUnitedStates;
    const char* text = setting->c_str();
    char* end = nullptr;
    // Base 0 accepts both "1031" and "0x407". A leading minus is rejected below because strtoull
    // would wrap it.
    const unsigned long long value = std::strtoull(text, &end, 0);
    if (*end != '\0' || value == 0 || value > 0xFFFFFFFFu || *text == '-')
        return englishUnitedStates;
    return LCID(value);
}

LCID defaultLocale() {
    static const LCID locale = readDefaultLocale();
    return locale;
}

constinit thread_local LCID t_locale = 0; // 0: the default

} // namespace

LCID GetThreadLocale(void) {
    return t_locale != 0 ? t_locale : defaultLocale();
}

BOOL SetThreadLocale(LCID locale) {
    if (locale == 0)
        return FALSE;
    t_locale = (locale == LOCALE_USER_DEFAULT || locale == LOCALE_SYSTEM_DEFAULT) ? 0 : locale;
    return TRUE;
}
