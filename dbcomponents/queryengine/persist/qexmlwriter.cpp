/*
 * Writes indented XML to a data stream and turns values into the texts that go in it. Everything
 * written passes through writeText, which encodes it as the output mode asks. startElement and
 * endElement share the depth that sets the indentation, so an element opened as not empty must be
 * ended, innermost first. For values there are two ways: variantToText takes a VARIANT by the type
 * it has, in the forms the record archive reads back, while valueToText first coerces it to a
 * query engine type and fails when that does not work. makeValidTagName remembers the names it has
 * given out for as long as the writer lives.
 */
#include "qexmlwriter.h"

#include "qeassert.h"
#include "qebase64.h"
#include "qecoerce.h"
#include "qeexception.h"
#include "safearrayhelpers.h"
#include "variantaccessors.h"

#include "atl/comvariant.h"
#include "win/oleauto.h"
#include "win/safearray.h"
#include "win/varconv.h"
#include "win/vardecimal.h"
#include "win/variant.h"
#include "zxdb_shared/datetimeshift.h"
#include "zxdb_shared/zxdb_datehelpers.h"

#include <bit>
#include <cinttypes>
#include <clocale>
#include <cstdio>
#include <cwctype>
#include <locale.h>

using NQLib500::SWCharString;

namespace {

// UTF-16 units converted to UTF-8 at a time, in a buffer on the stack.
constexpr size_t kConversionUnits = 1024;
constexpr char16_t kBlanks[] = u"                                ";
// Less the null that ends the literal, which must not get into the output.
constexpr size_t kBlankCount = sizeof(kBlanks) / sizeof(kBlanks[0]) - 1;
// The same five characters for which scanElementText asks for a CDATA section.
constexpr std::u16string_view kSpecialCharacters = u"\"'&<>";
// A decimal's text is cut to this length.
constexpr size_t kMaxDecimalText = 255;

bool isHighSurrogate(char16_t c) noexcept {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(char16_t c) noexcept {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// UTF-8 of count units (a surrogate pair is not split by the caller); an unpaired surrogate
// becomes U+FFFD. Returns the bytes written, at most 3 per unit.
size_t toUtf8(const char16_t* in, size_t count, char* out) noexcept {
    char* const start = out;
    for (size_t i = 0; i < count; ++i) {
        // Wider than a UTF-16 unit, because a surrogate pair joins to a value above 0xFFFF.
        uint32_t c = in[i];
        if (c < 0x80) {
            *out++ = char(c);
            continue;
        }
        // Two bytes: U+00E9 becomes C3 A9.
        if (c < 0x800) {
            *out++ = char(0xC0 | (c >> 6));
            *out++ = char(0x80 | (c & 0x3F));
            continue;
        }
        if (isHighSurrogate(char16_t(c)) && i + 1 < count && isLowSurrogate(in[i + 1])) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written as F0 9F 98 80. The
            // increment of i takes the second unit of the pair. Four bytes for two units stay
            // within the bound of three per unit.
            c = 0x10000 + ((c - 0xD800) << 10) + (in[++i] - 0xDC00);
            *out++ = char(0xF0 | (c >> 18));
            *out++ = char(0x80 | ((c >> 12) & 0x3F));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
            continue;
        }
        if (isHighSurrogate(char16_t(c)) || isLowSurrogate(char16_t(c)))
            c = 0xFFFD;
        *out++ = char(0xE0 | (c >> 12));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    }
    return size_t(out - start);
}

// False for a character that XML 1.0 cannot carry: controls other than tab, line feed and
// carriage return, U+FFFE, U+FFFF, and surrogates that are not paired. Sets special when the
// text holds a character that needs a CDATA section, and carriageReturn for a carriage return.
bool scanElementText(std::u16string_view text, bool& special, bool& carriageReturn) noexcept {
    // The flags describe the whole text only when the result is true; after false the scan has
    // stopped early and they must not be used.
    special = false;
    carriageReturn = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < 0x20) {
            // Allowed but reported, because an XML parser turns a bare carriage return into a line
            // feed; writeElement writes it as a reference to keep it.
            if (c == u'\r')
                carriageReturn = true;
            else if (c != u'\t' && c != u'\n')
                return false;
        } else if (c == u'"' || c == u'\'' || c == u'&' || c == u'<' || c == u'>') {
            special = true;
        } else if (c >= 0xD800) {
            if (isHighSurrogate(c)) {
                // The end of the text is tested before the next unit is read.
                if (i + 1 == text.size() || !isLowSurrogate(text[i + 1]))
                    return false;
                // Skips the second half of the pair, which would be refused as unpaired on the
                // next turn.
                ++i;
            } else if (isLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF) {
                return false;
            }
        }
    }
    return true;
}

// The C library's character classes under C.UTF-8, whatever the process locale; plain ASCII
// classes where that locale does not exist.
locale_t classificationLocale() noexcept {
    // Made once, at the first call, and kept for the life of the process. It is null when the
    // locale does not exist, which is what isLetter and isDigit test.
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    return locale;
}

bool isLetter(char16_t c) noexcept {
    if (const locale_t locale = classificationLocale())
        return iswalpha_l(wint_t(c), locale) != 0;
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isDigit(char16_t c) noexcept {
    if (const locale_t locale = classificationLocale())
        return iswdigit_l(wint_t(c), locale) != 0;
    return c >= u'0' && c <= u'9';
}

bool isNameCharacter(char16_t c) noexcept {
    return c == u'_' || c == u'-' || c == u'.' || isLetter(c) || isDigit(c);
}

bool isValidNamePart(std::u16string_view name) noexcept {
    // The empty name must be refused before name[0] is read below.
    if (name.empty() || name.find_first_of(kSpecialCharacters) != std::u16string_view::npos)
        return false;
    // The first character has the narrower rule: "_a1" passes, while "1a" and "-a" fail although
    // their characters are allowed further on.
    if (name[0] != u'_' && !isLetter(name[0]))
        return false;
    for (const char16_t c : name.substr(1))
        if (!isNameCharacter(c))
            return false;
    return true;
}

// Widens byte by byte, which is right for ASCII alone. A length of 0 or less, such as the negative
// result of a failed snprintf, gives an empty text.
SWCharString asciiText(const char* text, int length) {
    SWCharString result;
    if (length <= 0)
        return result;
    result.reserve(size_t(length));
    for (int i = 0; i < length; ++i)
        result.append(char16_t(text[i]));
    return result;
}

template <class... Args>
SWCharString printed(const char* format, Args... args) {
    char buffer[64];
    // snprintf returns the length the whole text would need, which can exceed the buffer; the
    // minimum below keeps to the 63 characters that are there.
    const int n = std::snprintf(buffer, sizeof(buffer), format, args...);
    return asciiText(buffer, std::min<int>(n, int(sizeof(buffer)) - 1));
}

// hh:mm:ss; no time of day counts as midnight.
SWCharString clockText(const DbDateTime& time) {
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    if (time.seconds > 0)
        GetDbTimeHMS(&time, &hour, &minute, &second);
    return printed("%02" PRId32 ":%02" PRId32 ":%02" PRId32, hour, minute, second);
}

// The date of the XML archive: the date, and the time of day with milliseconds when it has one.
// No year shift: the archive reads the text back itself.
SWCharString oleDateText(DATE date) {
    DbDateTime value;
    zxdb::dbDateTimeFromOleDate(value, date, 0);
    // The nanoseconds count as well: a quarter of a second after midnight has 0 seconds and would
    // otherwise lose its time.
    const bool hasTime = value.seconds > 0 || value.nanoseconds != 0;
    // A time of day without a date is written as its clock text alone.
    if (value.julianDay == DbDateTime_NoDate && !hasTime)
        return {};
    SWCharString text;
    if (value.julianDay != DbDateTime_NoDate) {
        text = QEXmlWriter::formatDate(value);
        if (!hasTime)
            return text;
        // The one blank that parseDateText expects at index 10. It is added when a clock text
        // follows and at no other time.
        text.append(u' ');
    }
    text.append(clockText(value));
    // Three digits with leading zeros: 250000000 nanoseconds give ".250" and 5000000 give ".005".
    // Anything below a millisecond is dropped, and a fraction of 0 adds nothing.
    if (const uint32_t milliseconds = value.nanoseconds / 1000000u)
        text.append(printed(".%03" PRIu32, milliseconds));
    return text;
}

// The OLE Automation text of the value; empty when it does not convert.
SWCharString changedToText(const VARIANT& value) {
    CComVariant text;
    const HRESULT hr = VariantChangeType(&text, &value, 0, VT_BSTR);
    // The one failure that is thrown; a value that has no text form gives an empty text below.
    if (hr == E_OUTOFMEMORY)
        throw QEException(hr);
    if (FAILED(hr) || V_VT(&text) != VT_BSTR || !V_BSTR(&text))
        return {};
    // The stored length is used, so a null character inside the string does not cut it.
    return SWCharString(V_BSTR(&text), SysStringLen(V_BSTR(&text)));
}

// Base64 of a one-dimensional byte array; empty for none.
SWCharString byteArrayText(SAFEARRAY* array) {
    if (!array || SafeArrayGetDim(array) != 1)
        return {};
    const int32_t count = SafeArrayGetCount(array);
    void* data = nullptr;
    // An array without elements, or one that cannot be locked, gives an empty text like a missing
    // one.
    if (count <= 0 || FAILED(SafeArrayAccessData(array, &data)))
        return {};
    SWCharString text = Base64EncodeBuffer(static_cast<const BYTE*>(data), size_t(count));
    // Pairs with SafeArrayAccessData, after the bytes have been encoded and data is no longer
    // needed.
    SafeArrayUnaccessData(array);
    return text;
}

// Being noreturn, it can end valueToText, whose default case has no value to return.
[[noreturn]] void unexpectedValue() {
    throw QEException(E_UNEXPECTED);
}

// The driver date-time of a date value after coercion: a VT_DATE, or a decimal that carries one.
DbDateTime dateTimeOf(const VARIANT& value) {
    DbDateTime result;
    if (V_VT(&value) == VT_DATE)
        DbDateTimeFromOleDate(&result, V_DATE(&value));
    else if (V_VT(&value) == VT_DECIMAL)
        DbDateTimeFromDecimal(&result, &V_DECIMAL(&value));
    else
        unexpectedValue();
    return result;
}

} // namespace

// The output mode is stored unchecked; a value that writeText does not know fails at the first
// text written.
QEXmlWriter::QEXmlWriter(CQESession* session, QEDataStreamBase& stream_, int32_t outputMode_)
    : QEBase(session, false), stream(stream_), outputMode(outputMode_) {}

void QEXmlWriter::writeText(const char16_t* text) {
    // A view cannot be made from a null pointer, as its constructor looks for the end of the
    // string.
    if (!text)
        throw QEException(E_INVALIDARG);
    writeText(std::u16string_view(text));
}

void QEXmlWriter::writeText(std::u16string_view text) {
    if (outputMode == kUtf16Output) {
        // The output has the low byte first on any machine. Here memory already has that order and
        // goes out as it is; the other branch swaps unit by unit.
        if constexpr (std::endian::native == std::endian::little) {
            for (size_t done = 0; done < text.size();) {
                // The stream takes its length as 32 bits. At most 2147483647 units go at once, so
                // n * 2 is at most 4294967294 and does not wrap.
                const size_t n = std::min<size_t>(text.size() - done, UINT32_MAX / 2);
                stream.write(text.data() + done, uint32_t(n * 2));
                done += n;
            }
        } else {
            for (const char16_t c : text) {
                const BYTE bytes[2] = {BYTE(c), BYTE(c >> 8)};
                stream.write(bytes, 2);
            }
        }
        return;
    }
    // Mode 0 counts as UTF-8. Any other mode outside the two known ones is an error.
    if (outputMode != 0 && outputMode != kUtf8Output)
        throw QEException(E_INVALIDARG);
    // Three bytes per unit is the most toUtf8 writes, so a full piece fits without a check inside
    // the conversion.
    char buffer[3 * kConversionUnits];
    for (size_t done = 0; done < text.size();) {
        // At least 1 while text is left, so the loop moves on. When a full piece would end between
        // the halves of a pair, it becomes 1023 units and the pair opens the next piece.
        size_t n = std::min(text.size() - done, kConversionUnits);
        // A surrogate pair stays in one piece.
        if (n == kConversionUnits && done + n < text.size() && isHighSurrogate(text[done + n - 1]))
            --n;
        stream.write(buffer, uint32_t(toUtf8(text.data() + done, n, buffer)));
        done += n;
    }
}

void QEXmlWriter::writeIndentation() {
    // Two blanks per level, so depth 3 gives six. An indentation longer than kBlanks goes out in
    // several pieces.
    for (size_t left = size_t(depth) * 2; left > 0;) {
        const size_t n = std::min(left, kBlankCount);
        writeText(std::u16string_view(kBlanks, n));
        left -= n;
    }
}

// The values go out as given, so a caller must pass text that can stand between double quotes in
// XML. The record archive passes decimal numbers and names of VARTYPEs.
void QEXmlWriter::writeAttributes(QEXmlAttributes attributes) {
    for (const QEXmlAttribute& attribute : attributes) {
        writeText(u" ");
        writeText(attribute.name);
        writeText(u"=\"");
        writeText(attribute.value);
        writeText(u"\"");
    }
}

// XML allows the declaration at the very start of a document, so this comes before any element. An
// encoding is named only when the caller gives it as an attribute; it is not derived from the
// output mode.
void QEXmlWriter::writeDeclaration(QEXmlAttributes attributes) {
    writeText(u"<?xml version=\"1.0\"");
    writeAttributes(attributes);
    writeText(u"?>");
    writeLineEnd();
}

void QEXmlWriter::startElement(std::u16string_view name, QEXmlAttributes attributes, bool empty) {
    QE_ASSERT(IsValidTagName(name));
    writeIndentation();
    writeText(u"<");
    writeText(name);
    writeAttributes(attributes);
    // The element is complete and depth stays as it is, so no endElement may follow for it.
    if (empty) {
        writeText(u"/>");
        writeLineEnd();
        return;
    }
    writeText(u">");
    writeLineEnd();
    // Raised after the tag is out, so the tag stands at its parent's level and its children one
    // further in.
    ++depth;
}

void QEXmlWriter::endElement(std::u16string_view name) {
    QE_ASSERT(IsValidTagName(name));
    QE_ASSERT(depth > 0);
    // Lowered before the indentation, which puts the end tag under its start tag. The test keeps a
    // surplus call from taking the depth below 0.
    if (depth > 0)
        --depth;
    writeIndentation();
    writeText(u"</");
    writeText(name);
    writeText(u">");
    writeLineEnd();
}

void QEXmlWriter::writeElement(std::u16string_view name, std::u16string_view text,
                               QEXmlAttributes attributes) {
    bool special = false;
    bool carriageReturn = false;
    // The whole text is checked before the first character goes out, so a refused value leaves no
    // half-written element in the stream.
    if (!scanElementText(text, special, carriageReturn))
        throw QEException(E_INVALIDARG);
    writeIndentation();
    writeText(u"<");
    writeText(name);
    writeAttributes(attributes);
    // No line end or indentation goes between the tags and the text, as it would be read back as
    // part of the value.
    writeText(u">");
    if (!special && !carriageReturn) {
        writeText(text);
    } else {
        // Each piece between carriage returns on its own, in a CDATA section when the text
        // needs one; the carriage returns as references between them.
        for (size_t start = 0;;) {
            // The minimum turns "not found" into the end of the text. For "a", a carriage return
            // and "b<", the first piece is "a" and the second "b<", each in a section of its own
            // with the reference between them.
            const size_t end = std::min(text.find(u'\r', start), text.size());
            const std::u16string_view piece = text.substr(start, end - start);
            // Two carriage returns in a row, or one at either end, give an empty piece, for which
            // no section is opened.
            if (special && !piece.empty())
                writeCData(piece);
            else
                writeText(piece);
            if (end == text.size())
                break;
            // Has to stand outside the sections, since a parser does not resolve references within
            // CDATA.
            writeText(u"&#13;");
            start = end + 1;
        }
    }
    writeText(u"</");
    writeText(name);
    writeText(u">");
    writeLineEnd();
}

void QEXmlWriter::writeCData(std::u16string_view text) {
    writeText(u"<![CDATA[");
    // "]]>" would end the section: the section ends after "]]" and the ">" opens the next.
    size_t start = 0;
    for (size_t end = text.find(u"]]>"); end != std::u16string_view::npos;
         end = text.find(u"]]>", start)) {
        // For "a]]>b" the first section holds "a]]" and the second ">b"; a parser joins them to
        // the same text.
        writeText(text.substr(start, end + 2 - start));
        writeText(u"]]><![CDATA[");
        start = end + 2;
    }
    writeText(text.substr(start));
    writeText(u"]]>");
}

bool QEXmlWriter::IsValidTagName(std::u16string_view name) {
    // One colon at most, with a valid name on both sides: "a:b" passes, while "a:", ":b" and
    // "a:b:c" do not.
    const size_t colon = name.find(u':');
    if (colon == std::u16string_view::npos)
        return isValidNamePart(name);
    const std::u16string_view rest = name.substr(colon + 1);
    return rest.find(u':') == std::u16string_view::npos && isValidNamePart(name.substr(0, colon)) &&
           isValidNamePart(rest);
}

// Escapes what a tag name cannot hold, then makes the result unique within this writer. Asking
// twice for one name gives two different results, so a caller that needs the name again must keep
// it.
SWCharString& QEXmlWriter::makeValidTagName(SWCharString& name) {
    std::u16string valid;
    valid.reserve(name.length() + 1);
    for (const char16_t c : name.view()) {
        if (isNameCharacter(c)) {
            valid.push_back(c);
            continue;
        }
        // Room for exactly seven characters and the null: a UTF-16 unit has at most four hex
        // digits. "Order No" becomes "Order_x0020_No", and a colon is escaped as well.
        char digits[8];
        std::snprintf(digits, sizeof(digits), "_x%04x_", unsigned(c));
        for (const char* d = digits; *d; ++d)
            valid.push_back(char16_t(*d));
    }
    // Gives "1st" the form "_1st" and turns an empty name into "_".
    if (valid.empty() || (valid[0] != u'_' && !isLetter(valid[0])))
        valid.insert(valid.begin(), u'_');
    std::u16string unique = valid;
    for (uint32_t suffix = 2; usedNames.count(unique) != 0; ++suffix) {
        // Starts again from the escaped name, so suffixes do not pile up: "Name" asked for three
        // times gives "Name", "Name_2" and "Name_3".
        unique = valid;
        unique.push_back(u'_');
        for (const char c : std::to_string(suffix))
            unique.push_back(char16_t(c));
    }
    usedNames.insert(unique);
    name.assign(unique);
    return name;
}

SWCharString QEXmlWriter::formatDate(const DbDateTime& date) {
    int16_t year = 0;
    int16_t month = 0;
    int16_t day = 0;
    GetDbDateYMD(&date, &year, &month, &day);
    // Padding to fixed widths matters for reading: parseDateText looks for the digits and hyphens
    // at fixed positions.
    return printed("%04d-%02d-%02d", int(year), int(month), int(day));
}

SWCharString QEXmlWriter::formatTime(const DbDateTime& time) {
    SWCharString text = clockText(time);
    if (time.nanoseconds != 0) {
        char digits[16];
        int n =
            std::snprintf(digits, sizeof(digits), ".%09" PRIu32, time.nanoseconds % 1000000000u);
        // Drops the trailing zeros: 250000000 nanoseconds give ".25" and 1500000 give ".0015". The
        // archive's own date text keeps to three digits instead.
        while (n > 1 && digits[n - 1] == '0')
            --n;
        text.append(asciiText(digits, n));
    }
    return text;
}

SWCharString QEXmlWriter::formatDateTime(const DbDateTime& dateTime) {
    SWCharString text = formatDate(dateTime);
    // A "T" here, where oleDateText puts a blank; parseDateText accepts the blank alone.
    text.append(u'T');
    text.append(formatTime(dateTime));
    return text;
}

// The units are ten-thousandths: 12345 gives "1.2345" and 15000 gives "1.5".
SWCharString QEXmlWriter::formatCurrency(int64_t units) {
    const int64_t whole = units / 10000;
    const int64_t fraction = units % 10000;
    // Division cuts towards zero, so -2500 has a whole part of 0 and would lose its sign; written
    // by hand, it comes out as "-0.25".
    SWCharString text = whole == 0 && units < 0 ? SWCharString(u"-0") : printed("%" PRId64, whole);
    if (fraction != 0) {
        char digits[8];
        // The remainder has the sign of the amount, which the whole part already shows, so the
        // digits are printed without it.
        int n = std::snprintf(digits, sizeof(digits), ".%04" PRId64,
                              fraction < 0 ? -fraction : fraction);
        // Needs no lower bound: the fraction is not 0, so a digit other than zero stops the loop.
        while (digits[n - 1] == '0')
            --n;
        text.append(asciiText(digits, n));
    }
    return text;
}

SWCharString QEXmlWriter::formatDecimal(const DECIMAL& value) {
    BSTR text = nullptr;
    if (FAILED(VarBstrFromDec(&value, 0, 0, &text)) || !text)
        return {};
    // Copied before the string is freed on the next line.
    SWCharString result(text, std::min<size_t>(SysStringLen(text), kMaxDecimalText));
    SysFreeString(text);
    return result;
}

SWCharString QEXmlWriter::formatDouble(double value) {
    // One digit before the point and sixteen after it make 17 significant digits, enough to read
    // back the same double: 0.1 is written as 1.0000000000000001E-01.
    return printed("%.16E", value);
}

SWCharString QEXmlWriter::variantToText(const VARIANT& value) {
    // By reference and nested values are looked through; a null reference reads as empty.
    const VARIANT v = VariantViewValue(value);
    switch (V_VT(&v)) {
    case VT_BSTR:
        return SWCharString(VariantGetStringView(v));
    case VT_BOOL:
        return V_BOOL(&v) ? SWCharString(u"true") : SWCharString(u"false");
    case VT_R4:
        // Widening to double is exact and shows the single's real value: 0.1 held as a VT_R4 is
        // written as 1.0000000149011612E-01.
        return formatDouble(V_R4(&v));
    case VT_R8:
        return formatDouble(V_R8(&v));
    case VT_CY:
        return formatCurrency(V_CY(&v).int64);
    case VT_DATE:
        // The archive's form with a blank, not formatDateTime, because readVariant hands this text
        // to parseDateText.
        return oleDateText(V_DATE(&v));
    case VT_DECIMAL:
        return formatDecimal(V_DECIMAL(&v));
    case VT_I2:
    case VT_I4:
    case VT_ERROR:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
        return changedToText(v);
    case VT_ARRAY | VT_UI1:
        return byteArrayText(V_ARRAY(&v));
    default:
        // Empty and null values end here, and so do objects and 64-bit integers, which
        // writeVariant therefore turns into text itself.
        return {};
    }
}

SWCharString QEXmlWriter::valueToText(QEValueTypeEnum type, const VARIANT& value) {
    // A copy to coerce, so the caller's value keeps its type; it is freed on every way out.
    CComVariant coerced;
    if (FAILED(VariantCopy(&coerced, &value)) || FAILED(CoerceVariantToQEType(type, coerced)))
        unexpectedValue();
    // The cases compare this type before they read the value, since reading a member of another
    // type would give meaningless bytes.
    const VARTYPE vt = V_VT(&coerced);
    switch (type) {
    case QEInt8sValue:
    case QEInt8uValue:
    case QEInt16sValue:
    case QEInt16uValue:
    case QEInt32sValue:
    case QEInt32uValue:
        // Any integer type will do here, as the text is made from the type the value has after
        // coercion.
        if (!VariantIsInteger(coerced))
            unexpectedValue();
        return changedToText(coerced);
    case QENumberValue:
        if (vt != VT_R8)
            unexpectedValue();
        return formatDouble(V_R8(&coerced));
    case QECurrencyValue:
        if (vt != VT_CY)
            unexpectedValue();
        return formatCurrency(V_CY(&coerced).int64);
    case QEBooleanValue:
        if (vt != VT_BOOL)
            unexpectedValue();
        return V_BOOL(&coerced) ? SWCharString(u"true") : SWCharString(u"false");
    case QEDateValue:
        // The three date cases share one conversion and differ in what they print: the date, the
        // time of day, or both.
        return formatDate(dateTimeOf(coerced));
    case QETimeValue:
        return formatTime(dateTimeOf(coerced));
    case QEDatetimeValue:
        return formatDateTime(dateTimeOf(coerced));
    case QEStringValue:
    case QEMemoValue:
        if (vt != VT_BSTR)
            unexpectedValue();
        return SWCharString(VariantGetStringView(coerced));
    case QEBlobValue:
        if (vt != (VT_ARRAY | VT_UI1))
            unexpectedValue();
        return byteArrayText(V_ARRAY(&coerced));
    case QEDecimalValue:
    case QEInt64sValue:
    case QEInt64uValue:
        // Both 64-bit integer types are expected as decimals after coercion, so they share the
        // text form of the decimal type.
        if (vt != VT_DECIMAL)
            unexpectedValue();
        return formatDecimal(V_DECIMAL(&coerced));
    default:
        unexpectedValue();
    }
}
