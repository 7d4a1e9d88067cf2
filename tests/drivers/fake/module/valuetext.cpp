/*
 * Formats driver values, fields, tables and parameter arrays as text. valueText is the centre: it
 * hands scalars to scalarText and fields to fieldText, and calls itself for the ends of a range
 * and the entries of a list. The functions that return bool report a type without a text form by
 * false, and the result must then be ignored, as it may be half written. Output strings are
 * overwritten, not appended to.
 */
#include "valuetext.h"

#include <charconv>
#include <cstring>

namespace zxfake {

namespace {

template <class Number>
std::u16string numberText(Number value) {
    char text[64];
    // to_chars needs no locale and gives the shortest digits that read back as the same double. 64
    // characters hold any 64-bit integer or double in that form, so the error code is not looked
    // at.
    auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return asciiText(std::string_view(text, size_t(end - text)));
}

// Copies the bytes because the buffer is untyped and may not be aligned for T. It must hold at
// least sizeof(T) bytes.
template <class T>
T read(const void* buffer) {
    T value;
    std::memcpy(&value, buffer, sizeof value);
    return value;
}

// Works for 0 to 99 only; a larger value would give a character beyond '9' as the first digit.
std::u16string twoDigits(int value) {
    return asciiText(std::string{char('0' + value / 10), char('0' + value % 10)});
}

// Gregorian calendar date of a day number (the Julian Day Number minus one).
std::u16string dateText(int32_t day) {
    // Days since 1970-01-01 (day number 2,440,587), then the civil date.
    int64_t z = int64_t(day) - 2440587 + 719468;
    // Counts in eras of 400 years, 146097 days each, from 1 March of year 0. Division truncates
    // toward zero, so negative days are shifted first to round down: z = -1 gives era -1 and doe
    // 146096.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, which puts the leap day at the end of the year. For day
    // 2440587, z is 719468, era 4, doe 135080, yoe 369 and doy 306; mp is then 10, which gives day
    // 1 of month 1.
    const int64_t mp = (5 * doy + 2) / 153;
    const int d = int(doy - (153 * mp + 2) / 5 + 1);
    const int m = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February close a year that began in March, so they belong to the next calendar
    // year: 369 + 1600 + 1 = 1970.
    const int64_t y = yoe + era * 400 + (m <= 2);
    std::u16string year = numberText(y);
    while (year.size() < 4)
        year.insert(year.begin(), u'0');
    return year + u"-" + twoDigits(m) + u"-" + twoDigits(d);
}

// 37230 seconds give "10:20:30".
std::u16string timeText(int32_t seconds) {
    return twoDigits(seconds / 3600) + u":" + twoDigits(seconds / 60 % 60) + u":" +
           twoDigits(seconds % 60);
}

// The two markers decide what is shown, not the value type: a missing date or time is left out,
// and "NODATE" appears only when both are missing.
std::u16string dateTimeText(const DbDateTime& value) {
    std::u16string text;
    if (value.julianDay != DbDateTime_NoDate)
        text = dateText(value.julianDay);
    if (value.seconds != DbDateTime_NoTime)
        text += (text.empty() ? u"" : u" ") + timeText(value.seconds);
    return text.empty() ? u"NODATE" : text;
}

// With quote set, O'Neil becomes 'O''Neil', so an inner quote cannot be taken for the end of the
// text.
std::u16string quoted(std::u16string_view text, bool quote) {
    if (!quote)
        return std::u16string(text);
    std::u16string out = u"'";
    for (char16_t c : text) {
        out += c;
        if (c == u'\'')
            out += c;
    }
    return out + u"'";
}

const char* summaryName(uint32_t operation) {
    static const char* const names[] = {"",          "SUM",      "AVG",           "MAX",
                                        "MIN",       "COUNT",    "DISTINCTCOUNT", "STDDEV",
                                        "POPSTDDEV", "VARIANCE", "POPVARIANCE"};
    return operation < std::size(names) ? names[operation] : "SUMMARY";
}

} // namespace

// Widens byte by byte without decoding, so it is right for ASCII only.
std::u16string asciiText(std::string_view text) {
    return std::u16string(text.begin(), text.end());
}

// The buffer comes without a length: it must be as large as its type needs, and text must end with
// a zero. On false, out is unchanged.
bool scalarText(uint32_t valueType, const void* buffer, bool quote, std::u16string& out) {
    if (!buffer) {
        out = u"NULL";
        return true;
    }
    switch (valueType) {
    case QEInt8sValue:
        out = numberText(int(read<int8_t>(buffer)));
        return true;
    case QEInt8uValue:
        out = numberText(int(read<uint8_t>(buffer)));
        return true;
    case QEInt16sValue:
        out = numberText(read<int16_t>(buffer));
        return true;
    case QEInt16uValue:
        out = numberText(read<uint16_t>(buffer));
        return true;
    case QEInt32sValue:
        out = numberText(read<int32_t>(buffer));
        return true;
    case QEInt32uValue:
        out = numberText(read<uint32_t>(buffer));
        return true;
    case QEInt64sValue:
        out = numberText(read<int64_t>(buffer));
        return true;
    case QEInt64uValue:
        out = numberText(read<uint64_t>(buffer));
        return true;
    case QENumberValue:
        out = numberText(read<double>(buffer));
        return true;
    case QECurrencyValue:
        // Currency is stored as a count of ten-thousandths, so 12345 is shown as 1.2345.
        out = numberText(double(read<int64_t>(buffer)) / 10000.0);
        return true;
    case QEBooleanValue:
        // Only exactly 1 is true; other non-zero values come out as FALSE.
        out = read<uint16_t>(buffer) == 1 ? u"TRUE" : u"FALSE";
        return true;
    case QEDateValue:
    case QETimeValue:
    case QEDatetimeValue: {
        std::u16string text = dateTimeText(read<DbDateTime>(buffer));
        out = quote ? u"{" + text + u"}" : text;
        return true;
    }
    case QEStringValue:
    case QEMemoValue:
        out = quoted(static_cast<const DbChar*>(buffer), quote);
        return true;
    default:
        return false;
    }
}

bool valueText(const DbValue* value, bool quote, std::u16string& out) {
    if (!value || value->kind == DbValueKind_None) {
        out = u"NULL";
        return true;
    }
    switch (value->kind) {
    case DbValueKind_Scalar:
        return scalarText(value->valueType, value->content, quote, out);
    case DbValueKind_Range: {
        const auto* range = static_cast<const DbRangeValue*>(value->content);
        if (!range)
            return false;
        // An absent end, or one of kind None, keeps its "*". Passed on to valueText it would
        // become "NULL" and no longer look open.
        std::u16string start = u"*", end = u"*";
        if (range->start && range->start->kind != DbValueKind_None &&
            !valueText(range->start, quote, start))
            return false;
        if (range->end && range->end->kind != DbValueKind_None &&
            !valueText(range->end, quote, end))
            return false;
        out = (range->startInclusive == 1 ? u"[" : u"(") + start + u".." + end +
              (range->endInclusive == 1 ? u"]" : u")");
        return true;
    }
    case DbValueKind_List: {
        const auto* list = static_cast<const DbValueList*>(value->content);
        if (!list)
            return false;
        out = u"(";
        for (uint32_t i = 0; i < list->count; ++i) {
            // Each entry needs a string of its own, because valueText would overwrite the list
            // built so far. When an entry fails, out is left with the part before it.
            std::u16string entry;
            if (!valueText(list->values ? list->values[i] : nullptr, quote, entry))
                return false;
            out += (i ? u", " : u"") + entry;
        }
        out += u")";
        return true;
    }
    case DbValueKind_FieldInfo:
        out = fieldText(static_cast<const DbFieldInfo*>(value->content));
        return true;
    case DbValueKind_Parameter: {
        const auto* parameter = static_cast<const DbParameter*>(value->content);
        out = u"?" + std::u16string(parameter && parameter->parameterName ? parameter->parameterName
                                                                          : u"");
        return true;
    }
    default:
        return false;
    }
}

std::u16string tableText(const DbTableInfo* table) {
    if (!table)
        return u"?";
    if (table->alias && *table->alias)
        return table->alias;
    return table->tableName ? table->tableName : u"";
}

std::u16string fieldText(const DbFieldInfo* field) {
    if (!field)
        return u"?";
    const std::u16string name = field->fieldName ? field->fieldName : u"";
    // Expressions and parameters return early, as a table prefix does not apply to them. Other
    // kinds are qualified first and wrapped second, which gives "SUM(o.Total)".
    switch (field->fieldKind) {
    case QEFieldKind_Expression:
        return u"{" + std::u16string(field->expressionText ? field->expressionText : u"") + u"}";
    case QEFieldKind_Parameter:
        return u"?" + name;
    default:
        break;
    }
    std::u16string text = field->table ? tableText(field->table) + u"." + name : name;
    if (field->fieldKind == QEFieldKind_SummaryField)
        text = asciiText(summaryName(field->summaryOperation)) + u"(" + text + u")";
    return text;
}

std::u16string parameterArrayText(uint32_t count, DbParameter* const* parameters,
                                  DbValue* const* values) {
    std::u16string text;
    for (uint32_t i = 0; i < count; ++i) {
        if (i)
            text += u"; ";
        const DbParameter* parameter = parameters ? parameters[i] : nullptr;
        // A missing parameter still takes its place in the list, so later entries stay in step
        // with their index; its value is not shown.
        if (!parameter) {
            text += u"null";
            continue;
        }
        if (parameter->parameterName)
            text += parameter->parameterName;
        std::string typeText = ":";
        typeText += std::to_string(parameter->direction);
        typeText += ":";
        typeText += std::to_string(parameter->valueType);
        typeText += "=";
        text += asciiText(typeText);
        std::u16string value;
        // "-" covers both a missing value and one that cannot be shown. A value that is present
        // but null is written as "NULL".
        if (values && values[i] && valueText(values[i], true, value))
            text += value;
        else
            text += u"-";
    }
    return text;
}

} // namespace zxfake
