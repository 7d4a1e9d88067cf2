/*
 * Checks SLocale's conversions between LCIDs and language tags, its fixed US forms for dates and
 * times, and its reading of the local clock. The conversions are driven by one table used in both
 * directions. Failure has no separate error value: an unknown tag gives 0, and an unknown LCID or
 * an impossible date or time gives an empty text.
 */
#include "nqlib/slocale.h"

#include <gtest/gtest.h>

#include <ctime>

using NQLib500::SLocale;
using NQLib500::SWCharString;

namespace {

// Pairs that must convert both ways without loss. Spanish has two entries, so the two LCIDs need
// different tags.
const struct {
    LCID lcid;
    const char16_t* tag;
} kLocales[] = {
    {1033, u"en-US"}, {2057, u"en-GB"},        {1031, u"de-DE"}, {1036, u"fr-FR"},
    {1040, u"it-IT"}, {1034, u"es-ES_tradnl"}, {3082, u"es-ES"}, {1041, u"ja-JP"},
    {2052, u"zh-CN"}, {1028, u"zh-TW"},        {1043, u"nl-NL"}, {1046, u"pt-BR"},
};

TEST(SLocaleTest, TableBothWays) {
    for (const auto& l : kLocales) {
        EXPECT_EQ(SLocale::LCIDToLanguageId(l.lcid), l.tag) << l.lcid;
        EXPECT_EQ(SLocale::Rfc1766ToLcid(l.tag), l.lcid) << l.lcid;
        EXPECT_EQ(SLocale::LanguageIdToLCID(l.tag), l.lcid) << l.lcid;
        SWCharString upper(l.tag);
        SWCharString lower(l.tag);
        EXPECT_EQ(SLocale::Rfc1766ToLcid(upper.toUpper()), l.lcid) << l.lcid;
        EXPECT_EQ(SLocale::Rfc1766ToLcid(lower.toLower()), l.lcid) << l.lcid;
    }
}

// Where a language has several regions, one of them is the default: "es" gives 3082 and not 1034,
// "zh" gives 2052 and not 1028.
TEST(SLocaleTest, LanguageAloneGivesThePrimaryLcid) {
    const struct {
        const char16_t* tag;
        LCID lcid;
    } cases[] = {
        {u"en", 1033}, {u"EN", 1033}, {u"de", 1031}, {u"fr", 1036}, {u"it", 1040},
        {u"es", 3082}, {u"ja", 1041}, {u"zh", 2052}, {u"nl", 1043}, {u"pt", 1046},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SLocale::Rfc1766ToLcid(c.tag), c.lcid) << SWCharString(c.tag).toUtf8();
    }
}

TEST(SLocaleTest, UnknownTagsAndLcids) {
    EXPECT_EQ(SLocale::Rfc1766ToLcid(u""), 0u);
    EXPECT_EQ(SLocale::Rfc1766ToLcid(u"xx-YY"), 0u);
    EXPECT_EQ(SLocale::Rfc1766ToLcid(u"en-"), 0u);
    EXPECT_EQ(SLocale::Rfc1766ToLcid(u"english"), 0u);
    // The low ten bits of an LCID are the language: 0x2409 & 0x3FF is 9, the same as for 0x0409
    // (en-US).
    EXPECT_EQ(SLocale::LCIDToLanguageId(0x2409), u"en"); // English, Caribbean: language only
    EXPECT_EQ(SLocale::LCIDToLanguageId(0x047F), u"");   // invariant: not in the table
    EXPECT_EQ(SLocale::LCIDToLanguageId(0), u"");
    EXPECT_EQ(SLocale::LCIDToLanguageId(0x0400), u"en-US"); // user default
    EXPECT_EQ(SLocale::LCIDToLanguageId(0x0800), u"en-US"); // system default
}

// Month and day have no leading zero, but the year is filled up to four digits. February 29
// follows the Gregorian rule: 1900 is refused and 2000 accepted.
TEST(SLocaleTest, DatesIn1033Form) {
    const struct {
        int y, m, d;
        const char16_t* text;
    } cases[] = {
        {2024, 1, 5, u"1/5/2024"},
        {1999, 12, 31, u"12/31/1999"},
        {2024, 2, 29, u"2/29/2024"},
        {1, 1, 1, u"1/1/0001"},
        {9999, 12, 31, u"12/31/9999"},
        {2023, 2, 29, u""},
        {1900, 2, 29, u""},
        {2000, 2, 29, u"2/29/2000"},
        {2024, 13, 1, u""},
        {2024, 4, 31, u""},
        {0, 1, 1, u""},
        {2024, 1, 0, u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SLocale::FormatDate(c.y, c.m, c.d), c.text) << c.y << "-" << c.m << "-" << c.d;
    }
}

// Hours 0 and 12 both show as 12, with AM and PM telling them apart, and 13 becomes 1 PM. Minutes
// and seconds keep two digits, and a second of 60 is refused.
TEST(SLocaleTest, TimesIn1033Form) {
    const struct {
        int h, m, s;
        const char16_t* text;
    } cases[] = {
        {0, 0, 0, u"12:00:00 AM"},
        {0, 5, 9, u"12:05:09 AM"},
        {11, 59, 59, u"11:59:59 AM"},
        {12, 0, 0, u"12:00:00 PM"},
        {13, 4, 5, u"1:04:05 PM"},
        {23, 59, 59, u"11:59:59 PM"},
        {24, 0, 0, u""},
        {-1, 0, 0, u""},
        {10, 60, 0, u""},
        {10, 0, 60, u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SLocale::FormatTime(c.h, c.m, c.s), c.text) << c.h << ":" << c.m << ":" << c.s;
    }
}

TEST(SLocaleTest, LocalDateTimeIsNow) {
    // The two readings enclose the call, so the test does not depend on how long it takes.
    const time_t before = time(nullptr);
    const SYSTEMTIME st = SLocale::GetLocalDateTime();
    const time_t after = time(nullptr);
    tm t{};
    // tm counts years from 1900 and months from 0, whereas SYSTEMTIME holds the full year and
    // months from 1.
    t.tm_year = st.wYear - 1900;
    t.tm_mon = st.wMonth - 1;
    t.tm_mday = st.wDay;
    t.tm_hour = st.wHour;
    t.tm_min = st.wMinute;
    t.tm_sec = st.wSecond;
    // Lets mktime work out whether daylight saving time applies.
    t.tm_isdst = -1;
    const time_t read = mktime(&t);
    // A second of slack on both sides allows for clocks of different resolution around a change of
    // second.
    EXPECT_GE(read, before - 1);
    EXPECT_LE(read, after + 1);
    EXPECT_LT(st.wMilliseconds, 1000);
    EXPECT_LT(st.wDayOfWeek, 7);
}

} // namespace
