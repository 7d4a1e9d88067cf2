// OLE dates split into a driver date-time's day, seconds and milliseconds for client buffers,
// and their fixed text form.
#include "oledateparts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr DATE kY2K = 36526.0; // 2000-01-01
// The OLE date zero has day 2415018 in the cases below, and 2415018 + 36526 = 2451544.
constexpr int32_t kY2KDay = 2451544;

struct Parts {
    int32_t day = 0;
    int32_t seconds = 0;
    uint32_t milliseconds = 0;
    bool operator==(const Parts&) const = default;
};

// Lets a failed comparison print the three numbers instead of the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const Parts& p) {
    return out << "{" << p.day << ", " << p.seconds << ", " << p.milliseconds << "}";
}

Parts partsOf(DATE date) {
    Parts p;
    OleDateToDbDateTimeParts(date, p.day, p.seconds, p.milliseconds);
    return p;
}

// Holds only for days from zero on: before that the time counts away from zero, so at(-1.0, 43200)
// would give -0.5, not noon of that day. The negative cases are therefore written out as literals.
DATE at(DATE day, double seconds) {
    return day + seconds / 86400.0;
}

// The whole part of a date picks the day and the size of its fraction the time: -656600.5 has the
// mark as its whole part, so day -1, and 0.5 * 86400 = 43200 seconds. Milliseconds are rounded
// before the split: 10.9996 seconds is 10 seconds and 999.6 ms, which becomes 1000 ms and so
// second 11.
TEST(OleDateParts, TheDaySecondsAndMilliseconds) {
    const struct {
        const char* name;
        DATE date;
        Parts expected;
    } cases[] = {
        {"the OLE date zero", 0.0, {2415018, 0, 0}},
        {"noon", at(kY2K, 43200), {kY2KDay, 43200, 0}},
        {"milliseconds", at(kY2K, 3661.25), {kY2KDay, 3661, 250}},
        {"the no-date mark", -656600.0, {-1, 0, 0}},
        {"a time without a date", -656600.5, {-1, 43200, 0}},
        {"a quarter day without a date", -656600.25, {-1, 21600, 0}},
        {"the day before the OLE date zero", -1.0, {2415017, 0, 0}},
        {"noon of the day before: the time counts away from zero", -1.5, {2415017, 43200, 0}},
        {"milliseconds carry into the next second", at(kY2K, 10.9996), {kY2KDay, 11, 0}},
        {"milliseconds carry into the next day", at(kY2K, 86399.9996), {kY2KDay + 1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, partsOf(c.date));
    }
    EXPECT_NE(-1, partsOf(-656601.0).day) << "outside the interval it is a date again";
}

// Both functions must round as the full split does; if just one carried, 86399.9996 seconds would
// come out a whole day off.
TEST(OleDateParts, TheDayAndTheSecondsAlone) {
    EXPECT_EQ(kY2KDay, OleDateToJulianDay(at(kY2K, 43200)));
    EXPECT_EQ(43200, OleDateToSeconds(at(kY2K, 43200)));
    EXPECT_EQ(kY2KDay + 1, OleDateToJulianDay(at(kY2K, 86399.9996)));
    EXPECT_EQ(0, OleDateToSeconds(at(kY2K, 86399.9996)));
}

// Hundredths are cut, not rounded, from the rounded milliseconds: 456 ms gives .45 and 999 ms
// gives .99, while 999.6 ms has already carried into the next day.
TEST(OleDateParts, TheTextForm) {
    const struct {
        DATE date;
        const char16_t* text;
    } cases[] = {
        {at(kY2K, 43200.5), u"2000/01/01 12:00:00.50"},
        {0.0, u"1899/12/30 00:00:00.00"},
        {at(kY2K, 86399.999), u"2000/01/01 23:59:59.99"},
        {at(kY2K, 86399.9996), u"2000/01/02 00:00:00.00"},
        {at(kY2K + 59, 3723.456), u"2000/02/29 01:02:03.45"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::u16string(c.text), std::u16string(FormatOleDateText(c.date).view()));
}

} // namespace
