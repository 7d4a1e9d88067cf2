/*
 * Converts between stored forms of dates and times and DbDateTime, which holds a day number,
 * seconds since midnight and nanoseconds. Text goes through a Scanner that moves forward over the
 * trimmed input; Julian days and Unix seconds are computed directly. Each conversion returns null
 * rather than a clamped or partly read value. All paths share one day numbering and the limits
 * 1721423 and 5373483, so the same date gives the same number from any form.
 */
#include "datetimetext.h"

#include "zxdb_shared/zxdb_datehelpers.h"

#include <cmath>

namespace zxsqlite {

namespace {

// One below the astronomical day number that starts at noon of that date; dateTimeFromJulianDay()
// subtracts 1 to reach the same numbering.
constexpr int32_t kUnixEpochDay = 2440587; // 1970-01-01
constexpr int64_t kNanosecondsPerMillisecond = 1000000;

class Scanner {
public:
    explicit Scanner(TextView text) : text_(text) {}

    bool atEnd() const { return pos_ == text_.size(); }
    // Moves on only when the character matches, so a caller can try one separator after another.
    bool take(char16_t c) {
        if (!atEnd() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    // Exactly `count` digits.
    bool digits(size_t count, int32_t& value) {
        value = 0;
        for (size_t i = 0; i < count; ++i) {
            if (atEnd() || text_[pos_] < u'0' || text_[pos_] > u'9')
                return false;
            value = value * 10 + (text_[pos_++] - u'0');
        }
        return true;
    }
    // One or more digits of a fraction, as nanoseconds (digits beyond the ninth are dropped).
    bool fraction(uint32_t& nanoseconds) {
        size_t count = 0;
        uint64_t value = 0;
        while (!atEnd() && text_[pos_] >= u'0' && text_[pos_] <= u'9') {
            // Later digits are still consumed, so that they do not count as trailing text.
            if (count < 9) {
                value = value * 10 + uint64_t(text_[pos_] - u'0');
            }
            ++count;
            ++pos_;
        }
        if (count == 0)
            return false;
        // Scales a short fraction up to nine digits: "5" becomes 500000000 and "123" becomes
        // 123000000.
        for (size_t i = count; i < 9; ++i)
            value *= 10;
        nanoseconds = uint32_t(value);
        return true;
    }

private:
    TextView text_;
    size_t pos_ = 0;
};

// Writes to `value` only once the whole time is accepted. A fraction is read only after seconds,
// so "10:30.5" leaves ".5" unread and the caller's end check refuses it.
bool scanTime(Scanner& scanner, DbDateTime& value) {
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    uint32_t nanoseconds = 0;
    if (!scanner.digits(2, hour) || !scanner.take(u':') || !scanner.digits(2, minute))
        return false;
    if (scanner.take(u':')) {
        if (!scanner.digits(2, second))
            return false;
        if (scanner.take(u'.') && !scanner.fraction(nanoseconds))
            return false;
    }
    // The hour 24 and a leap second 60 are refused, which keeps the seconds below 86400.
    if (hour > 23 || minute > 59 || second > 59)
        return false;
    value.seconds = (hour * 60 + minute) * 60 + second;
    value.nanoseconds = nanoseconds;
    return true;
}

bool scanDate(Scanner& scanner, DbDateTime& value) {
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    if (!scanner.digits(4, year) || !scanner.take(u'-') || !scanner.digits(2, month) ||
        !scanner.take(u'-') || !scanner.digits(2, day))
        return false;
    if (year < 1)
        return false;
    // A negative day number means that the year, month and day were not accepted as a date.
    int32_t number = YMDToJulianDay(int16_t(year), int16_t(month), int16_t(day));
    if (number < 0)
        return false;
    value.julianDay = number;
    return true;
}

// Needs a value of 0 or more. Digits are collected from the lowest up and then written in reverse,
// padded with zeros: 7 at width 2 gives "07". A longer number is not cut, and 20 places hold any
// int64_t.
void appendDigits(Text& text, int64_t value, int width) {
    char16_t buffer[20];
    int count = 0;
    do {
        buffer[count++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value > 0 || count < width);
    while (count > 0)
        text.push_back(buffer[--count]);
}

} // namespace

std::optional<ParsedDateTime> parseDateTimeText(TextView input) {
    const TextView text = trimmed(input);
    Scanner scanner(text);
    ParsedDateTime parsed;
    parsed.value = {DbDateTime_NoDate, DbDateTime_NoTime, 0};
    // A colon at index 2 marks a time alone, since a date has a digit there. The size check comes
    // first to keep the index in range; 5 is the length of "HH:MM".
    if (text.size() >= 5 && text[2] == u':') {
        if (!scanTime(scanner, parsed.value) || !scanner.atEnd())
            return std::nullopt;
        parsed.hasTime = true;
        return parsed;
    }
    if (!scanDate(scanner, parsed.value))
        return std::nullopt;
    parsed.hasDate = true;
    if (scanner.atEnd())
        return parsed;
    if (!scanner.take(u' ') && !scanner.take(u'T'))
        return std::nullopt;
    if (!scanTime(scanner, parsed.value) || !scanner.atEnd())
        return std::nullopt;
    parsed.hasTime = true;
    return parsed;
}

std::optional<DbDateTime> dateTimeFromJulianDay(double julianDay) {
    if (!std::isfinite(julianDay))
        return std::nullopt;
    // Milliseconds since the start of day number 0, rounded as SQLite rounds them.
    double shifted = julianDay + 0.5;
    // Julian days begin at noon, so half a day is added to make the whole part change at midnight.
    double day = std::floor(shifted);
    double milliseconds = std::round((shifted - day) * 86400000.0);
    // Rounding can reach a full day; without the carry the seconds would be 86400, which
    // formatTime() refuses.
    if (milliseconds >= 86400000.0) {
        day += 1;
        milliseconds -= 86400000.0;
    }
    // Day number of 0001-01-01 to that of 9999-12-31.
    if (day - 1 < 1721423 || day - 1 > 5373483)
        return std::nullopt;
    auto ms = int64_t(milliseconds);
    DbDateTime value;
    // 2440587.5 is shifted to 2440588 and stored as 2440587, the Unix epoch day, with 0 seconds.
    value.julianDay = int32_t(day) - 1;
    value.seconds = int32_t(ms / 1000);
    value.nanoseconds = uint32_t((ms % 1000) * kNanosecondsPerMillisecond);
    return value;
}

std::optional<DbDateTime> dateTimeFromUnixSeconds(int64_t seconds) {
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    // Division truncates toward zero, so times before 1970 need a step back: -1 gives 0 days and
    // rest -1, which becomes day -1 and 86399, or 1969-12-31 23:59:59.
    if (rest < 0) {
        rest += 86400;
        days -= 1;
    }
    int64_t day = kUnixEpochDay + days;
    if (day < 1721423 || day > 5373483)
        return std::nullopt;
    return DbDateTime{int32_t(day), int32_t(rest), 0};
}

std::optional<Text> formatDate(const DbDateTime& value) {
    if (value.julianDay < 1721423 || value.julianDay > 5373483)
        return std::nullopt;
    int16_t year = 0;
    int16_t month = 0;
    int16_t day = 0;
    JulianDayToYMD(value.julianDay, &year, &month, &day);
    Text text;
    appendDigits(text, year, 4);
    text.push_back(u'-');
    appendDigits(text, month, 2);
    text.push_back(u'-');
    appendDigits(text, day, 2);
    return text;
}

std::optional<Text> formatTime(const DbDateTime& value, bool withMilliseconds) {
    // Also catches the -1 of an absent time.
    if (value.seconds < 0 || value.seconds >= DbDateTime_SecondsPerDay)
        return std::nullopt;
    Text text;
    appendDigits(text, value.seconds / 3600, 2);
    text.push_back(u':');
    appendDigits(text, value.seconds / 60 % 60, 2);
    text.push_back(u':');
    appendDigits(text, value.seconds % 60, 2);
    // Finer digits are cut off, not rounded, so 999999999 nanoseconds give .999 and never carry
    // into the seconds.
    int64_t milliseconds = value.nanoseconds / kNanosecondsPerMillisecond;
    if (withMilliseconds || milliseconds != 0) {
        text.push_back(u'.');
        appendDigits(text, milliseconds % 1000, 3);
    }
    return text;
}

std::optional<Text> formatDateTime(const DbDateTime& value, bool withMilliseconds) {
    auto date = formatDate(value);
    if (!date)
        return std::nullopt;
    // Works on a copy, so that putting midnight in place of an absent time leaves the caller's
    // value alone.
    DbDateTime time = value;
    if (time.seconds < 0) {
        time.seconds = 0;
        time.nanoseconds = 0;
    }
    auto clock = formatTime(time, withMilliseconds);
    if (!clock)
        return std::nullopt;
    date->push_back(u' ');
    date->append(*clock);
    return date;
}

} // namespace zxsqlite
