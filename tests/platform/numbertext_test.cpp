// Numbers read from text as doubles and floats, and integers written as text, against the
// standard library's correctly rounded readings and writings of the same values: around the
// limits of the exact one-step reading (digits that fit the significand, powers of ten that are
// exact), in the platform's other number forms, and over many random texts.
#include "win/oleauto.h"
#include "win/variant.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

std::u16string widen(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// The text read by VariantChangeType as Real (double: VT_R8, float: VT_R4).
template <class Real>
HRESULT readText(const std::string& text, Real& out) {
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_BSTR;
    source.bstrVal = SysAllocString(widen(text).c_str());
    VARIANT number;
    VariantInit(&number);
    const VARTYPE target = sizeof(Real) == sizeof(double) ? VT_R8 : VT_R4;
    const HRESULT hr = VariantChangeType(&number, &source, 0, target);
    if (SUCCEEDED(hr)) {
        EXPECT_EQ(target, number.vt);
        out = sizeof(Real) == sizeof(double) ? Real(number.dblVal) : Real(number.fltVal);
    }
    VariantClear(&source);
    return hr;
}

// The correctly rounded reading of a plain number text.
template <class Real>
Real standardReading(const std::string& plain) {
    Real value = 0;
    const auto result = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    EXPECT_EQ(std::errc(), result.ec) << plain;
    EXPECT_EQ(plain.data() + plain.size(), result.ptr) << plain;
    return value;
}

template <class Real>
void expectSameReading(const std::string& text, const std::string& plain) {
    Real read = 0;
    ASSERT_EQ(S_OK, readText(text, read)) << text;
    const Real expected = standardReading<Real>(plain);
    EXPECT_EQ(0, std::memcmp(&read, &expected, sizeof read))
        << text << " read as " << read << ", correctly rounded " << expected;
}

struct Reading {
    const char* text;  // as the platform reads it
    const char* plain; // the same number as std::from_chars reads it
};

TEST(NumberText, LimitsOfTheExactReadingAgreeWithTheCorrectlyRoundedOne) {
    const Reading doubles[] = {
        // 2^53 and its neighbours: the digits fit the significand up to 2^53.
        {"9007199254740992", "9007199254740992"},
        {"9007199254740993", "9007199254740993"},
        {"9007199254740991e22", "9007199254740991e22"},
        {"9007199254740993e-22", "9007199254740993e-22"},
        {"9007199254740992e-22", "9007199254740992e-22"},
        // The exact powers of ten end at 10^22.
        {"1e22", "1e22"},
        {"1e23", "1e23"},
        {"3e22", "3e22"},
        {"3e23", "3e23"},
        {"1e-22", "1e-22"},
        {"1e-23", "1e-23"},
        {"123456789e-22", "123456789e-22"},
        {"123456789e-23", "123456789e-23"},
        // 19 digits fit the leading number, 20 do not.
        {"1234567890123456789", "1234567890123456789"},
        {"12345678901234567890", "12345678901234567890"},
        {"0.1234567890123456789", "0.1234567890123456789"},
        {"1000000000000000000000", "1000000000000000000000"},
        {"0.1", "0.1"},
        {"0.3", "0.3"},
        {"2.5", "2.5"},
        {"-0.000123456789012345", "-0.000123456789012345"},
        {"6.02214076E+23", "6.02214076E+23"},
        {"1.7976931348623157e308", "1.7976931348623157e308"},
        {"2.2250738585072014e-308", "2.2250738585072014e-308"},
        {"4.9e-324", "4.9e-324"},
        // The platform's own forms, read once like the plain ones.
        {"  12345.6789  ", "12345.6789"},
        {"+12345.6789", "12345.6789"},
        {"12345.6789-", "-12345.6789"},
        {"(12345.6789)", "-12345.6789"},
        {"$1,234,567.125", "1234567.125"},
        {"-$1,234", "-1234"},
        {"1,2,3,4.5", "1234.5"},
        {"1234,5", "12345"},
        {"12345678,9", "123456789"},
        {"1234,567.5", "1234567.5"},
        {"-1234,5678,9012,3456,7890", "-12345678901234567890"},
        {"1.5D3", "1.5e3"},
        {".5", "0.5"},
        {"5.", "5"},
        {"0000.000012500", "0.0000125"},
        {"0,001.5", "1.5"},
    };
    for (const Reading& reading : doubles)
        expectSameReading<double>(reading.text, reading.plain);

    const Reading floats[] = {
        {"16777216", "16777216"},
        {"16777217", "16777217"},
        {"16777219", "16777219"},
        {"1e10", "1e10"},
        {"1e11", "1e11"},
        {"3e10", "3e10"},
        {"7e11", "7e11"},
        {"1e-10", "1e-10"},
        {"1e-11", "1e-11"},
        {"16777215e-10", "16777215e-10"},
        {"16777217e-10", "16777217e-10"},
        {"0.1", "0.1"},
        {"3.4028235e38", "3.4028235e38"},
        {"1.1754944e-38", "1.1754944e-38"},
        {"1.5", "1.5"},
        {"-2.75", "-2.75"},
    };
    for (const Reading& reading : floats)
        expectSameReading<float>(reading.text, reading.plain);
}

// Random texts: 1 to 25 digits with a point anywhere or none, an exponent or none, either sign;
// and the same with thousands separators and a dollar sign.
TEST(NumberText, RandomTextsAgreeWithTheCorrectlyRoundedReading) {
    std::mt19937_64 random(20240229);
    const auto below = [&](int n) { return int(random() % uint64_t(n)); };
    for (int round = 0; round < 20000; ++round) {
        const int count = 1 + below(25);
        std::string digits;
        for (int i = 0; i < count; ++i)
            digits += char('0' + below(10));
        if (digits.find_first_not_of('0') == std::string::npos)
            digits.back() = '7';            // zero reads as +0 where from_chars keeps the sign
        const int point = below(count + 1); // digits before the point
        const bool withExponent = below(2) == 1;
        const int exponent = withExponent ? below(61) - 30 : 0;
        const bool negative = below(2) == 1;

        std::string plain = negative ? "-" : "";
        plain += point > 0 ? digits.substr(0, size_t(point)) : std::string("0");
        if (point < count)
            plain += "." + digits.substr(size_t(point));
        if (withExponent)
            plain += "e" + std::to_string(exponent);
        expectSameReading<double>(plain, plain);
        // A float only where its range holds the value.
        const int magnitude = point + exponent;
        if (magnitude > -30 && magnitude < 30)
            expectSameReading<float>(plain, plain);

        // Thousands separators in the integer part (every third digit, or anywhere: the
        // grouping is not checked), and a dollar sign.
        const int group = below(2) == 1 ? 3 : 1 + below(7);
        std::string grouped = negative ? "-$" : "$";
        for (int i = 0; i < point; ++i) {
            grouped += digits[size_t(i)];
            if (i + 1 < point && (point - i - 1) % group == 0)
                grouped += ',';
        }
        if (point == 0)
            grouped += "0";
        if (point < count)
            grouped += "." + digits.substr(size_t(point));
        if (withExponent)
            grouped += "E" + std::to_string(exponent);
        expectSameReading<double>(grouped, plain);
        if (::testing::Test::HasFailure())
            return;
    }
}

// Every integer type, at its ends and where the written digits change in number.
TEST(NumberText, IntegersAreWrittenAsTheStandardLibraryWritesThem) {
    struct Integer {
        VARTYPE vt;
        int64_t signedValue;
        uint64_t unsignedValue;
    };
    std::vector<Integer> integers;
    for (int64_t v : {int64_t(0), int64_t(1), int64_t(-1), int64_t(9), int64_t(10), int64_t(-10),
                      int64_t(99), int64_t(100), int64_t(-128), int64_t(127)})
        integers.push_back({VT_I1, v, 0});
    for (int64_t v : {int64_t(-32768), int64_t(32767), int64_t(-9999), int64_t(10000)})
        integers.push_back({VT_I2, v, 0});
    for (int64_t v :
         {int64_t(INT32_MIN), int64_t(INT32_MAX), int64_t(-1234567), int64_t(1000000)}) {
        integers.push_back({VT_I4, v, 0});
        integers.push_back({VT_INT, v, 0});
    }
    for (int64_t v : {INT64_MIN, INT64_MAX, int64_t(-4294967296LL), int64_t(4294967295LL),
                      int64_t(4294967296LL), int64_t(-99999999999LL)})
        integers.push_back({VT_I8, v, 0});
    for (uint64_t v : {uint64_t(0), uint64_t(255)})
        integers.push_back({VT_UI1, 0, v});
    for (uint64_t v : {uint64_t(65535), uint64_t(1000)})
        integers.push_back({VT_UI2, 0, v});
    for (uint64_t v : {uint64_t(UINT32_MAX), uint64_t(100000)}) {
        integers.push_back({VT_UI4, 0, v});
        integers.push_back({VT_UINT, 0, v});
    }
    for (uint64_t v : {UINT64_MAX, uint64_t(4294967296ULL), uint64_t(10000000000000000000ULL)})
        integers.push_back({VT_UI8, 0, v});

    for (const Integer& integer : integers) {
        VARIANT number;
        VariantInit(&number);
        number.vt = integer.vt;
        char expected[32];
        char* end = nullptr;
        switch (integer.vt) {
        case VT_I1:
            number.cVal = char(integer.signedValue);
            break;
        case VT_I2:
            number.iVal = SHORT(integer.signedValue);
            break;
        case VT_I4:
        case VT_INT:
            number.lVal = LONG(integer.signedValue);
            break;
        case VT_I8:
            number.llVal = integer.signedValue;
            break;
        case VT_UI1:
            number.bVal = BYTE(integer.unsignedValue);
            break;
        case VT_UI2:
            number.uiVal = USHORT(integer.unsignedValue);
            break;
        case VT_UI4:
        case VT_UINT:
            number.ulVal = ULONG(integer.unsignedValue);
            break;
        default:
            number.ullVal = integer.unsignedValue;
            break;
        }
        const bool isSigned = integer.vt == VT_I1 || integer.vt == VT_I2 || integer.vt == VT_I4 ||
                              integer.vt == VT_INT || integer.vt == VT_I8;
        end = isSigned
                  ? std::to_chars(expected, expected + sizeof expected, integer.signedValue).ptr
                  : std::to_chars(expected, expected + sizeof expected, integer.unsignedValue).ptr;
        VARIANT text;
        VariantInit(&text);
        ASSERT_EQ(S_OK, VariantChangeType(&text, &number, 0, VT_BSTR)) << expected;
        ASSERT_EQ(VT_BSTR, text.vt);
        EXPECT_EQ(widen(std::string(expected, end)), std::u16string(text.bstrVal))
            << "type " << integer.vt;
        VariantClear(&text);
    }
}

} // namespace
