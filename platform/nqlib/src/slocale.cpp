/*
 * Converts between numeric locale ids and language tags, and formats dates and times. Both
 * directions of the conversion search one fixed table from front to back, so the order of its
 * entries decides which region stands for a language. The formatters use one fixed pattern,
 * month/day/year and a 12-hour clock, and take no locale. Input that is unknown or out of range
 * gives 0 or an empty string instead of an error. Reading the clock is independent of the table.
 */
#include "nqlib/slocale.h"

#include "nqlib/swcharstringconv.h"
#include "win/winnls.h"

#include <ctime>

namespace NQLib500 {

namespace {

struct LocaleEntry {
    LCID lcid;
    const char16_t* tag;
};

// Where several LCIDs share a language, the first entry of that language is the one that the
// language alone names (es-ES 3082 before es-ES_tradnl 1034, zh-CN before zh-TW).
constexpr LocaleEntry kLocales[] = {
    {1033, u"en-US"}, {2057, u"en-GB"}, {3081, u"en-AU"},        {4105, u"en-CA"}, {5129, u"en-NZ"},
    {6153, u"en-IE"}, {7177, u"en-ZA"}, {1031, u"de-DE"},        {2055, u"de-CH"}, {3079, u"de-AT"},
    {1036, u"fr-FR"}, {2060, u"fr-BE"}, {3084, u"fr-CA"},        {4108, u"fr-CH"}, {1040, u"it-IT"},
    {2064, u"it-CH"}, {3082, u"es-ES"}, {1034, u"es-ES_tradnl"}, {2058, u"es-MX"}, {1041, u"ja-JP"},
    {2052, u"zh-CN"}, {1028, u"zh-TW"}, {3076, u"zh-HK"},        {4100, u"zh-SG"}, {1043, u"nl-NL"},
    {2067, u"nl-BE"}, {1046, u"pt-BR"}, {2070, u"pt-PT"},        {1025, u"ar-SA"}, {1026, u"bg-BG"},
    {1027, u"ca-ES"}, {1029, u"cs-CZ"}, {1030, u"da-DK"},        {1032, u"el-GR"}, {1035, u"fi-FI"},
    {1037, u"he-IL"}, {1038, u"hu-HU"}, {1039, u"is-IS"},        {1042, u"ko-KR"}, {1044, u"nb-NO"},
    {2068, u"nn-NO"}, {1045, u"pl-PL"}, {1048, u"ro-RO"},        {1049, u"ru-RU"}, {1050, u"hr-HR"},
    {1051, u"sk-SK"}, {1053, u"sv-SE"}, {1054, u"th-TH"},        {1055, u"tr-TR"}, {1057, u"id-ID"},
    {1058, u"uk-UA"}, {1060, u"sl-SI"}, {1061, u"et-EE"},        {1062, u"lv-LV"}, {1063, u"lt-LT"},
    {1066, u"vi-VN"}, {1081, u"hi-IN"}, {1086, u"ms-MY"},
};

// The user's and the system's default locale are the fixed locale of this system.
constexpr LCID kDefaultLcid = 1033;

// A tag without a hyphen comes back whole, because find then gives npos and substr takes
// everything.
std::u16string_view languagePart(std::u16string_view tag) {
    return tag.substr(0, tag.find(u'-'));
}

// By this rule 2000 and 2024 are leap years and 1900 is not.
bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must already be 1 to 12, as it indexes the array unchecked; FormatDate tests it before
// it calls.
int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Takes 0 to 99 only; a larger value would give a character beyond "9" in the first place.
void appendTwoDigits(SWCharString& out, int value) {
    out.append(char16_t(u'0' + value / 10));
    out.append(char16_t(u'0' + value % 10));
}

} // namespace

LCID SLocale::Rfc1766ToLcid(std::u16string_view tag) {
    if (tag.empty()) {
        return 0;
    }
    // A bare language is compared with the language part of the entries, so "es" finds 3082. A tag
    // with a region must match a whole entry: "en-XX" gives 0 and does not fall back to "en".
    const bool languageOnly = tag.find(u'-') == std::u16string_view::npos;
    for (const LocaleEntry& e : kLocales) {
        const std::u16string_view candidate = languageOnly ? languagePart(e.tag) : e.tag;
        if (SWCharString::equalsNoCase(candidate, tag)) {
            return e.lcid;
        }
    }
    return 0;
}

SWCharString SLocale::LCIDToLanguageId(LCID lcid) {
    // The two default markers are replaced first, since they are not in the table and would match
    // no entry below.
    if (lcid == LOCALE_USER_DEFAULT || lcid == LOCALE_SYSTEM_DEFAULT) {
        lcid = kDefaultLcid;
    }
    for (const LocaleEntry& e : kLocales) {
        if (e.lcid == lcid) {
            return SWCharString(e.tag);
        }
    }
    // The low ten bits of an LCID are its primary language. An id that is not in the table still
    // gets the bare language: 11274 & 0x3FF is 10, the same as for 3082, so the result is "es".
    const LCID primary = lcid & 0x3FF;
    for (const LocaleEntry& e : kLocales) {
        if ((e.lcid & 0x3FF) == primary) {
            return SWCharString(languagePart(e.tag));
        }
    }
    return {};
}

SWCharString SLocale::FormatDate(int year, int month, int day) {
    // The month is tested before daysInMonth runs, and the order of the || operands guarantees
    // that. The limit of 9999 keeps the year to the four digits written below.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > daysInMonth(year, month)) {
        return {};
    }
    SWCharString out = SWCharStringConv::fromInt64(month);
    out.append(u'/');
    out.append(SWCharStringConv::fromInt64(day));
    out.append(u'/');
    // The year is padded to four digits while month and day are not: 5 March 987 becomes
    // "3/5/0987".
    out.append(char16_t(u'0' + year / 1000));
    out.append(char16_t(u'0' + year / 100 % 10));
    appendTwoDigits(out, year % 100);
    return out;
}

SWCharString SLocale::FormatTime(int hour, int minute, int second) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
        return {};
    }
    // Hours 0 and 12 both show as 12, so 0:05:09 becomes "12:05:09 AM" and 13:05:09 becomes
    // "1:05:09 PM".
    const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
    SWCharString out = SWCharStringConv::fromInt64(hour12);
    out.append(u':');
    appendTwoDigits(out, minute);
    out.append(u':');
    appendTwoDigits(out, second);
    out.append(hour < 12 ? u" AM" : u" PM");
    return out;
}

SYSTEMTIME SLocale::GetLocalDateTime() {
    timespec now{};
    // One clock reading supplies both the seconds and the milliseconds, so the two cannot straddle
    // a change of second.
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    SYSTEMTIME st{};
    // tm counts years from 1900 and months from 0, whereas SYSTEMTIME holds the full year and
    // months from 1.
    st.wYear = WORD(local.tm_year + 1900);
    st.wMonth = WORD(local.tm_mon + 1);
    st.wDayOfWeek = WORD(local.tm_wday);
    st.wDay = WORD(local.tm_mday);
    st.wHour = WORD(local.tm_hour);
    st.wMinute = WORD(local.tm_min);
    st.wSecond = WORD(local.tm_sec > 59 ? 59 : local.tm_sec); // a leap second stays in range
    st.wMilliseconds = WORD(now.tv_nsec / 1000000);
    return st;
}

} // namespace NQLib500
