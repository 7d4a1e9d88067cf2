/*
 * Turns text into OLE dates and back. Reading takes two stages: DateScanner collects numbers,
 * names and a time into DateTokens without deciding what the numbers mean, then resolveDate and
 * resolveTime give them their meaning and check the ranges. The result is a day number and a count
 * of seconds, joined by composeOleDate. Writing splits the date and prints month/day/year and a
 * 12-hour time, leaving out a part that is zero unless flags ask for it.
 */
#include "datetext.h"

#include "numformat.h"
#include "numparse.h"
#include "oledate.h"
#include "win/oleauto.h"

#include <ctime>
#include <string>
#include <utility>

namespace zx::oa {

namespace {

constexpr const char* kMonths[12] = {"january",   "february", "march",    "april",
                                     "may",       "june",     "july",     "august",
                                     "september", "october",  "november", "december"};
constexpr const char* kWeekdays[7] = {"sunday",   "monday", "tuesday", "wednesday",
                                      "thursday", "friday", "saturday"};
// Digits of a fraction of a second: milliseconds.
constexpr int kMaxFractionDigits = 3;

bool isDigit(char32_t c) {
    return c >= '0' && c <= '9';
}
bool isLetter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A word matches a name written in full or cut to its first three letters.
bool matchesName(const char* word, size_t n, const char* name) {
    size_t k = 0;
    while (name[k] && k < n && name[k] == word[k])
        ++k;
    return k == n && (name[k] == 0 || n == 3 || (n == 4 && name[0] == 's' && name[1] == 'e'));
}

// The year in the local time zone, which near New Year can differ from that of UTC.
int currentYear() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

// What the text said, before the fields are given their meaning.
struct DateTokens {
    // One more than a date has: "1/1/2000 6 PM" gives up its last number to the hour.
    int numbers[4] = {0, 0, 0, 0};
    // How many digits each number was written with, so that "30" (1930) can be told from "0030"
    // (the year 30).
    int digits[4] = {0, 0, 0, 0};
    int count = 0;
    int monthName = 0; // 1..12
    bool weekday = false;
    bool haveTime = false;
    int hour = 0, minute = 0, second = 0;
    bool roundUp = false; // a fraction of a second of at least one half
    int meridiem = 0;     // 1 AM, 2 PM
    // True while the latest word or number was a date number, which a following AM or PM may then
    // claim as its hour.
    bool lastWasNumber = false;
};

class DateScanner {
public:
    DateScanner(const char16_t* s, size_t n) : s_(s), n_(n) {}

    // Each step reads one token and moves i_ past it. Blanks and commas may stand anywhere between
    // tokens; any other stray character refuses the whole text.
    bool scan(DateTokens& t) {
        while (i_ < n_) {
            const char32_t c = at(i_);
            if (isBlank(c) || c == ',') {
                ++i_;
            } else if (isDigit(c)) {
                if (!number(t))
                    return false;
            } else if (isLetter(c)) {
                if (!word(t))
                    return false;
            } else {
                return false;
            }
        }
        return true;
    }

private:
    // Gives 0 past the end, which is neither digit, letter nor separator, so the readers can look
    // ahead without checking the length.
    char32_t at(size_t k) const { return k < n_ ? char32_t(s_[k]) : char32_t(0); }

    bool readDigits(int maxDigits, int& value, int& digits) {
        value = 0;
        digits = 0;
        while (isDigit(at(i_))) {
            if (++digits > maxDigits)
                return false;
            value = value * 10 + int(at(i_++) - '0');
        }
        return digits > 0;
    }

    bool number(DateTokens& t) {
        int value, digits;
        // Nine digits at most, so that the value fits an int.
        if (!readDigits(9, value, digits))
            return false;
        // A colon shows that the number just read is an hour, so it is not put among the date
        // numbers.
        if (at(i_) == ':')
            return time(t, value, digits);
        if (t.count == 4)
            return false;
        t.numbers[t.count] = value;
        t.digits[t.count++] = digits;
        t.lastWasNumber = true;
        // Takes one separator, and the three may be mixed. A second one in a row, as in "1//2",
        // reaches scan and is refused.
        const char32_t sep = at(i_);
        if (sep == '/' || sep == '-' || sep == '.')
            ++i_;
        return true;
    }

    bool time(DateTokens& t, int hour, int hourDigits) {
        if (t.haveTime || hourDigits > 2)
            return false;
        int digits;
        ++i_; // ':'
        if (!readDigits(2, t.minute, digits))
            return false;
        if (at(i_) == ':') {
            ++i_;
            if (!readDigits(2, t.second, digits))
                return false;
            // Seconds carry at most milliseconds (h:mm:ss.fff).
            if (at(i_) == '.' && isDigit(at(i_ + 1))) {
                ++i_;
                // The first digit alone decides the rounding: .5 goes up and .499 does not. The
                // digits after it are only counted.
                t.roundUp = at(i_) >= '5';
                for (int fraction = 0; isDigit(at(i_)); ++i_)
                    if (++fraction > kMaxFractionDigits)
                        return false;
            }
        }
        t.hour = hour;
        t.haveTime = true;
        t.lastWasNumber = false;
        return true;
    }

    bool word(DateTokens& t) {
        char w[16];
        size_t n = 0;
        while (isLetter(at(i_))) {
            // Longer than any known name, so the word is refused before it overruns the buffer.
            if (n == sizeof w)
                return false;
            const char32_t c = at(i_++);
            w[n++] = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
        }
        // Saved before it is reset, because meridiem needs to know what came just before this
        // word.
        const bool wasNumber = t.lastWasNumber;
        t.lastWasNumber = false;
        if (n == 2 && (w[0] == 'a' || w[0] == 'p') && w[1] == 'm')
            return meridiem(t, w[0] == 'a' ? 1 : 2, wasNumber);
        // The T must follow three numbers and stand right before a digit, as in
        // "2000-01-02T03:04"; a lower-case t works too.
        if (n == 1 && w[0] == 't')
            return t.count == 3 && !t.haveTime && isDigit(at(i_)); // ISO date-time separator
        for (int m = 0; m < 12; ++m) {
            if (matchesName(w, n, kMonths[m])) {
                if (t.monthName)
                    return false;
                t.monthName = m + 1;
                // Lets "1-Jan-2000" be read: the hyphen after the name is taken here, the one
                // before it by number.
                const char32_t sep = at(i_);
                if (sep == '.' || sep == '-' || sep == '/')
                    ++i_;
                return true;
            }
        }
        for (const char* day : kWeekdays) {
            if (matchesName(w, n, day)) {
                if (t.weekday)
                    return false;
                // Noted only to refuse a second weekday; it is not compared with the date.
                t.weekday = true;
                if (at(i_) == '.')
                    ++i_;
                return true;
            }
        }
        return false;
    }

    static bool meridiem(DateTokens& t, int which, bool afterNumber) {
        if (t.meridiem)
            return false;
        if (!t.haveTime) { // "5 PM": the number before is the hour
            // afterNumber guarantees that count is at least 1, so the index is valid.
            if (!afterNumber || t.digits[t.count - 1] > 2)
                return false;
            // Takes the number back from the date: "1/1/2000 6 PM" drops from four numbers to
            // three, with hour 6 and minute 0.
            t.hour = t.numbers[--t.count];
            t.haveTime = true;
        }
        t.meridiem = which;
        return true;
    }

    const char16_t* s_;
    size_t n_;
    size_t i_ = 0;
};

// Up to two digits mean 1930 to 2029: 29 is 2029 and 30 is 1930. Longer numbers are taken as
// written.
int fullYear(int value, int digits) {
    if (digits <= 2)
        return value < 30 ? 2000 + value : 1900 + value;
    return value;
}

// Gives the numbers their meaning in the order of locale 1033 (month, day, year), or year first
// when the first number can only be a year. A first number that cannot be a month while the
// second can is taken as the day.
bool resolveDate(const DateTokens& t, OleDateParts& d) {
    // A number is surely a year if it has three or more digits or is too large for a day.
    auto yearLike = [&](int i) { return t.digits[i] >= 3 || t.numbers[i] > 31; };
    int month = 0, day = 0, year = 0, yearDigits = 4;
    bool haveYear = true;
    if (t.monthName) {
        month = t.monthName;
        // "Jan 2000" means the first of that month, while "Jan 5" means that day of the current
        // year.
        if (t.count == 1) {
            if (yearLike(0))
                year = t.numbers[0], yearDigits = t.digits[0], day = 1;
            else
                day = t.numbers[0], haveYear = false;
        } else if (t.count == 2) {
            // The year is the second number unless the first looks like one, so "Jan 5 99" and
            // "2000 Jan 5" both work.
            const int y = yearLike(0) ? 0 : 1;
            year = t.numbers[y], yearDigits = t.digits[y], day = t.numbers[1 - y];
        } else {
            return false;
        }
    } else if (t.count == 2) {
        // "3/2000" is 1 March 2000. With no year in sight, "12/25" and "25/12" are both 25
        // December of the current year.
        if (yearLike(0)) {
            year = t.numbers[0], yearDigits = t.digits[0], month = t.numbers[1], day = 1;
        } else if (yearLike(1)) {
            month = t.numbers[0], year = t.numbers[1], yearDigits = t.digits[1], day = 1;
        } else {
            month = t.numbers[0], day = t.numbers[1], haveYear = false;
            if (month > 12 && day <= 12)
                std::swap(month, day);
        }
    } else if (t.count == 3) {
        if (yearLike(0)) {
            year = t.numbers[0], yearDigits = t.digits[0], month = t.numbers[1], day = t.numbers[2];
        } else {
            month = t.numbers[0], day = t.numbers[1], year = t.numbers[2], yearDigits = t.digits[2];
            if (month > 12 && day <= 12)
                std::swap(month, day);
        }
    } else {
        // A single number without a month name is no date, nor are four numbers left after the
        // hour was taken.
        return false;
    }
    d.year = haveYear ? fullYear(year, yearDigits) : currentYear();
    d.month = month;
    d.day = day;
    // The month is checked before daysInMonth is asked about it.
    return d.year >= kMinOleYear && d.year <= kMaxOleYear && month >= 1 && month <= 12 &&
           day >= 1 && day <= daysInMonth(d.year, month);
}

bool resolveTime(const DateTokens& t, int64_t& seconds) {
    int hour = t.hour;
    // 12 AM becomes 0, 12 PM stays 12 and 5 PM becomes 17; "13:00 PM" is refused.
    if (t.meridiem) {
        if (hour > 12)
            return false;
        if (t.meridiem == 2 && hour < 12)
            hour += 12;
        else if (t.meridiem == 1 && hour == 12)
            hour = 0;
    }
    if (hour > 23 || t.minute > 59 || t.second > 59)
        return false;
    // The result can reach 86400, one past the last second of the day; parseDateText carries that
    // into the next day.
    seconds = int64_t(hour) * 3600 + t.minute * 60 + t.second + (t.roundUp ? 1 : 0);
    return true;
}

// Appends to a buffer that the caller must make large enough for the whole text. No terminator is
// written; length tells where the text ends.
class TextWriter {
public:
    explicit TextWriter(char* buf) : buf_(buf) {}
    // v must not be negative. Digits come out lowest first and are then copied in reverse;
    // minDigits pads with zeros, so 5 with 2 digits is "05".
    void number(int v, int minDigits = 1) {
        char tmp[12];
        int n = 0;
        do {
            tmp[n++] = char('0' + v % 10);
            v /= 10;
        } while (v > 0 || n < minDigits);
        while (n > 0)
            buf_[k_++] = tmp[--n];
    }
    void text(const char* s) {
        while (*s)
            buf_[k_++] = *s++;
    }
    size_t length() const { return k_; }

private:
    char* buf_;
    size_t k_ = 0;
};

} // namespace

HRESULT parseDateText(const char16_t* text, size_t length, ULONG flags, double& out) {
    DateTokens t;
    DateScanner scanner(text, length);
    if (!scanner.scan(t))
        return DISP_E_TYPEMISMATCH;
    const bool haveDate = t.count > 0 || t.monthName != 0;
    if (!haveDate && !t.haveTime)
        return DISP_E_TYPEMISMATCH;
    // A text with only a time keeps day 0, which is 30 December 1899.
    int64_t day = 0, seconds = 0;
    if (haveDate) {
        OleDateParts d;
        if (!resolveDate(t, d))
            return DISP_E_TYPEMISMATCH;
        day = oleDayFromCivil(d.year, d.month, d.day);
    }
    if (t.haveTime && !resolveTime(t, seconds))
        return DISP_E_TYPEMISMATCH;
    if (seconds >= kSecondsPerDay) { // 23:59:59.5 rounds to the next midnight
        seconds -= kSecondsPerDay;
        ++day;
    }
    // The flags apply after the carry, so 23:59:59.5 read as a date only gives the following day,
    // and as a time only gives midnight.
    if (flags & VAR_TIMEVALUEONLY)
        day = 0;
    if (flags & VAR_DATEVALUEONLY)
        seconds = 0;
    return composeOleDate(day, seconds, out) ? S_OK : DISP_E_TYPEMISMATCH;
}

HRESULT formatDateText(double date, ULONG flags, char* buf, size_t& length) {
    OleDateParts p;
    if (!splitOleDate(date, p))
        return E_INVALIDARG;
    // Day 0 stands for "no date", so it is shown as a time alone; midnight on that day prints
    // "12:00:00 AM" rather than nothing.
    const bool dateIsZero = p.year == 1899 && p.month == 12 && p.day == 30;
    const bool timeIsZero = p.hour == 0 && p.minute == 0 && p.second == 0;
    bool showDate = !dateIsZero, showTime = !timeIsZero || dateIsZero;
    // If both flags are given, the date wins.
    if (flags & VAR_DATEVALUEONLY)
        showDate = true, showTime = false;
    else if (flags & VAR_TIMEVALUEONLY)
        showDate = false, showTime = true;
    TextWriter w(buf);
    if (showDate) {
        w.number(p.month);
        w.text("/");
        w.number(p.day);
        w.text("/");
        w.number(p.year);
    }
    if (showTime) {
        if (showDate)
            w.text(" ");
        // Hours 0 and 12 both print as 12, and 13 prints as 1.
        const int h12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
        w.number(h12);
        w.text(":");
        w.number(p.minute, 2);
        w.text(":");
        w.number(p.second, 2);
        w.text(p.hour < 12 ? " AM" : " PM");
    }
    length = w.length();
    return S_OK;
}

} // namespace zx::oa

extern "C" {

HRESULT VarDateFromStr(LPCOLESTR strIn, LCID, ULONG dwFlags, DATE* pdateOut) {
    if (!pdateOut)
        return E_INVALIDARG;
    // Null text counts as text that is no date, unlike a null result pointer, which is a wrong
    // argument.
    if (!strIn)
        return DISP_E_TYPEMISMATCH;
    return zx::oa::parseDateText(strIn, std::char_traits<char16_t>::length(strIn), dwFlags,
                                 *pdateOut);
}

HRESULT VarBstrFromDate(DATE dateIn, LCID, ULONG dwFlags, BSTR* pbstrOut) {
    if (!pbstrOut)
        return E_INVALIDARG;
    char buf[zx::oa::kDateTextMax];
    size_t n = 0;
    const HRESULT hr = zx::oa::formatDateText(dateIn, dwFlags, buf, n);
    return FAILED(hr) ? hr : zx::oa::allocBstrFromAscii(buf, n, pbstrOut);
}

} // extern "C"
