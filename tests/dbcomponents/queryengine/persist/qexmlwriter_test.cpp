// The XML writer: its texts byte for byte (declaration, tags, attributes, indentation, CDATA
// and carriage returns), characters XML cannot carry, both output encodings, element names, and
// the text forms of values.
#include "persisttesting.h"
#include "qememorydatastream.h"
#include "qexmlwriter.h"

#include "atl/comvariant.h"
#include "win/oleauto.h"
#include "win/safearray.h"
#include "win/utf.h"
#include "win/vardate.h"
#include "win/vardecimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>

namespace {

using NQLib500::SWCharString;
using zxtest::Bytes;
using zxtest::contents;
using zxtest::failureOf;
using zxtest::hexBytes;

// Turns wide results into narrow strings, so they compare directly with plain literals and print
// readably when an expectation fails.
std::string utf8(const SWCharString& text) {
    return text.toUtf8();
}

// GoogleTest builds a new fixture for each TEST_F, so each test starts with an empty stream and no
// open elements.
class XmlWriterTest : public ::testing::Test {
protected:
    // Reads back the whole stream, not just the latest write, so later expectations in a test see
    // the earlier output too unless stream.close() came between.
    std::string written() {
        const Bytes bytes = contents(stream);
        return std::string(bytes.begin(), bytes.end());
    }

    // Declared before the writer because members are built in this order and the writer is
    // constructed on the stream.
    QEMemoryDataStream stream{65536};
    QEXmlWriter writer{nullptr, stream, QEXmlWriter::kUtf8Output};
};

TEST_F(XmlWriterTest, TheDeclaration) {
    writer.writeDeclaration();
    EXPECT_EQ(written(), "<?xml version=\"1.0\"?>\r\n");
    // The declaration is 21 characters and the line end is the two bytes CR and LF.
    EXPECT_EQ(written().size(), 21u + 2u);
    const QEXmlAttribute attributes[] = {{u"encoding", u"UTF-8"}};
    writer.writeDeclaration(attributes);
    EXPECT_EQ(written(),
              "<?xml version=\"1.0\"?>\r\n<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
}

TEST_F(XmlWriterTest, ElementsAttributesAndIndentation) {
    const QEXmlAttribute item[] = {{u"id", u"3"}, {u"schema", u"2305"}, {u"name", u""}};
    const QEXmlAttribute vt[] = {{u"vt", u"VT_I4"}};
    // The last argument says whether the element is empty: false leaves it open until endElement,
    // true writes the closed form such as <Empty/> at once.
    writer.startElement(u"Root", {}, false);
    writer.startElement(u"Item", item, false);
    writer.writeElement(u"Name", u"ab");
    writer.startElement(u"Empty", {}, true);
    // Root and Item are open here. Empty closed itself, so it does not count towards the depth.
    EXPECT_EQ(writer.getDepth(), 2u);
    writer.endElement(u"Item");
    writer.writeElement(u"Value", u"7", vt);
    writer.endElement(u"Root");
    EXPECT_EQ(writer.getDepth(), 0u);
    EXPECT_EQ(written(), "<Root>\r\n"
                         "  <Item id=\"3\" schema=\"2305\" name=\"\">\r\n"
                         "    <Name>ab</Name>\r\n"
                         "    <Empty/>\r\n"
                         "  </Item>\r\n"
                         "  <Value vt=\"VT_I4\">7</Value>\r\n"
                         "</Root>\r\n");
}

TEST_F(XmlWriterTest, DeepIndentation) {
    for (int i = 0; i < 20; ++i)
        writer.startElement(u"e", {}, false);
    writer.writeElement(u"v", u"");
    // Twenty open elements indent by two spaces each, giving 40. The tags <v></v> add 7 characters
    // and the line end 2, hence 49. Empty text still gets a start and an end tag here, unlike an
    // element started as empty.
    EXPECT_EQ(written().substr(written().size() - 49), std::string(40, ' ') + "<v></v>\r\n");
}

TEST_F(XmlWriterTest, ElementTexts) {
    // One of < > & " ' puts the text into a CDATA section; without them it is written as it
    // stands, which is why "]]" stays bare. The decision covers the whole text: in "a<\rb" the "b"
    // gets a section although it has no special character itself. A reference is not recognised
    // inside CDATA, so the section closes before &#13; and reopens after it. Two returns in a row
    // leave no empty section between them.
    const struct {
        std::u16string text;
        std::string written;
    } cases[] = {
        {u"ab", "ab"},
        {u"", ""},
        {u"tab\tand\nline feed", "tab\tand\nline feed"},
        {u"a<b", "<![CDATA[a<b]]>"},
        {u"a&b", "<![CDATA[a&b]]>"},
        {u"say \"x\"", "<![CDATA[say \"x\"]]>"},
        {u"it's", "<![CDATA[it's]]>"},
        {u"a>b", "<![CDATA[a>b]]>"},
        // "]]>" cannot stand inside a section: it is split across two.
        {u"x]]>y", "<![CDATA[x]]]]><![CDATA[>y]]>"},
        {u"]]>]]>", "<![CDATA[]]]]><![CDATA[>]]]]><![CDATA[>]]>"},
        {u"]]", "]]"},
        // Carriage returns survive a parser only as references.
        {u"a\rb", "a&#13;b"},
        {u"a\r\nb", "a&#13;\nb"},
        {u"\r", "&#13;"},
        {u"a<\rb", "<![CDATA[a<]]>&#13;<![CDATA[b]]>"},
        {u"<\r\r>", "<![CDATA[<]]>&#13;&#13;<![CDATA[>]]>"},
    };
    for (const auto& c : cases) {
        // Empties the stream so that written() returns this case alone; the same writer goes on
        // using it afterwards.
        stream.close();
        writer.writeElement(u"t", c.text);
        EXPECT_EQ(written(), "<t>" + c.written + "</t>\r\n") << c.written;
    }
}

TEST_F(XmlWriterTest, CharactersXmlCannotCarry) {
    // The first entry is built by count because a literal holding just a zero would convert to an
    // empty string. The others are control characters, the noncharacters U+FFFE and U+FFFF, and
    // surrogates without a partner: a high one before an ordinary letter, a low one alone, a high
    // one at the end, and a pair in reversed order.
    const std::u16string bad[] = {
        std::u16string(1, u'\0'),
        u"a\x01",
        u"\x1F",
        u"x\x0B",
        u"\uFFFE",
        u"\uFFFF",
        u"a\xD800z",
        u"\xDC00",
        u"end\xD834",
        u"\xDD1E\xD834",
    };
    for (const auto& text : bad) {
        EXPECT_EQ(failureOf([&] { writer.writeElement(u"t", text); }), E_INVALIDARG);
        // The text is checked before the start tag goes out, so a refused element leaves no
        // half-written markup. The stream is not cleared between cases, so a leftover from one
        // would also show up in the next.
        EXPECT_EQ(written(), "") << "nothing of the element is written";
    }
    // The accepted neighbours of the refused characters: a proper surrogate pair (U+1D11E, four
    // bytes in UTF-8), U+FFFD just below U+FFFE, and U+E000, the first code point after the
    // surrogates. It also shows that the writer still works after failures.
    writer.writeElement(u"t", u"\xD834\xDD1E\uFFFD\uE000");
    EXPECT_EQ(written(), "<t>\xF0\x9D\x84\x9E\xEF\xBF\xBD\xEE\x80\x80</t>\r\n");
}

TEST(QEXmlWriter, BothEncodings) {
    // The four characters take 1, 2, 3 and 4 bytes in UTF-8. In UTF-16 the last becomes the pair
    // D834 DD1E, stored low byte first as 34 D8 1E DD.
    const std::u16string text = u"a\u00e9\u20ac\U0001D11E";
    // Modes 0 and 1 both give UTF-8 and mode 2 gives UTF-16.
    const struct {
        int32_t mode;
        Bytes bytes;
    } cases[] = {
        {0, hexBytes("61 C3 A9 E2 82 AC F0 9D 84 9E")},
        {1, hexBytes("61 C3 A9 E2 82 AC F0 9D 84 9E")},
        {2, hexBytes("61 00 E9 00 AC 20 34 D8 1E DD")},
    };
    for (const auto& c : cases) {
        QEMemoryDataStream stream(64);
        QEXmlWriter writer(nullptr, stream, c.mode);
        writer.writeText(text.c_str());
        EXPECT_EQ(contents(stream), c.bytes) << c.mode;
    }
    // A whole element in UTF-16, without a byte-order mark.
    QEMemoryDataStream wide(64);
    QEXmlWriter utf16(nullptr, wide, QEXmlWriter::kUtf16Output);
    utf16.writeElement(u"a", u"<");
    const std::u16string expected = u"<a><![CDATA[<]]></a>\r\n";
    // Compares with the string's own memory, two bytes for each unit, which matches the output
    // where char16_t is stored low byte first.
    EXPECT_EQ(contents(wide),
              Bytes(reinterpret_cast<const BYTE*>(expected.data()),
                    reinterpret_cast<const BYTE*>(expected.data()) + expected.size() * 2));

    // Unpaired surrogates outside element text become U+FFFD; long texts keep their pairs.
    QEMemoryDataStream stream(64);
    QEXmlWriter writer(nullptr, stream, 1);
    // writeText replaces a lone surrogate where writeElement refuses it. The letter x is not a hex
    // digit, so it ends the escape and stands as its own character.
    writer.writeText(u"\xD800x");
    EXPECT_EQ(contents(stream), hexBytes("EF BF BD 78"));
    // Moves the surrogate pair around multiples of 1024 units. With 1023 letters in front its
    // halves have indexes 1023 and 1024, and with 2047 they have 2047 and 2048; 1022 and 1024 put
    // the pair wholly before or after the boundary. A conversion done in blocks must not split the
    // pair into two replacement characters.
    for (const size_t before : {1022, 1023, 1024, 2047}) {
        // The text is over 4000 units long, so the 64 given to the stream is no upper limit on
        // what it holds.
        std::u16string longText(before, u'a');
        longText += u"\U0001D11E\u00e9";
        longText += std::u16string(3000, u'b');
        stream.close();
        writer.writeText(longText);
        const Bytes bytes = contents(stream);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), zx::toUtf8(longText)) << before;
    }
}

TEST(QEXmlWriter, TextFailures) {
    QEMemoryDataStream stream(64);
    QEXmlWriter writer(nullptr, stream, 1);
    // The cast gives the null a type, so that the overload taking a pointer is called. A null text
    // is an error, while the empty text below is accepted and writes nothing.
    EXPECT_EQ(failureOf([&] { writer.writeText(static_cast<const char16_t*>(nullptr)); }),
              E_INVALIDARG);
    writer.writeText(u"");
    EXPECT_EQ(stream.length(), 0);
    // An unknown mode passes the constructor and is reported at the first text written.
    QEXmlWriter unknownMode(nullptr, stream, 3);
    EXPECT_EQ(failureOf([&] { unknownMode.writeText(u"x"); }), E_INVALIDARG);
}

TEST(QEXmlWriter, ValidAndUniqueNames) {
    QEMemoryDataStream stream(64);
    QEXmlWriter writer(nullptr, stream, 1);
    // The order of the rows matters, because the writer remembers the names it has handed out.
    // "Order Date" becomes Order_x0020_Date, then gets _2 and _3. The literal name
    // Order_x0020_Date_2 is valid but already taken, so it gets its own _2. An empty name gives
    // "_", and the second one "__2". Characters that cannot stand in a name turn into _x, four hex
    // digits and _, one for each UTF-16 unit, so U+1D11E yields two escapes. A name that starts
    // with a digit or hyphen gets an underscore in front.
    const struct {
        std::u16string name;
        std::u16string valid;
    } cases[] = {
        {u"Order Date", u"Order_x0020_Date"},
        {u"2024", u"_2024"},
        {u"Order Date", u"Order_x0020_Date_2"},
        {u"Order Date", u"Order_x0020_Date_3"},
        {u"Order_x0020_Date_2", u"Order_x0020_Date_2_2"},
        {u"", u"_"},
        {u"", u"__2"},
        {u"a:b", u"a_x003a_b"},
        {u"x.y-z_1", u"x.y-z_1"},
        {u"-x", u"_-x"},
        {u"Gr\u00f6\u00dfe", u"Gr\u00f6\u00dfe"},
        {u"\u00e91", u"\u00e91"},
        {u"a&b<c", u"a_x0026_b_x003c_c"},
        {u"\U0001D11E", u"_xd834__xdd1e_"},
    };
    for (const auto& c : cases) {
        // A local copy, because makeValidTagName also rewrites its argument: the validity check
        // below would fail on "Order Date" if the name had stayed as it was.
        SWCharString name(c.name);
        EXPECT_EQ(utf8(writer.makeValidTagName(name)), utf8(c.valid)) << utf8(c.name);
        EXPECT_TRUE(QEXmlWriter::IsValidTagName(name)) << utf8(name);
    }
    // Names are unique per document.
    QEXmlWriter other(nullptr, stream, 1);
    // Shares the stream with the first writer but gets the name without a suffix, so the used
    // names belong to the writer and not to the stream.
    SWCharString name(u"Order Date");
    EXPECT_EQ(utf8(other.makeValidTagName(name)), "Order_x0020_Date");
}

TEST(QEXmlWriter, IsValidTagName) {
    // One colon may separate two parts, and each part must be a valid name by itself: "a:1" fails
    // on the digit, "a:" on the empty second part. Digits, dots and hyphens are accepted after the
    // first character but not as the first.
    const struct {
        std::u16string name;
        bool valid;
    } cases[] = {
        {u"a", true},
        {u"_a", true},
        {u"a1.-_", true},
        {u"xsd:schema", true},
        {u"\u00e9t\u00e9", true},
        {u"", false},
        {u"1a", false},
        {u"-a", false},
        {u".a", false},
        {u"a b", false},
        {u"a:b:c", false},
        {u":a", false},
        {u"a:", false},
        {u"a<b", false},
        {u"a&", false},
        {u"a'", false},
        {u"1:a", false},
        {u"a:1", false},
        {u"a\u00a0", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QEXmlWriter::IsValidTagName(c.name), c.valid) << utf8(c.name);
}

TEST(QEXmlWriter, NumbersDatesAndTimes) {
    // Units are ten-thousandths: 123400 is 12.34. Trailing zeros go, and with them the point when
    // nothing follows it. -5000 checks that the sign survives a whole part of zero, and INT64_MIN
    // that the magnitude is right although its negation does not fit in int64_t.
    const struct {
        int64_t units;
        const char* text;
    } currencies[] = {
        {123400, "12.34"},
        {50000, "5"},
        {-5000, "-0.5"},
        {0, "0"},
        {-123400, "-12.34"},
        {1, "0.0001"},
        {-1, "-0.0001"},
        {10000, "1"},
        {INT64_MIN, "-922337203685477.5808"},
        {INT64_MAX, "922337203685477.5807"},
    };
    for (const auto& c : currencies)
        EXPECT_EQ(utf8(QEXmlWriter::formatCurrency(c.units)), c.text) << c.units;

    // Holds a running day count, the seconds since midnight and the nanoseconds. The time here is
    // 37230 seconds, or 10:20:30.
    DbDateTime value{2460370, 10 * 3600 + 20 * 60 + 30, 0};
    EXPECT_EQ(utf8(QEXmlWriter::formatDate(value)), "2024-03-01");
    EXPECT_EQ(utf8(QEXmlWriter::formatTime(value)), "10:20:30");
    value.nanoseconds = 500000000;
    EXPECT_EQ(utf8(QEXmlWriter::formatTime(value)), "10:20:30.5");
    // The fraction is nine digits with trailing zeros removed, so leading zeros must stay: one
    // nanosecond is .000000001, while 500000000 above shrinks to .5.
    value.nanoseconds = 1;
    EXPECT_EQ(utf8(QEXmlWriter::formatTime(value)), "10:20:30.000000001");
    value.nanoseconds = 250000000;
    EXPECT_EQ(utf8(QEXmlWriter::formatDateTime(value)), "2024-03-01T10:20:30.25");
    // Day zero falls in a negative year, which is written with a minus sign before the four
    // digits.
    const DbDateTime early{0, 5, 0};
    EXPECT_EQ(utf8(QEXmlWriter::formatDateTime(early)), "-4713-01-01T00:00:05");

    // 17 significant digits: every double reads back as itself.
    EXPECT_EQ(utf8(QEXmlWriter::formatDouble(0.1)), "1.0000000000000001E-01");
    EXPECT_EQ(utf8(QEXmlWriter::formatDouble(1.0 / 3)), "3.3333333333333331E-01");
    EXPECT_EQ(utf8(QEXmlWriter::formatDouble(-1e300)), "-1.0000000000000001E+300");
    // 1e-310 and 5e-324 are subnormal, the latter being the smallest positive double, so the round
    // trip is checked at the edge of the range too.
    for (const double d : {0.1, 1.0 / 3, 2.0 / 3, 1e-310, 123456789.123456789, -0.0, 5e-324})
        EXPECT_EQ(std::strtod(utf8(QEXmlWriter::formatDouble(d)).c_str(), nullptr), d) << d;

    DECIMAL decimal{};
    ASSERT_EQ(VarDecFromStr(u"-123.4500", 0, 0, &decimal), S_OK);
    EXPECT_EQ(utf8(QEXmlWriter::formatDecimal(decimal)), "-123.45");
    // A DECIMAL allows scales from 0 to 28. A value outside that range gives an empty text instead
    // of an error.
    decimal.scale = 40;
    EXPECT_EQ(utf8(QEXmlWriter::formatDecimal(decimal)), "");
}

// The OLE date of the day and time.
DATE oleDate(WORD year, WORD month, WORD day, double seconds = 0) {
    SYSTEMTIME time{};
    time.wYear = year;
    time.wMonth = month;
    time.wDay = day;
    DATE date = 0;
    EXPECT_TRUE(SystemTimeToVariantTime(&time, &date));
    // An OLE date counts days, so seconds are added as a fraction of 86400. This simple sum holds
    // from 1899-12-30 onwards; for earlier dates the fraction runs the other way.
    return date + seconds / 86400;
}

CComVariant byteArray(const Bytes& bytes) {
    CComVariant v;
    // With the type set to an array, the variant owns the SAFEARRAY and frees it when it is
    // destroyed.
    V_VT(&v) = VT_ARRAY | VT_UI1;
    V_ARRAY(&v) = SafeArrayCreateVector(VT_UI1, 0, ULONG(bytes.size()));
    void* data = nullptr;
    SafeArrayAccessData(V_ARRAY(&v), &data);
    // An empty vector may have no data pointer, and memcpy must not be given a null one even for
    // zero bytes.
    if (!bytes.empty())
        std::memcpy(data, bytes.data(), bytes.size());
    // Releases the lock taken by SafeArrayAccessData; an array that is still locked cannot be
    // destroyed.
    SafeArrayUnaccessData(V_ARRAY(&v));
    return v;
}

CComVariant typed(VARTYPE vt, CComVariant v) {
    // VariantChangeType may convert in place, with the same variant as source and destination.
    EXPECT_EQ(VariantChangeType(&v, &v, 0, vt), S_OK);
    return v;
}

TEST(QEXmlWriter, VariantTexts) {
    const DATE day = oleDate(2024, 2, 29);
    const double clock = 13 * 3600 + 5 * 60 + 9;
    CComVariant null;
    V_VT(&null) = VT_NULL;
    CComVariant cy;
    V_VT(&cy) = VT_CY;
    V_CY(&cy).int64 = 123400;
    CComVariant twoDimensions;
    // Two dimensions of two elements each, both starting at index 0. The table expects an empty
    // text for it, as Base64 is produced for one-dimensional byte arrays.
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
    V_VT(&twoDimensions) = VT_ARRAY | VT_UI1;
    V_ARRAY(&twoDimensions) = SafeArrayCreate(VT_UI1, 2, bounds);
    CComVariant i8;
    V_VT(&i8) = VT_I8;
    V_I8(&i8) = 5;

    // Dates here differ from formatDateTime: a space stands in place of the T, milliseconds have
    // three digits (.250), and a date at midnight has no time part. For -1.25 the whole part -1 is
    // 1899-12-29 and the quarter day is 06:00 on that day. A float is widened and printed with the
    // same 17 digits as a double. VT_I8 gives an empty text here, although valueToText does write
    // 64-bit values.
    const struct {
        const char* name;
        CComVariant value;
        const char* text;
    } cases[] = {
        {"empty", CComVariant(), ""},
        {"null", null, ""},
        {"string", CComVariant(u"a<b"), "a<b"},
        {"true", CComVariant(true), "true"},
        {"false", CComVariant(false), "false"},
        {"double", CComVariant(0.1), "1.0000000000000001E-01"},
        {"float", CComVariant(0.5f), "5.0000000000000000E-01"},
        {"currency", cy, "12.34"},
        {"a date", CComVariant(day, VT_DATE), "2024-02-29"},
        {"a date and time", CComVariant(day + clock / 86400, VT_DATE), "2024-02-29 13:05:09"},
        {"with milliseconds", CComVariant(day + (clock + 0.25) / 86400, VT_DATE),
         "2024-02-29 13:05:09.250"},
        // Before 1899-12-30 the fraction counts away from zero.
        {"before 1899-12-30", CComVariant(-1.25, VT_DATE), "1899-12-29 06:00:00"},
        {"decimal", typed(VT_DECIMAL, CComVariant(u"123.45")), "123.45"},
        {"int", CComVariant(-42), "-42"},
        {"byte", typed(VT_UI1, CComVariant(200)), "200"},
        {"short", typed(VT_I2, CComVariant(-3)), "-3"},
        {"unsigned", typed(VT_UINT, CComVariant(9)), "9"},
        {"bytes", byteArray({'a', 'b', 'c'}), "YWJj"},
        {"no bytes", byteArray({}), ""},
        {"two dimensions", twoDimensions, ""},
        {"64-bit", i8, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8(QEXmlWriter::variantToText(c.value)), c.text) << c.name;

    // Values held by reference or nested are looked through.
    LONG referenced = 7;
    // Plain VARIANT rather than CComVariant: it just borrows the address of a local variable, and
    // nothing must be cleared at the end.
    VARIANT byReference;
    V_VT(&byReference) = VT_BYREF | VT_I4;
    byReference.plVal = &referenced;
    EXPECT_EQ(utf8(QEXmlWriter::variantToText(byReference)), "7");
    // A null reference counts as no value and gives an empty text.
    byReference.plVal = nullptr;
    EXPECT_EQ(utf8(QEXmlWriter::variantToText(byReference)), "");
    CComVariant inner(u"inner");
    VARIANT nested;
    V_VT(&nested) = VT_VARIANT;
    // The nested variant points at inner without owning it, so inner must live until the
    // conversion is done.
    V_VARIANTREF(&nested) = &inner;
    EXPECT_EQ(utf8(QEXmlWriter::variantToText(nested)), "inner");
}

TEST(QEXmlWriter, ValueTexts) {
    const DATE day = oleDate(2024, 2, 29);
    // A quarter second is not exact as a fraction of a day, so the expected .25 depends on the
    // conversion rounding the time instead of printing the stray digits.
    CComVariant dateTime(day + (13 * 3600 + 5 * 60 + 9.25) / 86400, VT_DATE);
    // The same date-time as a driver date in a decimal.
    CComVariant driverDate;
    // The three 32-bit parts carry the same fields as DbDateTime: the day count in Hi32, the
    // seconds in Mid32 and the nanoseconds in Lo32. Day 2460369 is one less than the 2460370 that
    // formatDate writes as 2024-03-01.
    V_VT(&driverDate) = VT_DECIMAL;
    V_DECIMAL(&driverDate).signscale = 0;
    V_DECIMAL(&driverDate).Hi32 = 2460369;
    V_DECIMAL(&driverDate).Mid32 = 13 * 3600 + 5 * 60 + 9;
    V_DECIMAL(&driverDate).Lo32 = 250000000;

    // The value is first converted to the named type and then written in that type's form, so 2 as
    // a number becomes 2.0000000000000000E+00. 4000000000 is too large for a signed 32-bit integer
    // but fits the unsigned one, and 18446744073709551615 is the largest unsigned 64-bit value. A
    // row without a text expects a failure: unconvertible text, an empty variant (which
    // variantToText writes as "") or a type that has no text form.
    const struct {
        QEValueTypeEnum type;
        CComVariant value;
        std::optional<std::string> text;
    } cases[] = {
        {QEInt32sValue, CComVariant(u"42"), "42"},
        {QEInt8sValue, CComVariant(-5), "-5"},
        {QEInt32uValue, CComVariant(4000000000.0), "4000000000"},
        {QENumberValue, CComVariant(2), "2.0000000000000000E+00"},
        {QECurrencyValue, CComVariant(12.34), "12.34"},
        {QEBooleanValue, CComVariant(1), "true"},
        {QEBooleanValue, CComVariant(false), "false"},
        {QEDateValue, dateTime, "2024-02-29"},
        {QETimeValue, dateTime, "13:05:09.25"},
        {QEDatetimeValue, dateTime, "2024-02-29T13:05:09.25"},
        {QEDatetimeValue, driverDate, "2024-02-29T13:05:09.25"},
        {QEStringValue, CComVariant(5), "5"},
        {QEMemoValue, CComVariant(u"memo"), "memo"},
        {QEBlobValue, byteArray({0xFF}), "/w=="},
        {QEDecimalValue, CComVariant(1.5), "1.5"},
        {QEInt64sValue, CComVariant(-7), "-7"},
        {QEInt64uValue, CComVariant(u"18446744073709551615"), "18446744073709551615"},
        {QEInt32sValue, CComVariant(u"abc"), std::nullopt},
        {QEInt32sValue, CComVariant(), std::nullopt},
        {QEPointerValue, CComVariant(1), std::nullopt},
        {QEUnknownValue, CComVariant(1), std::nullopt},
    };
    for (const auto& c : cases) {
        // Stays unset when valueToText throws, because the assignment is then never reached.
        // Comparing the optionals therefore tells a failure apart from an empty text.
        std::optional<std::string> text;
        const HRESULT hr =
            failureOf([&] { text = utf8(QEXmlWriter::valueToText(c.type, c.value)); });
        EXPECT_EQ(text, c.text) << c.type;
        EXPECT_EQ(hr, c.text ? S_OK : E_UNEXPECTED) << c.type;
    }
}

} // namespace
