// Values written into a client's buffer: the exact bytes of every layout, the buffers that are
// too small for their type, and that nothing is ever written past the size given (the bytes
// around the buffer keep their marks).
#include "copyvaluetoclientbuffer.h"

#include "atl/comvariant.h"
#include "win/oleauto.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint8_t kMark = 0xCD;
// 2000-01-01 12:00, day number 2451544.
constexpr DATE kNoonOfY2K = 36526.5;
constexpr int32_t kY2KDay = 2451544;

// The argument's type sets the number of bytes, so a cast such as uint32_t(4000000000u) matters.
// The bytes come in the machine's order, while rows with literal bytes, such as 0x78, 0x56, 0x34,
// 0x12 for 0x12345678, spell out little-endian order.
template <class T>
Bytes bytesOf(T value) {
    Bytes bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

// Three 4-byte fields are joined without padding, 12 bytes in all.
Bytes dateTime(int32_t first, int32_t second, uint32_t third) {
    Bytes bytes = bytesOf(first);
    const Bytes rest = bytesOf(second);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    const Bytes last = bytesOf(third);
    bytes.insert(bytes.end(), last.begin(), last.end());
    return bytes;
}

// The low byte goes first, so u"ab" gives 61 00 62 00. No terminator is added: the rows append
// each null they expect.
Bytes text(std::u16string_view characters) {
    Bytes bytes;
    for (char16_t c : characters) {
        bytes.push_back(uint8_t(c & 0xFF));
        bytes.push_back(uint8_t(c >> 8));
    }
    return bytes;
}

// The count must not exceed the size, because resize would then pad with zeros that the test would
// expect to find written.
Bytes leading(Bytes bytes, size_t count) {
    bytes.resize(count);
    return bytes;
}

CComVariant i4(int32_t value) {
    return CComVariant(value);
}

CComVariant ofType(VARTYPE vt, std::function<void(VARIANT&)> fill) {
    CComVariant v;
    // A DECIMAL covers the VARTYPE too: the type goes in last.
    fill(v);
    v.vt = vt;
    return v;
}

// The value is the digits divided by 10 to the power of the scale: 12345 with scale 3 is 12.345,
// and its row expects that times 100, 1234.5.
CComVariant decimal(uint64_t digits, BYTE scale) {
    return ofType(VT_DECIMAL, [&](VARIANT& v) {
        v.decVal = DECIMAL{};
        v.decVal.Lo64 = digits;
        v.decVal.scale = scale;
    });
}

// 123400 ten-thousandths are 12.34, for which the buffer gets the double 1234.0.
CComVariant currency(int64_t tenThousandths) {
    return ofType(VT_CY, [&](VARIANT& v) { v.cyVal.int64 = tenThousandths; });
}

CComVariant date(DATE value) {
    return ofType(VT_DATE, [&](VARIANT& v) { v.date = value; });
}

// Clearing the whole DECIMAL also clears the vt it overlaps, which does no harm because ofType
// sets the type after the fill.
CComVariant decimalCarrier(uint32_t day, uint32_t seconds) {
    return ofType(VT_DECIMAL, [&](VARIANT& v) {
        v.decVal = DECIMAL{};
        v.decVal.Hi32 = day;
        v.decVal.Mid32 = seconds;
    });
}

// The size is only what the function is told; the memory behind it is larger, so a write past the
// size lands on marks. A refused row sets both flags, since a failure must also report null.
struct CopyCase {
    const char* name;
    std::function<CComVariant()> value;
    QEValueTypeEnum type;
    uint32_t size;
    Bytes written; // the leading bytes of the buffer; every other byte keeps its mark
    bool isNull = false;
    bool fails = false;
};

std::ostream& operator<<(std::ostream& out, const CopyCase& c) {
    return out << c.name;
}

// Numbers land as doubles times 100. The raw currency 900000000000000000 is 9e13 and gives 9e15,
// but multiplying the raw value by 100 first would overflow 64 bits. A VT_DATE puts -1 in the
// second field of a lone date or time, a carrier puts 0. Text of 10 bytes has room for 5
// characters, so "abcdefgh" becomes "abcd" and a null; "ab" fills bytes 0 to 5 with its null,
// bytes 6 and 7 keep their marks, and the last character is null as well. Memo and blob rows
// succeed, report not null and write nothing.
const CopyCase kCases[] = {
    {"empty is null", [] { return CComVariant(); }, QEInt32sValue, 4, {}, true},
    {"null is null", [] { return ofType(VT_NULL, [](VARIANT&) {}); }, QEStringValue, 8, {}, true},
    {"signed 8-bit", [] { return i4(-5); }, QEInt8sValue, 1, {0xFB}},
    {"unsigned 8-bit", [] { return i4(200); }, QEInt8uValue, 1, {200}},
    {"signed 16-bit", [] { return i4(-2); }, QEInt16sValue, 2, {0xFE, 0xFF}},
    {"unsigned 16-bit", [] { return i4(0xBEEF); }, QEInt16uValue, 2, {0xEF, 0xBE}},
    {"signed 32-bit", [] { return i4(0x12345678); }, QEInt32sValue, 4, {0x78, 0x56, 0x34, 0x12}},
    {"unsigned 32-bit from text", [] { return CComVariant(u"4000000000"); }, QEInt32uValue, 4,
     bytesOf(uint32_t(4000000000u))},
    {"an integer buffer smaller than its type", [] { return i4(0x12345678); }, QEInt32sValue, 2,
     {0x78, 0x56}},
    {"an integer buffer of 0 bytes", [] { return i4(7); }, QEInt32sValue, 0, {}},
    {"a number times 100", [] { return CComVariant(1.5); }, QENumberValue, 8, bytesOf(150.0)},
    {"a currency times 100 stays exact", [] { return currency(123400); }, QECurrencyValue, 8,
     bytesOf(1234.0)},
    {"a currency too large to multiply first", [] { return currency(900000000000000000); },
     QECurrencyValue, 8, bytesOf(9e15)},
    {"a decimal of scale 3", [] { return decimal(12345, 3); }, QEDecimalValue, 8,
     bytesOf(1234.5)},
    {"a decimal of scale 1", [] { return decimal(123, 1); }, QEDecimalValue, 8, bytesOf(1230.0)},
    {"a decimal of scale 0", [] { return decimal(12, 0); }, QEInt64sValue, 8, bytesOf(1200.0)},
    {"an integer for a 64-bit column", [] { return i4(-7); }, QEInt64sValue, 8, bytesOf(-700.0)},
    {"a number buffer smaller than its type", [] { return CComVariant(1.5); }, QENumberValue, 3,
     leading(bytesOf(150.0), 3)},
    {"true", [] { return ofType(VT_BOOL, [](VARIANT& v) { v.boolVal = VARIANT_TRUE; }); },
     QEBooleanValue, 2, {1, 0}},
    {"false", [] { return ofType(VT_BOOL, [](VARIANT& v) { v.boolVal = VARIANT_FALSE; }); },
     QEBooleanValue, 2, {0, 0}},
    {"a number as a Boolean", [] { return i4(5); }, QEBooleanValue, 2, {1, 0}},
    {"a date", [] { return date(kNoonOfY2K); }, QEDateValue, 12, dateTime(kY2KDay, -1, 0)},
    {"a time", [] { return date(kNoonOfY2K); }, QETimeValue, 12, dateTime(43200, -1, 0)},
    {"a date-time", [] { return date(kNoonOfY2K); }, QEDatetimeValue, 12,
     dateTime(kY2KDay, 43200, 0)},
    {"a date-time drops its milliseconds", [] { return date(kNoonOfY2K + 0.25 / 86400); },
     QEDatetimeValue, 12, dateTime(kY2KDay, 43200, 0)},
    {"a date carried in a decimal", [] { return decimalCarrier(kY2KDay, 3600); }, QEDateValue, 12,
     dateTime(kY2KDay, 0, 0)},
    {"a time carried in a decimal", [] { return decimalCarrier(kY2KDay, 3600); }, QETimeValue, 12,
     dateTime(3600, 0, 0)},
    {"a date-time carried in a decimal", [] { return decimalCarrier(kY2KDay, 3600); },
     QEDatetimeValue, 12, dateTime(kY2KDay, 3600, 0)},
    {"a date-time buffer smaller than its type", [] { return date(kNoonOfY2K); },
     QEDatetimeValue, 8, leading(dateTime(kY2KDay, 43200, 0), 8)},
    {"text cut to 4 characters in 10 bytes", [] { return CComVariant(u"abcdefgh"); },
     QEStringValue, 10, text(std::u16string(u"abcd") + u'\0')},
    {"short text is terminated, and so is the buffer's last character",
     [] { return CComVariant(u"ab"); }, QEStringValue, 10,
     Bytes{'a', 0, 'b', 0, 0, 0, kMark, kMark, 0, 0}},
    {"text in 2 bytes is only its terminator", [] { return CComVariant(u"ab"); }, QEStringValue,
     2, {0, 0}},
    {"text in an odd size uses whole characters", [] { return CComVariant(u"abc"); },
     QEStringValue, 5, text(std::u16string(u"a") + u'\0')},
    {"a number as text", [] { return i4(42); }, QEStringValue, 8,
     text(std::u16string(u"42") + u'\0' + u'\0')},
    {"a date as text", [] { return date(kNoonOfY2K); }, QEStringValue, 48,
     text(std::u16string(u"2000/01/01 12:00:00.00") + u'\0' + u'\0')},
    {"a null text is null", [] { return ofType(VT_BSTR, [](VARIANT& v) { v.bstrVal = nullptr; }); },
     QEStringValue, 8, {}, true},
    {"text in 1 byte is refused", [] { return CComVariant(u"ab"); }, QEStringValue, 1, {}, true,
     true},
    {"text in 0 bytes is refused", [] { return CComVariant(u"ab"); }, QEStringValue, 0, {}, true,
     true},
    {"a value that is no number is refused", [] { return CComVariant(u"abc"); }, QEInt32sValue, 4,
     {}, true, true},
    {"a value that is no date is refused", [] { return CComVariant(u"abc"); }, QEDatetimeValue,
     12, {}, true, true},
    {"a value that is no Boolean is refused", [] { return CComVariant(u"abc"); }, QEBooleanValue,
     2, {}, true, true},
    {"a value that is no number is refused for a number buffer",
     [] { return CComVariant(u"abc"); }, QENumberValue, 8, {}, true, true},
    {"a memo is not written", [] { return CComVariant(u"abc"); }, QEMemoValue, 8, {}},
    {"a blob is not written", [] { return CComVariant(u"abc"); }, QEBlobValue, 8, {}},
};

class CopyValueToClientBufferCases : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyValueToClientBufferCases, Copy) {
    const CopyCase& c = GetParam();
    // An unaligned buffer between marks.
    constexpr size_t kBefore = 3;
    // The largest size in the table is 48, so after the 3 marks in front at least 45 more bytes
    // lie behind the buffer to catch an overrun.
    uint8_t memory[96];
    std::memset(memory, kMark, sizeof memory);
    const CComVariant value = c.value();
    // The flag starts as the opposite of what is expected, so a call that never sets it fails the
    // check below.
    bool isNull = !c.isNull;
    const HRESULT hr = CopyValueToClientBuffer(&value, memory + kBefore, c.type, c.size, isNull);
    EXPECT_EQ(c.fails, FAILED(hr)) << std::hex << hr;
    // FAILED is false for S_FALSE too, so success is narrowed to exactly S_OK.
    if (!c.fails) {
        EXPECT_EQ(S_OK, hr);
    }
    EXPECT_EQ(c.isNull, isNull);
    for (size_t i = 0; i < sizeof memory; ++i) {
        // The test against kBefore comes first because i - kBefore is unsigned and would wrap
        // round for the marks in front. Bytes past c.written must keep their marks even inside the
        // given size.
        const bool written = i >= kBefore && i - kBefore < c.written.size();
        const uint8_t expected = written ? c.written[i - kBefore] : kMark;
        // The casts print numbers instead of characters, and the byte is counted from the buffer's
        // start, so the marks in front show as -3 to -1.
        EXPECT_EQ(int(expected), int(memory[i])) << "byte " << int(i) - int(kBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyValueToClientBufferCases, ::testing::ValuesIn(kCases));

TEST(CopyValueToClientBuffer, TheValueGivenStaysAsItWas) {
    CComVariant value(u"42");
    int32_t buffer = 0;
    // Starting from true shows that the call clears the flag for a value that is written.
    bool isNull = true;
    EXPECT_EQ(S_OK, CopyValueToClientBuffer(&value, &buffer, QEInt32sValue, 4, isNull));
    EXPECT_EQ(42, buffer);
    EXPECT_FALSE(isNull);
    // The text had to become an integer on the way to the buffer, yet the caller's variant must
    // still hold its BSTR, so the conversion may not happen in place.
    ASSERT_EQ(VT_BSTR, value.vt);
    EXPECT_EQ(u"42", std::u16string(value.bstrVal));
    // The flag is false from the call before, so finding it true afterwards proves that it is set
    // even when there is no buffer to write to.
    EXPECT_EQ(E_POINTER, CopyValueToClientBuffer(&value, nullptr, QEInt32sValue, 4, isNull));
    EXPECT_TRUE(isNull);
}

} // namespace
