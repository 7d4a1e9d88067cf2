// Reads the fixed date-time text form through a driver date-time.
#include "qedatetimetext.h"

#include "nqlib/swcharstringconv.h"
#include "zxdb_shared/zxdb_datehelpers.h"

#include <cstdint>

namespace {

// Ten characters of date, a space and eleven of time: 10 + 1 + 11 = 22.
constexpr size_t kLength = 22;

struct Separator {
    size_t position;
    char16_t character;
};
// Positions count from 0, and each field after the year starts one past a separator: 5, 8, 11, 14,
// 17 and 20.
constexpr Separator kSeparators[] = {{4, u'/'},  {7, u'/'},  {10, u' '},
                                     {13, u':'}, {16, u':'}, {19, u'.'}};

// A field as a signed 16-bit decimal number; 0 when it does not read as one.
int16_t field(std::u16string_view text, size_t position, size_t length) noexcept {
    int16_t value = 0;
    NQLib500::SWCharStringConv::toInteger(text.substr(position, length), value);
    return value;
}

} // namespace

bool ParseQEDateTimeString(std::u16string_view text, DATE& date) noexcept {
    date = 0.0;
    // This check must come first: it makes the fixed positions used below valid.
    if (text.size() != kLength)
        return false;
    for (const Separator& s : kSeparators) {
        if (text[s.position] != s.character)
            return false;
    }
    const int16_t year = field(text, 0, 4);
    const int16_t month = field(text, 5, 2);
    const int16_t day = field(text, 8, 2);
    // A field that does not read as a number is also 0, so it is refused here for the date; in the
    // time fields it simply counts as 0.
    if (year == 0 || month == 0 || day == 0)
        return false;
    DbDateTime value{DbDateTime_NoDate, DbDateTime_NoTime, 0};
    SetDbDateYMD(&value, year, month, day);
    SetDbTimeHMS(&value, field(text, 11, 2), field(text, 14, 2), field(text, 17, 2));
    // Hundredths to nanoseconds: "25" gives 25 * 10000000 = 250000000, and the largest, 99, gives
    // 990000000, which still fits in 32 bits.
    value.nanoseconds = uint32_t(int32_t(field(text, 20, 2)) * 10000000);
    date = DbDateTimeToOleDate(&value);
    return true;
}
