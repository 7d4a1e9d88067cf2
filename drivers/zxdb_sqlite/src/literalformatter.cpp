/*
 * Turns values into SQLite literal text. literalOfValue() works on the caller's records, calling
 * itself for the items of a list, and passes each scalar as a BoundValue to literalOf(), which
 * chooses the form by the type held. Reals are written by to_chars, so the text does not depend on
 * the locale.
 */
#include "literalformatter.h"

#include "drivererror.h"

#include "zxdb_shared/zxdb_values.h"

#include <charconv>
#include <cmath>

namespace zxsqlite {

// For example, it's becomes 'it''s'.
Text quotedText(TextView text) {
    Text quoted;
    quoted.reserve(text.size() + 2);
    quoted.push_back(u'\'');
    for (char16_t c : text) {
        quoted.push_back(c);
        if (c == u'\'')
            quoted.push_back(u'\'');
    }
    quoted.push_back(u'\'');
    return quoted;
}

Text realText(double value) {
    // SQLite has no literal for NaN and itself stores NaN as NULL.
    if (std::isnan(value))
        return u"NULL";
    // 9e999 lies beyond the range of a double, so SQLite reads it back as infinity.
    if (std::isinf(value))
        return value > 0 ? u"9e999" : u"-9e999";
    // The shortest form of a double takes at most 24 characters, so the buffer suffices and the
    // error code need not be read.
    char digits[32];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    std::string_view text(digits, size_t(end - digits));
    Text result = fromAscii(text);
    // Keep it a real when read back as SQL: "5" would be an integer.
    if (text.find_first_of(".eEn") == std::string_view::npos)
        result += u".0";
    return result;
}

namespace {

// The test is on the text, not the number, so -0.0 and -9e999 are wrapped too.
Text parenthesisedIfNegative(Text text) {
    if (!text.empty() && text[0] == u'-')
        return u"(" + text + u")";
    return text;
}

Text bytesLiteral(const BoundValue::Bytes& bytes) {
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    Text text = u"X'";
    for (uint8_t byte : bytes) {
        // The high half comes first: 0xA7 gives A7.
        text.push_back(kHex[byte >> 4]);
        text.push_back(kHex[byte & 15]);
    }
    text.push_back(u'\'');
    return text;
}

} // namespace

Text literalOf(const BoundValue& value, bool quoteText) {
    if (auto* number = value.asInteger())
        return parenthesisedIfNegative(decimalText(*number));
    if (auto* number = value.asReal())
        return parenthesisedIfNegative(realText(*number));
    if (auto* text = value.asText())
        return quoteText ? quotedText(*text) : *text;
    if (auto* bytes = value.asBytes())
        return bytesLiteral(*bytes);
    return u"NULL";
}

Text literalOfValue(const DbValue& value, bool quoteText) {
    if (value.kind == DbValueKind_List) {
        auto* list = static_cast<const DbValueList*>(value.content);
        Text text = u"(";
        bool first = true;
        // Null entries are skipped, so `first` and not the index decides on the comma: 1, null, 2
        // gives (1, 2).
        for (uint32_t i = 0; list && i < list->count; ++i) {
            if (!list->values[i])
                continue;
            if (!first)
                text += u", ";
            // Texts in a list are quoted whatever the caller asked for, as the caller cannot place
            // quotes around single items.
            text += literalOfValue(*list->values[i], true);
            first = false;
        }
        // A list without items becomes (NULL), and x IN (NULL) is true for no row.
        if (first)
            text += u"NULL";
        return text + u")";
    }
    if (value.kind == DbValueKind_Range)
        fail(DbErr_NotImplemented, u"A range of values has no literal form.");
    BoundValue bound = BoundValue::fromValue(value);
    bool isDate = value.valueType == QEDateValue || value.valueType == QETimeValue ||
                  value.valueType == QEDatetimeValue;
    return literalOf(bound, quoteText || isDate);
}

} // namespace zxsqlite
