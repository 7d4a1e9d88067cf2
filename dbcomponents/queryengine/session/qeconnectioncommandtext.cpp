// Parameterised command text: "{?name}" placeholders replaced by the text of values, written by
// the driver when it converts values to text, otherwise by the engine (ODBC escapes for dates
// and times). A value never changes what the command does: every text value is a quoted
// literal with its quotes doubled, whatever type its parameter declares, and the substituted
// text is never scanned for placeholders again.
#include "qeconnection.h"

#include "bstrtext.h"
#include "dberrorinfo.h"
#include "drivername.h"
#include "iqeparameter.h"
#include "iqeparametervalue.h"
#include "qeassert.h"
#include "qecoerce.h"
#include "qeerrorraise.h"
#include "qevalueconversion.h"
#include "qevaluetypes.h"
#include "safearrayhelpers.h"
#include "safearrayiter.h"
#include "variantaccessors.h"

#include "atl/combstr.h"
#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "win/oleauto.h"
#include "zxdb_shared/zxdb_datehelpers.h"
#include "zxdb_shared/zxdb_dbvalue.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <new>
#include <vector>

using NQLib500::SWCharString;

namespace {

// Turns the values given for a command into text and puts them in place of its placeholders.
// substituteParameters sorts the values into named ones, which come with a parameter object, and
// positional ones, formats both kinds, then walks the command once while building a new string.
// For a named value, formatParameterValue settles the type and coerces; formatParameterText then
// makes one text or a bracketed list, and formatValue writes a single value. A driver is tried
// first through convertValueThroughDriver, and the engine writes the text unless that returns
// S_OK. CommandText carries the text and its literal flag to the final walk.
constexpr std::u16string_view kOpen = u"{?";
// The forms of numbers and dates: those of English (United States), whatever the locale.
constexpr LCID kInvariantForms = 1033;

bool isText(QEValueTypeEnum type) noexcept {
    return type == QEStringValue || type == QEMemoValue;
}

// The text as a literal: in single quotes, every quote inside doubled.
SWCharString quoted(std::u16string_view text) {
    // O'Brien comes out as 'O''Brien', seven characters in and ten out. The reserve covers the two
    // outer quotes only, so a doubled quote can make the string grow.
    std::u16string literal;
    literal.reserve(text.size() + 2);
    literal.push_back(u'\'');
    for (char16_t c : text) {
        literal.push_back(c);
        if (c == u'\'')
            literal.push_back(u'\'');
    }
    literal.push_back(u'\'');
    return SWCharString(literal);
}

SWCharString asciiText(const char* text) {
    return SWCharString::fromUtf8(text);
}

// The driver date of a value: a DECIMAL carries one, any other value goes through an OLE date;
// a value that does not convert leaves the empty date (day and seconds -1).
DbDateTime driverDateOf(const VARIANT& value) {
    DbDateTime date{-1, -1, 0};
    if (VariantIsDecimal(value)) {
        const DECIMAL decimal = VariantGetDecimal(value);
        DbDateTimeFromDecimal(&date, &decimal);
        return date;
    }
    CComVariant copy;
    if (SUCCEEDED(VariantChangeTypeEx(&copy, &value, kInvariantForms, 0, VT_DATE)))
        DbDateTimeFromOleDate(&date, copy.date);
    return date;
}

// The engine's own text of one value of the type.
SWCharString engineText(const VARIANT& value, QEValueTypeEnum type) {
    char buffer[256];
    // A value that does not convert to VT_BOOL is written as 0, just like false.
    if (type == QEBooleanValue) {
        CComVariant copy;
        const bool truth = SUCCEEDED(VariantChangeTypeEx(&copy, &value, kInvariantForms, 0,
                                                         VT_BOOL)) &&
                           copy.boolVal != VARIANT_FALSE;
        return asciiText(truth ? "1" : "0");
    }
    if (type == QEDateValue || type == QETimeValue || type == QEDatetimeValue) {
        const DbDateTime date = driverDateOf(value);
        int16_t year = 0, month = 0, day = 0;
        int32_t hour = 0, minute = 0, second = 0;
        GetDbDateYMD(&date, &year, &month, &day);
        GetDbTimeHMS(&date, &hour, &minute, &second);
        // Whole milliseconds, cut and not rounded: 7,999,999 nanoseconds give 7, written as .007,
        // while 999,999 give 0, which selects the form without a fraction.
        const long milliseconds = long(date.nanoseconds / 1000000u);
        if (type == QEDateValue)
            std::snprintf(buffer, sizeof buffer, "{d '%04li-%02li-%02li'}", long(year),
                          long(month), long(day));
        else if (type == QETimeValue && milliseconds)
            std::snprintf(buffer, sizeof buffer, "{t '%02li:%02li:%02li.%03li'}", long(hour),
                          long(minute), long(second), milliseconds);
        else if (type == QETimeValue)
            std::snprintf(buffer, sizeof buffer, "{t '%02li:%02li:%02li'}", long(hour),
                          long(minute), long(second));
        else if (milliseconds)
            std::snprintf(buffer, sizeof buffer, "{ts '%04li-%02li-%02li %02li:%02li:%02li.%03li'}",
                          long(year), long(month), long(day), long(hour), long(minute),
                          long(second), milliseconds);
        else
            std::snprintf(buffer, sizeof buffer, "{ts '%04li-%02li-%02li %02li:%02li:%02li'}",
                          long(year), long(month), long(day), long(hour), long(minute),
                          long(second));
        return asciiText(buffer);
    }
    // Numbers take the form of the fixed locale, so 1.5 has a point and not a comma, which would
    // read as a separator in a list. A failed conversion gives an empty text.
    CComVariant copy;
    if (FAILED(VariantChangeTypeEx(&copy, &value, kInvariantForms, 0, VT_BSTR)))
        return SWCharString();
    return SWCharString(BstrView(copy.bstrVal));
}

// The type a bare value has of its own: for an array the type of its first concrete element.
QEValueTypeEnum ownTypeOf(const VARIANT& value) {
    if (!VariantIsArray(value))
        return VarTypeToQEValueType(VariantGetType(value));
    // A typed array answers from its VARTYPE alone. An array of variants has no single element
    // type, so its contents decide, and the type stays unknown if they settle nothing.
    SAFEARRAY* array = VariantGetArray(value);
    VARTYPE element = VariantGetArrayType(value);
    if (element == VT_VARIANT)
        element = SafeArrayGetValueType(array, VT_VARIANT);
    return element == VT_VARIANT ? QEUnknownValue : VarTypeToQEValueType(element);
}

} // namespace

// ---- One value ------------------------------------------------------------------------------

HRESULT CQEConnection::convertValueThroughDriver(const VARIANT& value, bool quote, bool list,
                                                 QEValueTypeEnum type, int32_t attributes,
                                                 SWCharString& text) {
    // There are three outcomes: S_OK when the driver wrote the text, S_FALSE when there is no
    // driver, and a failure code when the conversion or the driver failed. SUCCEEDED would take
    // S_FALSE for a written text, so the callers compare with S_OK.
    text.clear();
    DbValue driverValue;
    InitDbValue(&driverValue, QEUnknownValue);
    struct Clear {
        DbValue& value;
        ~Clear() { ClearDbValue(&value); }
    } clear{driverValue};
    // A list flag over a single value still gives the driver that one value.
    (void)list;
    HRESULT hr = ConvertQEValueToDbValue(value, driverValue, qeSession, nullptr, nullptr);
    if (FAILED(hr))
        return hr;
    // Without a driver the engine writes the value itself.
    if (!dbDll)
        return S_FALSE;
    DbErrorInfo* chain = nullptr;
    const DbResult result = dbDll->convertValueToString(dllServerHandle, &driverValue,
                                                        uint32_t(type), uint32_t(attributes),
                                                        quote, text, &chain);
    if (result != DbErr_NoError) {
        text.clear();
        return raiseDriverError(result, chain);
    }
    ReleaseDbErrorInfo(chain);
    return S_OK;
}

// Writes one value: a missing one is settled first, then the driver is tried, then the engine. It
// works on a copy because a missing value may be replaced by a default. The literal flag is set
// only for text that begins and ends with a quote, which substituteParameters relies on when it
// strips them.
HRESULT CQEConnection::formatValue(const VARIANT& value, QEValueTypeEnum type, int32_t attributes,
                                   bool quote, bool nullable, CommandText& text) {
    text = CommandText();
    CComVariant current;
    HRESULT hr = current.Copy(&value);
    if (FAILED(hr))
        return hr;
    // A missing value is settled in this order: no text for an unquoted text type, the bare word
    // NULL if nullable, otherwise the type's default, which goes on as an ordinary value.
    if (VariantIsMissing(current)) {
        if (isText(type) && !quote)
            return S_OK;
        if (nullable) {
            text.text = asciiText("NULL");
            return S_OK;
        }
        try {
            SetVariantToDefault(type, current);
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }
    // A value that is still text, whatever the type says, is always a quoted literal.
    const bool textValue = isText(type) || VariantIsString(current);
    SWCharString driverText;
    if (convertValueThroughDriver(current, quote, false, type, attributes, driverText) == S_OK) {
        text.text = std::move(driverText);
        // The driver decides how it quotes, so its text is inspected before it counts as a
        // literal. The length test keeps a lone quote from passing as both the opening and the
        // closing one.
        text.literal = quote && textValue && text.text.length() >= 2 &&
                       text.text.view().front() == u'\'' && text.text.view().back() == u'\'';
        return S_OK;
    }
    try {
        // Text is written as QEStringValue even under another type: a string 2024-01-05 still held
        // for a date becomes '2024-01-05' and not a {d ...} escape.
        SWCharString own = engineText(current, textValue ? QEStringValue : type);
        if (quote && textValue) {
            text.text = quoted(own.view());
            text.literal = true;
        } else {
            text.text = std::move(own);
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// For a list the driver is offered the whole value first. If it does not write it, the elements go
// one by one through formatValue, which asks the driver again for each.
HRESULT CQEConnection::formatParameterText(QEValueTypeEnum type, int32_t attributes, bool nullable,
                                           bool multipleValues, const VARIANT& value,
                                           CommandText& text) {
    text = CommandText();
    if (!multipleValues) {
        // A value that cannot be written leaves the placeholder's text empty.
        if (FAILED(formatValue(value, type, attributes, true, nullable, text)))
            text = CommandText();
        return S_OK;
    }
    try {
        SWCharString driverText;
        if (convertValueThroughDriver(value, true, true, type, attributes, driverText) == S_OK) {
            // The literal flag stays false for a list, so substituteParameters does not cut
            // characters from its ends.
            text.text = SWCharString(u"(") + driverText.view() + u")";
            return S_OK;
        }
        std::u16string joined;
        const auto addElement = [&](const VARIANT& element) {
            CommandText one;
            // An element that fails or has no text is skipped together with its separator: 1, a
            // failure and 3 give (1, 3), not (1, , 3).
            if (SUCCEEDED(formatValue(element, type, attributes, true, nullable, one)) &&
                !one.text.isEmpty()) {
                if (!joined.empty())
                    joined += u", ";
                joined += one.text.view();
            }
        };
        if (VariantIsArray(value)) {
            SAFEARRAY* array = VariantGetArray(value);
            for (SafeArrayIter it(array, VariantGetArrayType(value)); !it.isAtEnd(); it.next()) {
                if (SUCCEEDED(it.load()))
                    addElement(*it.current());
            }
        } else {
            // A single value for a parameter that takes several becomes a list of one: 5 gives
            // (5).
            addElement(value);
        }
        // With no element written, an empty variant is formatted instead. Treated as missing, it
        // gives (NULL) for a nullable parameter and the type's default for any other.
        if (joined.empty()) {
            CommandText none;
            const CComVariant empty;
            if (SUCCEEDED(formatValue(empty, type, attributes, true, nullable, none)))
                joined = none.text.view();
        }
        text.text = SWCharString(u"(" + joined + u")");
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// Nothing is declared for a value without a parameter object: the type comes from the value
// itself, it counts as nullable, and it becomes a list exactly when it is an array.
HRESULT CQEConnection::formatBareValue(const VARIANT& value, CommandText& text) {
    return formatParameterText(ownTypeOf(value), 0, true, VariantIsArray(value), value, text);
}

HRESULT CQEConnection::formatParameterValue(IQEParameter* parameter, const VARIANT& value,
                                            CommandText& text) {
    text = CommandText();
    // The getters' results are not checked, so these starting values hold when there is no
    // parameter or a getter leaves its output alone.
    QEValueTypeEnum type = QEUnknownValue;
    LONG attributes = 0;
    VARIANT_BOOL nullable = VARIANT_TRUE;
    VARIANT_BOOL multiple = VARIANT_FALSE;
    VARIANT_BOOL ranges = VARIANT_FALSE;
    if (parameter) {
        parameter->get_DataType(&type);
        parameter->get_Attributes(&attributes);
        parameter->get_IsNullable(&nullable);
        parameter->get_AllowsMultipleValues(&multiple);
        parameter->get_AllowsRanges(&ranges);
    }
    // A range has no text form here, so a parameter that allows one is refused before its value is
    // looked at.
    if (ranges != VARIANT_FALSE) {
        QE_ASSERT(false);
        return raise(E_INVALIDARG);
    }
    CComVariant copy;
    HRESULT hr = copy.Copy(&value);
    if (FAILED(hr))
        return hr;
    // For this one driver a double holding a whole number is treated as a 32-bit integer, whatever
    // type is declared: 42.0 changes type, 42.5 and 3000000000.0 do not. The range test comes
    // first so that the coercion below is not given a number too large for that type.
    if (dbDll && IsDriverNamed(dbDll->getDllName().view(), u"zxdb_cloudsales") &&
        VariantIsDouble(copy)) {
        const double number = VariantGetDouble(copy);
        if (number >= double(std::numeric_limits<int32_t>::min()) &&
            number <= double(std::numeric_limits<int32_t>::max()) &&
            number == std::trunc(number))
            type = QEInt32sValue;
    }
    // A parameter of no type of its own lets the value keep its own.
    if (type == QEUnknownValue || type == QESameAsInputValue)
        type = ownTypeOf(copy);
    // Coercion has to follow both type choices above because it uses their result. A failure here
    // is returned and ends the whole substitution.
    hr = CoerceVariantToQEType(type, copy);
    if (FAILED(hr))
        return hr;
    return formatParameterText(type, attributes, nullable != VARIANT_FALSE,
                               multiple != VARIANT_FALSE, copy, text);
}

// ---- The command ----------------------------------------------------------------------------

HRESULT CQEConnection::substituteParameters(SWCharString& commandText,
                                            const VARIANT& parameterValueInfo) {
    // The command is assigned only after the walk is complete, so a failure return leaves the
    // caller's text as it was.
    if (commandText.isEmpty())
        return raise(E_INVALIDARG);
    try {
        std::map<SWCharString, CommandText> named;
        std::vector<std::pair<CComPtr<IQEParameter>, CComVariant>> namedValues;
        std::vector<CommandText> positional;
        // An object that offers IQEParameterValue is kept for matching by name; everything else is
        // formatted at once and joins the positional queue. failOnError is true for array elements
        // and false for a single value.
        const auto addValue = [&](const VARIANT& element, bool failOnError) -> HRESULT {
            CComQIPtr<IQEParameterValue> entry(
                VariantIsObject(element) ? VariantGetInterface(element) : nullptr);
            if (entry) {
                CComPtr<IQEParameter> parameter;
                // Without a parameter there is no name to match, so the entry is dropped and the
                // others go on.
                if (FAILED(entry->get_Parameter(&parameter)) || !parameter) {
                    QE_ASSERT(false);
                    return S_OK;
                }
                CComVariant current;
                if (FAILED(entry->get_Value(&current)))
                    current.Clear();
                namedValues.emplace_back(parameter, current);
                return S_OK;
            }
            CommandText text;
            const HRESULT hr = formatBareValue(element, text);
            if (FAILED(hr)) {
                QE_ASSERT(false);
                if (failOnError)
                    return hr;
                // A single value that fails still adds an empty text, so its placeholder is
                // replaced by nothing and does not stay in the command.
                text = CommandText();
            }
            positional.push_back(std::move(text));
            return S_OK;
        };
        const VARIANT info = VariantViewValue(parameterValueInfo);
        // A byte array is one binary value, so it must not enter the loop that treats an array as
        // a list of separate values.
        if (VariantIsArray(info) && !VariantIsByteArray(info)) {
            SAFEARRAY* array = VariantGetArray(info);
            for (SafeArrayIter it(array, VariantGetArrayType(info)); !it.isAtEnd(); it.next()) {
                HRESULT hr = it.load();
                if (SUCCEEDED(hr))
                    hr = addValue(*it.current(), true);
                if (FAILED(hr))
                    return hr;
            }
        } else if (!VariantIsMissing(info)) {
            const HRESULT hr = addValue(info, false);
            if (FAILED(hr))
                return hr;
        }
        for (auto& [parameter, value] : namedValues) {
            CComBSTR name;
            if (FAILED(parameter->get_Name(&name))) {
                QE_ASSERT(false);
                continue;
            }
            CommandText text;
            const HRESULT hr = formatParameterValue(parameter, value, text);
            if (FAILED(hr)) {
                QE_ASSERT(false);
                return hr;
            }
            // Both this key and the placeholder's are lower-cased, so a parameter named Region is
            // found by {?REGION}.
            SWCharString key(BstrView(name));
            key.toLower();
            // The first value given for a name counts.
            named.emplace(std::move(key), std::move(text));
        }

        const std::u16string_view source = commandText.view();
        std::u16string result;
        result.reserve(source.size());
        size_t nextPositional = 0;
        size_t at = source.find(kOpen);
        // Without a placeholder, at is npos and this copies the whole command. Otherwise, at the
        // start of each turn of the loop, result holds the output for everything before at.
        result.append(source.substr(0, at));
        while (at != std::u16string_view::npos) {
            const size_t close = source.find(u'}', at + kOpen.size());
            if (close == std::u16string_view::npos) {
                QE_ASSERT(false);
                result.append(source.substr(at));
                break;
            }
            SWCharString key(source.substr(at + kOpen.size(), close - at - kOpen.size()));
            key.toLower();
            const CommandText* text = nullptr;
            // A named value can serve several placeholders, a positional one is used up by the
            // first placeholder whose name is not found. With a named and 7 positional, {?a} {?b}
            // {?a} gives 7 to {?b}; {?x} {?x} takes two positional values.
            if (const auto found = named.find(key); found != named.end())
                text = &found->second;
            else if (nextPositional < positional.size())
                text = &positional[nextPositional++];
            // With neither a named nor a positional value left, the placeholder is kept, braces
            // included.
            if (!text) {
                result.append(source.substr(at, close + 1 - at));
            } else {
                // A literal placed between the command's own quotes loses its own.
                const bool betweenQuotes = at > 0 && source[at - 1] == u'\'' &&
                                           close + 1 < source.size() && source[close + 1] == u'\'';
                const std::u16string_view written = text->text.view();
                // For '{?name}' and the literal 'O''Brien', the outer quotes come from the command
                // and the doubled inner one stays. The flag implies at least two characters, so
                // size - 2 cannot wrap around.
                if (text->literal && betweenQuotes)
                    result.append(written.substr(1, written.size() - 2));
                else
                    result.append(written);
            }
            // The text between two placeholders is next - close - 1 long: with close at 9 and next
            // at 15, the five characters 10 to 14. When next is npos the rest is copied and the
            // loop ends.
            const size_t next = source.find(kOpen, close + 1);
            result.append(source.substr(close + 1, next == std::u16string_view::npos
                                                       ? std::u16string_view::npos
                                                       : next - close - 1));
            at = next;
        }
        commandText = SWCharString(result);
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
    return S_OK;
}
