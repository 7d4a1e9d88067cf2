/*
 * Checks the conversion of VARIANT values between types, mostly through a large table whose rows
 * run as separate parameterized cases. Each row goes to expectConversion, which is shared through
 * the common header. The tests after the table cover what a single row cannot show: conversion in
 * place, references and nested variants, objects with a value property, byte arrays, and who owns
 * the old and the new value. The last group calls the scalar text functions directly. Raw VARIANTs
 * that merely borrow a pointer are not cleared, whereas a ScopedVariant receives results that may
 * own memory.
 */
#include "oleauttest.h"

#include <cfloat>
#include <cstdint>
#include <limits>
#include <vector>

using namespace oatest;

namespace {

// Together with kDecMaxHi this is the largest mantissa, 2^96 - 1 or 79228162514264337593543950335.
// Dec takes the low part first and the high part last, unlike makeDecimal.
constexpr uint64_t kDecMaxLo = ~uint64_t(0);
constexpr uint32_t kDecMaxHi = 0xFFFFFFFFu;

// Documented platform results, one row per case.
const std::vector<Conversion>& conversions() {
    // A row gives a label, the source, the target type, the expected HRESULT, the expected value
    // and, in a few rows, conversion flags. Failing rows leave the value as {}. The range is
    // judged after rounding: 127.5 becomes 128 and no longer fits I1, while -128.5 becomes the
    // even -128 and does. The table is local and static, so it is built on the first call and is
    // ready even when the suite below asks for it during static initialization.
    static const std::vector<Conversion> table = {
        // Integer ranges, at both ends of every type.
        {"I1 max", I2(127), VT_I1, S_OK, I1(127)},
        {"I1 max+1", I2(128), VT_I1, DISP_E_OVERFLOW, {}},
        {"I1 min", I2(-128), VT_I1, S_OK, I1(-128)},
        {"I1 min-1", I2(-129), VT_I1, DISP_E_OVERFLOW, {}},
        {"UI1 max", I4(255), VT_UI1, S_OK, UI1(255)},
        {"UI1 max+1", I4(256), VT_UI1, DISP_E_OVERFLOW, {}},
        {"UI1 negative", I4(-1), VT_UI1, DISP_E_OVERFLOW, {}},
        {"I2 max", I4(32767), VT_I2, S_OK, I2(32767)},
        {"I2 max+1", I4(32768), VT_I2, DISP_E_OVERFLOW, {}},
        {"I2 min", I4(-32768), VT_I2, S_OK, I2(-32768)},
        {"UI2 max", I4(65535), VT_UI2, S_OK, UI2(65535)},
        {"UI2 max+1", I4(65536), VT_UI2, DISP_E_OVERFLOW, {}},
        {"UI2 negative", I2(-1), VT_UI2, DISP_E_OVERFLOW, {}},
        {"I4 max", I8(2147483647), VT_I4, S_OK, I4(2147483647)},
        {"I4 max+1", I8(2147483648LL), VT_I4, DISP_E_OVERFLOW, {}},
        {"I4 min", I8(-2147483647LL - 1), VT_I4, S_OK, I4(INT32_MIN)},
        {"I4 min-1", I8(-2147483649LL), VT_I4, DISP_E_OVERFLOW, {}},
        {"UI4 max to I4", UI4(0xFFFFFFFFu), VT_I4, DISP_E_OVERFLOW, {}},
        {"UI4 max to I8", UI4(0xFFFFFFFFu), VT_I8, S_OK, I8(4294967295LL)},
        {"UI4 max+1", I8(4294967296LL), VT_UI4, DISP_E_OVERFLOW, {}},
        {"INT from UI2", UI2(65535), VT_INT, S_OK, Int(65535)},
        {"UINT negative", I1(-1), VT_UINT, DISP_E_OVERFLOW, {}},
        {"UINT max", UI4(0xFFFFFFFFu), VT_UINT, S_OK, UInt(0xFFFFFFFFu)},
        {"I8 min to UI8", I8(INT64_MIN), VT_UI8, DISP_E_OVERFLOW, {}},
        {"UI8 max to I8", UI8(UINT64_MAX), VT_I8, DISP_E_OVERFLOW, {}},
        {"I8 max to UI8", I8(INT64_MAX), VT_UI8, S_OK, UI8(uint64_t(INT64_MAX))},
        {"UI8 max to R8", UI8(UINT64_MAX), VT_R8, S_OK, R8(18446744073709551615.0)},

        // Fractions become integers by rounding half to even.
        {"R8 0.5", R8(0.5), VT_I4, S_OK, I4(0)},
        {"R8 1.5", R8(1.5), VT_I4, S_OK, I4(2)},
        {"R8 2.5", R8(2.5), VT_I4, S_OK, I4(2)},
        {"R8 -0.5", R8(-0.5), VT_I4, S_OK, I4(0)},
        {"R8 -1.5", R8(-1.5), VT_I4, S_OK, I4(-2)},
        {"R8 -2.5", R8(-2.5), VT_I4, S_OK, I4(-2)},
        {"R8 2.5000001", R8(2.5000001), VT_I4, S_OK, I4(3)},
        {"R8 -0.5 to UI1", R8(-0.5), VT_UI1, S_OK, UI1(0)},
        {"R8 127.5 to I1 rounds out", R8(127.5), VT_I1, DISP_E_OVERFLOW, {}},
        {"R8 -128.5 to I1 rounds in", R8(-128.5), VT_I1, S_OK, I1(-128)},
        {"R8 254.5 to UI1", R8(254.5), VT_UI1, S_OK, UI1(254)},
        {"R8 NaN to I4", R8(std::numeric_limits<double>::quiet_NaN()), VT_I4, DISP_E_OVERFLOW, {}},
        {"R8 1e19 to I8", R8(1e19), VT_I8, DISP_E_OVERFLOW, {}},
        {"R8 1e19 to UI8", R8(1e19), VT_UI8, S_OK, UI8(10000000000000000000ull)},
        {"R4 1.5 to I2", R4(1.5f), VT_I2, S_OK, I2(2)},
        {"DATE 2.5 to I4", Date(2.5), VT_I4, S_OK, I4(2)},
        {"CY 2.5 to I4", Cy(25000), VT_I4, S_OK, I4(2)},
        {"CY 3.5 to I4", Cy(35000), VT_I4, S_OK, I4(4)},
        {"CY -2.5 to I4", Cy(-25000), VT_I4, S_OK, I4(-2)},
        {"CY 2.5001 to I4", Cy(25001), VT_I4, S_OK, I4(3)},
        {"DEC 2.5 to I4", Dec(25, 1), VT_I4, S_OK, I4(2)},
        {"DEC -3.5 to I4", Dec(35, 1, true), VT_I4, S_OK, I4(-4)},
        {"DEC -0.5 to UI1", Dec(5, 1, true), VT_UI1, S_OK, UI1(0)},
        {"DEC max to I8", Dec(kDecMaxLo, 0, false, kDecMaxHi), VT_I8, DISP_E_OVERFLOW, {}},

        // Doubles, floats and their ranges.
        {"R4 1.1 widens exactly", R4(1.1f), VT_R8, S_OK, R8(double(1.1f))},
        {"R8 to R4", R8(0.1), VT_R4, S_OK, R4(0.1f)},
        {"R8 1e39 to R4", R8(1e39), VT_R4, DISP_E_OVERFLOW, {}},
        {"R8 -1e39 to R4", R8(-1e39), VT_R4, DISP_E_OVERFLOW, {}},
        {"I8 max to R8", I8(INT64_MAX), VT_R8, S_OK, R8(9223372036854775807.0)},
        {"CY to R8", Cy(12345), VT_R8, S_OK, R8(1.2345)},
        {"DEC 0.1 to R8", Dec(1, 1), VT_R8, S_OK, R8(0.1)},
        {"DEC max to R8", Dec(kDecMaxLo, 0, false, kDecMaxHi), VT_R8, S_OK,
         R8(79228162514264337593543950335.0)},
        {"DEC 28 digits to R4", Dec(1, 28), VT_R4, S_OK, R4(1e-28f)},

        // Currency: four decimals, rounded half to even, +-922337203685477.5807.
        {"R8 to CY", R8(1.23456), VT_CY, S_OK, Cy(12346)},
        {"R8 0.5 to CY", R8(0.5), VT_CY, S_OK, Cy(5000)},
        {"R8 1e15 to CY", R8(1e15), VT_CY, DISP_E_OVERFLOW, {}},
        {"R8 -9.2e14 to CY", R8(-9.2e14), VT_CY, S_OK, Cy(-9200000000000000000LL)},
        {"I8 to CY max", I8(922337203685477LL), VT_CY, S_OK, Cy(9223372036854770000LL)},
        {"I8 to CY beyond", I8(922337203685478LL), VT_CY, DISP_E_OVERFLOW, {}},
        {"UI8 max to CY", UI8(UINT64_MAX), VT_CY, DISP_E_OVERFLOW, {}},
        {"DEC to CY half to even", Dec(18446744073709551601ull, 5, false, 4), VT_CY, S_OK,
         Cy(9223372036854775806LL)},
        {"DEC to CY rounds beyond",
         Dec(18446744073709551611ull, 5, false, 4),
         VT_CY,
         DISP_E_OVERFLOW,
         {}},
        {"DEC 0.00005 to CY", Dec(5, 5), VT_CY, S_OK, Cy(0)},
        {"DEC 0.00015 to CY", Dec(15, 5), VT_CY, S_OK, Cy(2)},
        {"DEC -0.00025 to CY", Dec(25, 5, true), VT_CY, S_OK, Cy(-2)},
        {"BOOL true to CY", Bool(true), VT_CY, S_OK, Cy(-10000)},

        // DECIMAL.
        {"I8 min to DEC", I8(INT64_MIN), VT_DECIMAL, S_OK, Dec(0x8000000000000000ull, 0, true)},
        {"UI8 max to DEC", UI8(UINT64_MAX), VT_DECIMAL, S_OK, Dec(UINT64_MAX)},
        {"CY to DEC keeps scale 4", Cy(15000), VT_DECIMAL, S_OK, Dec(15000, 4)},
        {"R8 0.1 to DEC", R8(0.1), VT_DECIMAL, S_OK, Dec(1, 1)},
        {"R8 1/3 to DEC 15 digits", R8(1.0 / 3), VT_DECIMAL, S_OK, Dec(333333333333333ull, 15)},
        {"R8 1.5e17 to DEC", R8(123456789012345678.0), VT_DECIMAL, S_OK,
         Dec(123456789012346000ull)},
        {"R8 -2.5 to DEC", R8(-2.5), VT_DECIMAL, S_OK, Dec(25, 1, true)},
        {"R8 1e-30 to DEC", R8(1e-30), VT_DECIMAL, S_OK, Dec(0, 28)},
        {"R8 1e29 to DEC", R8(1e29), VT_DECIMAL, DISP_E_OVERFLOW, {}},
        {"R4 1.1 to DEC 7 digits", R4(1.1f), VT_DECIMAL, S_OK, Dec(11, 1)},
        {"DEC scale 29 is malformed", Dec(1, 29), VT_I4, E_INVALIDARG, {}},

        // Booleans: VARIANT_TRUE is -1.
        {"true to I2", Bool(true), VT_I2, S_OK, I2(-1)},
        {"true to UI1", Bool(true), VT_UI1, S_OK, UI1(255)},
        {"true to UI2", Bool(true), VT_UI2, S_OK, UI2(65535)},
        {"true to UI4", Bool(true), VT_UI4, S_OK, UI4(0xFFFFFFFFu)},
        {"true to UI8", Bool(true), VT_UI8, S_OK, UI8(UINT64_MAX)},
        {"true to R8", Bool(true), VT_R8, S_OK, R8(-1.0)},
        {"true to DEC", Bool(true), VT_DECIMAL, S_OK, Dec(1, 0, true)},
        {"true to DATE", Bool(true), VT_DATE, S_OK, Date(-1.0)},
        {"false to I4", Bool(false), VT_I4, S_OK, I4(0)},
        {"I4 5 to BOOL", I4(5), VT_BOOL, S_OK, Bool(true)},
        {"R8 0 to BOOL", R8(0.0), VT_BOOL, S_OK, Bool(false)},
        {"R8 0.25 to BOOL", R8(0.25), VT_BOOL, S_OK, Bool(true)},
        {"DEC 0 to BOOL", Dec(0, 3), VT_BOOL, S_OK, Bool(false)},
        {"CY 0.0001 to BOOL", Cy(1), VT_BOOL, S_OK, Bool(true)},
        {"true to text", Bool(true), VT_BSTR, S_OK, Str(u"-1")},
        {"false to text", Bool(false), VT_BSTR, S_OK, Str(u"0")},
        {"true to text ALPHABOOL", Bool(true), VT_BSTR, S_OK, Str(u"True"), VARIANT_ALPHABOOL},
        {"false to text ALPHABOOL", Bool(false), VT_BSTR, S_OK, Str(u"False"), VARIANT_ALPHABOOL},
        {"true to text LOCALBOOL", Bool(true), VT_BSTR, S_OK, Str(u"True"), VARIANT_LOCALBOOL},
        {"text True", Str(u"True"), VT_BOOL, S_OK, Bool(true)},
        {"text  false  ", Str(u"  false "), VT_BOOL, S_OK, Bool(false)},
        {"text TRUE", Str(u"TRUE"), VT_BOOL, S_OK, Bool(true), VARIANT_LOCALBOOL},
        {"text 0 to BOOL", Str(u"0"), VT_BOOL, S_OK, Bool(false)},
        {"text -1 to BOOL", Str(u"-1"), VT_BOOL, S_OK, Bool(true)},
        {"text 0.0e5 to BOOL", Str(u"0.0e5"), VT_BOOL, S_OK, Bool(false)},
        {"text yes to BOOL", Str(u"yes"), VT_BOOL, DISP_E_TYPEMISMATCH, {}},

        // Text to numbers: blanks, signs, a decimal point, an exponent.
        {"text  42 ", Str(u" 42 "), VT_I4, S_OK, I4(42)},
        {"text tab and newline", Str(u"\t42\r\n"), VT_I4, S_OK, I4(42)},
        {"text +42", Str(u"+42"), VT_I4, S_OK, I4(42)},
        {"text -42", Str(u"-42"), VT_I4, S_OK, I4(-42)},
        {"text trailing minus", Str(u"42-"), VT_I4, S_OK, I4(-42)},
        {"text parentheses", Str(u"(42)"), VT_I4, S_OK, I4(-42)},
        {"text thousands", Str(u"1,234,567"), VT_I4, S_OK, I4(1234567)},
        {"text dollar", Str(u"$1,234.50"), VT_CY, S_OK, Cy(12345000)},
        {"text 1.5e2", Str(u"1.5e2"), VT_I4, S_OK, I4(150)},
        {"text 1.5E-1", Str(u"1.5E-1"), VT_R8, S_OK, R8(0.15)},
        {"text 25E-1 rounds to even", Str(u"25E-1"), VT_I4, S_OK, I4(2)},
        {"text 2.5", Str(u"2.5"), VT_I4, S_OK, I4(2)},
        {"text 3.5", Str(u"3.5"), VT_I4, S_OK, I4(4)},
        {"text -2.5", Str(u"-2.5"), VT_I4, S_OK, I4(-2)},
        {"text 0.5 long tail", Str(u"0.50000000000000000000000000000000000001"), VT_I4, S_OK,
         I4(1)},
        {"text .5", Str(u".5"), VT_R8, S_OK, R8(0.5)},
        {"text 5.", Str(u"5."), VT_I2, S_OK, I2(5)},
        {"text 0.1", Str(u"0.1"), VT_R8, S_OK, R8(0.1)},
        {"text R8 max", Str(u"1.7976931348623157e308"), VT_R8, S_OK, R8(DBL_MAX)},
        {"text beyond R8", Str(u"1.8e308"), VT_R8, DISP_E_OVERFLOW, {}},
        {"text below R8", Str(u"1e-400"), VT_R8, S_OK, R8(0.0)},
        {"text beyond R4", Str(u"3.5e38"), VT_R4, DISP_E_OVERFLOW, {}},
        {"text to R4", Str(u"1.1"), VT_R4, S_OK, R4(1.1f)},
        {"text I4 max+0.5", Str(u"2147483647.5"), VT_I4, DISP_E_OVERFLOW, {}},
        {"text I4 max-0.5", Str(u"2147483646.5"), VT_I4, S_OK, I4(2147483646)},
        {"text I8 min", Str(u"-9223372036854775808"), VT_I8, S_OK, I8(INT64_MIN)},
        {"text UI8 max", Str(u"18446744073709551615"), VT_UI8, S_OK, UI8(UINT64_MAX)},
        {"text UI8 max+1", Str(u"18446744073709551616"), VT_UI8, DISP_E_OVERFLOW, {}},
        {"text hex", Str(u"&HFF"), VT_I4, S_OK, I4(255)},
        {"text hex as bit pattern", Str(u"&HFFFF"), VT_I2, S_OK, I2(-1)},
        {"text hex too wide", Str(u"&H10000"), VT_I2, DISP_E_OVERFLOW, {}},
        {"text octal", Str(u"&o17"), VT_UI1, S_OK, UI1(15)},
        {"text empty", Str(u""), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"null BSTR", NullStr(), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"text blanks", Str(u"   "), VT_R8, DISP_E_TYPEMISMATCH, {}},
        {"text 12x", Str(u"12x"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"text 12x to CY", Str(u"12x"), VT_CY, DISP_E_TYPEMISMATCH, {}},
        {"text exponent without digits", Str(u"1e"), VT_R8, DISP_E_TYPEMISMATCH, {}},
        {"text sign apart", Str(u"- 5"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"text two signs", Str(u"-5-"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"text blank inside", Str(u"1 000"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"text two points", Str(u"1.2.3"), VT_R8, DISP_E_TYPEMISMATCH, {}},
        {"text embedded zero",
         Str(std::u16string(u"1\0"
                            u"2",
                            3)),
         VT_I4,
         DISP_E_TYPEMISMATCH,
         {}},
        {"text CY half to even", Str(u"0.00005"), VT_CY, S_OK, Cy(0)},
        {"text CY 0.00015", Str(u"0.00015"), VT_CY, S_OK, Cy(2)},
        {"text CY max", Str(u"922337203685477.5807"), VT_CY, S_OK, Cy(INT64_MAX)},
        {"text CY min", Str(u"-922337203685477.5808"), VT_CY, S_OK, Cy(INT64_MIN)},
        {"text CY beyond", Str(u"922337203685477.5808"), VT_CY, DISP_E_OVERFLOW, {}},
        {"text DEC max", Str(u"79228162514264337593543950335"), VT_DECIMAL, S_OK,
         Dec(kDecMaxLo, 0, false, kDecMaxHi)},
        {"text DEC max+1", Str(u"79228162514264337593543950336"), VT_DECIMAL, DISP_E_OVERFLOW, {}},
        {"text DEC keeps scale", Str(u"1.50"), VT_DECIMAL, S_OK, Dec(150, 2)},
        {"text DEC 28 digits of scale", Str(u"0.0000000000000000000000000001"), VT_DECIMAL, S_OK,
         Dec(1, 28)},
        {"text DEC below scale 28 half", Str(u"0.00000000000000000000000000005"), VT_DECIMAL, S_OK,
         Dec(0, 28)},
        {"text DEC below scale 28 rounds", Str(u"0.00000000000000000000000000015"), VT_DECIMAL,
         S_OK, Dec(2, 28)},
        {"text DEC exponent", Str(u"-1.5E+3"), VT_DECIMAL, S_OK, Dec(1500, 0, true)},

        // Numbers to text in the forms of 1033.
        {"I8 min to text", I8(INT64_MIN), VT_BSTR, S_OK, Str(u"-9223372036854775808")},
        {"UI8 max to text", UI8(UINT64_MAX), VT_BSTR, S_OK, Str(u"18446744073709551615")},
        {"I1 to text", I1(-128), VT_BSTR, S_OK, Str(u"-128")},
        {"R8 0.1 to text", R8(0.1), VT_BSTR, S_OK, Str(u"0.1")},
        {"R8 0.1+0.2 to text", R8(0.1 + 0.2), VT_BSTR, S_OK, Str(u"0.3")},
        {"R8 1/3 to text", R8(1.0 / 3), VT_BSTR, S_OK, Str(u"0.333333333333333")},
        {"R8 -2.5 to text", R8(-2.5), VT_BSTR, S_OK, Str(u"-2.5")},
        {"R8 15 digits to text", R8(123456789012345.0), VT_BSTR, S_OK, Str(u"123456789012345")},
        {"R8 1e15 to text", R8(1e15), VT_BSTR, S_OK, Str(u"1E+15")},
        {"R8 1e20 to text", R8(1e20), VT_BSTR, S_OK, Str(u"1E+20")},
        {"R8 0.0001 to text", R8(0.0001), VT_BSTR, S_OK, Str(u"0.0001")},
        {"R8 0.00001 to text", R8(0.00001), VT_BSTR, S_OK, Str(u"1E-05")},
        {"R8 -0 to text", R8(-0.0), VT_BSTR, S_OK, Str(u"0")},
        {"R4 1.1 to text", R4(1.1f), VT_BSTR, S_OK, Str(u"1.1")},
        {"R4 1e10 to text", R4(1e10f), VT_BSTR, S_OK, Str(u"1E+10")},
        {"CY 1.5 to text", Cy(15000), VT_BSTR, S_OK, Str(u"1.5")},
        {"CY max to text", Cy(INT64_MAX), VT_BSTR, S_OK, Str(u"922337203685477.5807")},
        {"CY min to text", Cy(INT64_MIN), VT_BSTR, S_OK, Str(u"-922337203685477.5808")},
        {"CY -0.0001 to text", Cy(-1), VT_BSTR, S_OK, Str(u"-0.0001")},
        {"DEC 1.50 to text", Dec(150, 2), VT_BSTR, S_OK, Str(u"1.5")},
        {"DEC scale 28 to text", Dec(1, 28, true), VT_BSTR, S_OK,
         Str(u"-0.0000000000000000000000000001")},
        {"DEC max to text", Dec(kDecMaxLo, 0, false, kDecMaxHi), VT_BSTR, S_OK,
         Str(u"79228162514264337593543950335")},
        {"DEC max scale 28 to text", Dec(kDecMaxLo, 28, false, kDecMaxHi), VT_BSTR, S_OK,
         Str(u"7.9228162514264337593543950335")},
        {"DEC zero to text", Dec(0, 5), VT_BSTR, S_OK, Str(u"0")},

        // Dates and their text.
        {"DATE 0 to text", Date(0.0), VT_BSTR, S_OK, Str(u"12:00:00 AM")},
        {"DATE noon to text", Date(36526.5), VT_BSTR, S_OK, Str(u"1/1/2000 12:00:00 PM")},
        {"DATE day to text", Date(36526.0), VT_BSTR, S_OK, Str(u"1/1/2000")},
        {"DATE before 1899-12-30 to text", Date(-1.25), VT_BSTR, S_OK,
         Str(u"12/29/1899 6:00:00 AM")},
        {"DATE time only to text", Date(0.75), VT_BSTR, S_OK, Str(u"6:00:00 PM")},
        {"DATE earliest to text", Date(-657434.0), VT_BSTR, S_OK, Str(u"1/1/100")},
        {"DATE beyond to text", Date(3e6), VT_BSTR, E_INVALIDARG, {}},
        {"text to DATE", Str(u"1/1/2000"), VT_DATE, S_OK, Date(36526.0)},
        {"text to DATE with time", Str(u"1/1/2000 12:00 PM"), VT_DATE, S_OK, Date(36526.5)},
        {"text to DATE before 1899-12-30", Str(u"12/29/1899 6:00:00 AM"), VT_DATE, S_OK,
         Date(-1.25)},
        {"text not a date", Str(u"hello"), VT_DATE, DISP_E_TYPEMISMATCH, {}},
        {"text day that does not exist", Str(u"2/30/2000"), VT_DATE, DISP_E_TYPEMISMATCH, {}},
        {"R8 to DATE", R8(36526.5), VT_DATE, S_OK, Date(36526.5)},
        {"R8 earliest to DATE", R8(-657434.99), VT_DATE, S_OK, Date(-657434.99)},
        {"R8 before earliest to DATE", R8(-657435.0), VT_DATE, DISP_E_OVERFLOW, {}},
        {"R8 after latest to DATE", R8(2958466.0), VT_DATE, DISP_E_OVERFLOW, {}},
        {"I4 to DATE", I4(36526), VT_DATE, S_OK, Date(36526.0)},
        {"CY to DATE", Cy(15000), VT_DATE, S_OK, Date(1.5)},
        {"DATE to R8", Date(-1.25), VT_R8, S_OK, R8(-1.25)},
        {"DATE to DEC", Date(1.5), VT_DECIMAL, S_OK, Dec(15, 1)},

        // VT_EMPTY is zero, "", false; VT_NULL converts only to itself (and VT_EMPTY), and
        // every scalar value converts to it.
        {"EMPTY to I4", Empty(), VT_I4, S_OK, I4(0)},
        {"EMPTY to R8", Empty(), VT_R8, S_OK, R8(0.0)},
        {"EMPTY to text", Empty(), VT_BSTR, S_OK, Str(u"")},
        {"EMPTY to BOOL", Empty(), VT_BOOL, S_OK, Bool(false)},
        {"EMPTY to DATE", Empty(), VT_DATE, S_OK, Date(0.0)},
        {"EMPTY to DEC", Empty(), VT_DECIMAL, S_OK, Dec(0)},
        {"EMPTY to NULL", Empty(), VT_NULL, S_OK, Null()},
        {"NULL to I4", Null(), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"NULL to text", Null(), VT_BSTR, DISP_E_TYPEMISMATCH, {}},
        {"NULL to BOOL", Null(), VT_BOOL, DISP_E_TYPEMISMATCH, {}},
        {"NULL to NULL", Null(), VT_NULL, S_OK, Null()},
        {"NULL to EMPTY", Null(), VT_EMPTY, S_OK, Empty()},
        {"I4 to NULL", I4(1), VT_NULL, S_OK, Null()},
        {"text to EMPTY", Str(u"x"), VT_EMPTY, S_OK, Empty()},

        // VT_ERROR carries a 32-bit code to and from the integer types only.
        {"ERROR to I4", Err(int32_t(0x80020004u)), VT_I4, S_OK, I4(int32_t(0x80020004u))},
        {"ERROR to I2", Err(int32_t(0x80020004u)), VT_I2, DISP_E_OVERFLOW, {}},
        {"ERROR to text", Err(5), VT_BSTR, DISP_E_TYPEMISMATCH, {}},
        {"ERROR to R8", Err(5), VT_R8, DISP_E_TYPEMISMATCH, {}},
        {"I4 to ERROR", I4(7), VT_ERROR, S_OK, Err(7)},
        {"R8 to ERROR", R8(7), VT_ERROR, DISP_E_TYPEMISMATCH, {}},

        // Types that are not types.
        {"target with VT_BYREF", I4(1), VT_I4 | VT_BYREF, DISP_E_BADVARTYPE, {}},
        {"target VT_VARIANT", I4(1), VT_VARIANT, DISP_E_BADVARTYPE, {}},
        {"target 15", I4(1), 15, DISP_E_BADVARTYPE, {}},
        {"source 15", typed<int32_t>(15, 1), VT_I4, DISP_E_BADVARTYPE, {}},
        {"scalar to object", I4(1), VT_UNKNOWN, DISP_E_TYPEMISMATCH, {}},
        {"scalar to array", I4(1), VT_ARRAY | VT_I4, DISP_E_TYPEMISMATCH, {}},
    };
    // In the two large DEC to CY rows the high part 4 adds 4 * 2^64. The first mantissa is then
    // 92233720368547758065 at scale 5, or 9223372036854775806.5 currency units, a tie that goes to
    // the even ...806. The second is ten larger, a tie at ...807.5 whose even neighbour is 2^63
    // and overflows. For whole numbers the limit is 922337203685477, since one more times 10000
    // already passes INT64_MAX.
    return table;
}

// The class adds no fixture state, so the cases cannot influence each other. Text needs exact
// arithmetic in these rows: "0.5" followed by a long tail ending in 1 gives 1, while a detour
// through double would lose the tail and leave a tie that goes to 0. In the same way
// "2147483647.5" goes to the even 2147483648 and overflows I4, but "2147483646.5" goes down to
// 2147483646.
class ChangeType : public ::testing::TestWithParam<Conversion> {};

// Two kinds of source are taken as bit patterns rather than as numbers. True is -1 and fills an
// unsigned target with ones, giving 255 for UI1, although an I4 of -1 overflows there. Hexadecimal
// text behaves alike: "&HFFFF" is -1 as I2, and "&H10000" fails because it needs more than 16
// bits.
TEST_P(ChangeType, GivesTheDocumentedResult) {
    // Doubles pass through 15 significant digits on their way to text or DECIMAL. So 0.1 + 0.2 is
    // written "0.3", and 123456789012345678 becomes 123456789012346000. Text changes to the
    // exponent form at 1E+15 and at 1E-05, while 123456789012345 and 0.0001 are still written out.
    expectConversion(GetParam());
}

// The date rows depend on how a negative DATE is split: the whole part counts days back from
// 1899-12-30, and the fraction is a time of day that still runs forward. So -1.25 is 12/29/1899 at
// 6:00 AM, not 6:00 PM two days before the start. It also means that -657434.99 still lies on the
// earliest day, 1/1/100, whereas -657435.0 is the day before it and is refused.
INSTANTIATE_TEST_SUITE_P(Table, ChangeType, ::testing::ValuesIn(conversions()));

// The comma has to be read as a thousands separator and the date written month first under each of
// these locale values, whatever the machine running the test is set to.
TEST(ChangeTypeEx, EveryLocaleReadsAndWritesTheFormsOf1033) {
    for (LCID lcid : {LCID(LOCALE_USER_DEFAULT), LCID(LOCALE_SYSTEM_DEFAULT), LCID(LOCALE_NEUTRAL),
                      LCID(1033)}) {
        // The time is the fraction of a day, so .75 is 18 hours and is written as 6:00:00 PM.
        ScopedVariant v(Str(u"1,234.5")), d(Date(36526.75));
        ASSERT_EQ(S_OK, VariantChangeTypeEx(&v, &v, lcid, 0, VT_R8));
        EXPECT_EQ(1234.5, v.v.dblVal);
        ASSERT_EQ(S_OK, VariantChangeTypeEx(&d, &d, lcid, VARIANT_NOUSEROVERRIDE, VT_BSTR));
        EXPECT_EQ(u"1/1/2000 6:00:00 PM", text(d.v.bstrVal));
    }
}

TEST(ChangeType, InPlaceConversionReplacesTheValue) {
    // One VARIANT goes from text to I4, back to text and on to DECIMAL. Source and destination are
    // the same object throughout, so each step has to finish reading the old value before it is
    // released or overwritten.
    ScopedVariant v(Str(u"  -17 "));
    ASSERT_EQ(S_OK, VariantChangeType(&v, &v, 0, VT_I4)); // the old BSTR is freed
    EXPECT_EQ(VT_I4, v.v.vt);
    EXPECT_EQ(-17, v.v.lVal);
    ASSERT_EQ(S_OK, VariantChangeType(&v, &v, 0, VT_BSTR));
    EXPECT_EQ(u"-17", text(v.v.bstrVal));
    ASSERT_EQ(S_OK, VariantChangeType(&v, &v, 0, VT_BSTR)); // same type: nothing to do
    EXPECT_EQ(u"-17", text(v.v.bstrVal));
    ASSERT_EQ(S_OK, VariantChangeType(&v, &v, 0, VT_DECIMAL));
    // The type shares its storage with the first word of decVal, so it has to survive the writing
    // of the DECIMAL. The -17 is then held as magnitude 17 plus the sign flag.
    EXPECT_EQ(VT_DECIMAL, v.v.vt);
    EXPECT_EQ(17u, v.v.decVal.Lo64);
    EXPECT_EQ(DECIMAL_NEG, v.v.decVal.sign);
}

TEST(ChangeType, FailedInPlaceConversionKeepsTheValue) {
    ScopedVariant v(Str(u"twelve"));
    // The string may be released only once the conversion has succeeded. If the destination were
    // cleared first, the caller would lose the value along with the failed call.
    EXPECT_EQ(DISP_E_TYPEMISMATCH, VariantChangeType(&v, &v, 0, VT_I4));
    // Stops the test here if the type has changed, because the next line reads bstrVal and would
    // otherwise take some other value for a pointer.
    ASSERT_EQ(VT_BSTR, v.v.vt);
    EXPECT_EQ(u"twelve", text(v.v.bstrVal));
}

TEST(ChangeType, ReplacesWhatTheDestinationHeld) {
    // Here source and destination are separate, so the old string in dst is unrelated to the input
    // and has to be freed when the result is stored.
    ScopedVariant src(I4(5)), dst(Str(u"old"));
    ASSERT_EQ(S_OK, VariantChangeType(&dst, &src, 0, VT_R8)); // "old" is freed
    EXPECT_EQ(5.0, dst.v.dblVal);
}

TEST(ChangeType, ReadsThroughReferences) {
    LONG number = 1234;
    BSTR textValue = SysAllocString(u"99");
    // A mantissa of 25 at scale 1 with the sign set, that is -2.5.
    DECIMAL dec = makeDecimal(0, 25, 1, true);
    VARIANT inner;
    inner.vt = VT_R8;
    inner.dblVal = 0.5;

    // This one VARIANT is pointed at a different variable for each case. It owns none of them, so
    // it is simply overwritten between the cases and never cleared while it holds a reference.
    VARIANT byref;
    VariantInit(&byref);
    byref.vt = VT_BYREF | VT_I4;
    byref.plVal = &number;
    ScopedVariant out;
    // The results in out are owned values. Each further call into it has to release the previous
    // one, here the string "1234", before storing its own.
    ASSERT_EQ(S_OK, VariantChangeType(&out, &byref, 0, VT_BSTR));
    EXPECT_EQ(u"1234", text(out.v.bstrVal));
    ASSERT_EQ(S_OK, VariantChangeType(&out, &byref, 0, VT_I4)); // same type: a plain copy
    EXPECT_EQ(VT_I4, out.v.vt);
    EXPECT_EQ(1234, out.v.lVal);

    byref.vt = VT_BYREF | VT_BSTR;
    byref.pbstrVal = &textValue;
    ASSERT_EQ(S_OK, VariantChangeType(&out, &byref, 0, VT_UI1));
    EXPECT_EQ(99, out.v.bVal);

    byref.vt = VT_BYREF | VT_DECIMAL;
    byref.pdecVal = &dec;
    ASSERT_EQ(S_OK, VariantChangeType(&out, &byref, 0, VT_R8));
    EXPECT_EQ(-2.5, out.v.dblVal);

    // Two steps in one call: the reference leads to inner, and the R8 found there, 0.5, is
    // converted to 5000 currency units.
    byref.vt = VT_BYREF | VT_VARIANT;
    byref.pvarVal = &inner;
    ASSERT_EQ(S_OK, VariantChangeType(&out, &byref, 0, VT_CY));
    EXPECT_EQ(5000, out.v.cyVal.int64);

    // In place over a reference: the referenced value stays as it was.
    byref.vt = VT_BYREF | VT_I4;
    byref.plVal = &number;
    // The pointer and the resulting double occupy the same storage inside byref. The number has to
    // be fetched through the pointer before the double replaces it, and nothing may be written
    // back to the variable.
    ASSERT_EQ(S_OK, VariantChangeType(&byref, &byref, 0, VT_R8));
    EXPECT_EQ(VT_R8, byref.vt);
    EXPECT_EQ(1234.0, byref.dblVal);
    EXPECT_EQ(1234, number);

    // A typed reference without an address is an error. That differs from a VT_VARIANT with a null
    // address, which the next test expects to read as VT_EMPTY.
    VARIANT nullRef;
    VariantInit(&nullRef);
    nullRef.vt = VT_BYREF | VT_I4;
    nullRef.plVal = nullptr;
    EXPECT_EQ(E_INVALIDARG, VariantChangeType(&out, &nullRef, 0, VT_R8));
    SysFreeString(textValue);
}

// The path has two hops: nested holds the address of target, and target refers to the string s.
// Converting nested in place replaces just nested, so target and s stay valid.
TEST(ChangeType, FollowsNestedVariants) {
    BSTR s = SysAllocString(u"7");
    VARIANT target;
    target.vt = VT_BYREF | VT_BSTR;
    target.pbstrVal = &s;
    VARIANT nested;
    VariantInit(&nested);
    nested.vt = VT_VARIANT;
    nested.pvarVal = &target;
    ASSERT_EQ(S_OK, VariantChangeType(&nested, &nested, 0, VT_I4));
    EXPECT_EQ(VT_I4, nested.vt);
    EXPECT_EQ(7, nested.lVal);
    EXPECT_EQ(u"7", text(s)); // the referenced string is not freed

    nested.vt = VT_VARIANT;
    nested.pvarVal = nullptr; // a null address is VT_EMPTY
    ASSERT_EQ(S_OK, VariantChangeType(&nested, &nested, 0, VT_I4));
    // VT_EMPTY converts to zero, so this 0 has replaced the 7 left by the previous conversion.
    EXPECT_EQ(0, nested.lVal);

    // The variant contains its own address, so following it never reaches a value. The call has to
    // notice this and return an error; a plain loop over the addresses would not come back.
    VARIANT loop;
    loop.vt = VT_VARIANT;
    loop.pvarVal = &loop;
    ScopedVariant out;
    EXPECT_EQ(E_INVALIDARG, VariantChangeType(&out, &loop, 0, VT_I4));
    SysFreeString(s);
}

TEST(ChangeType, ObjectsGiveTheirValuePropertyUnlessAskedNotTo) {
    // The first object offers 42 as its value and the second has no value to offer. Both live on
    // the stack and start with a count of 1, which has to be restored by the end.
    CountedObject withValue(true, 42), without;
    VARIANT obj;
    obj.vt = VT_DISPATCH;
    // The pointer is stored without AddRef, so obj only borrows the object. Clearing obj would
    // release a reference it never took.
    obj.pdispVal = &withValue;
    ScopedVariant out;
    ASSERT_EQ(S_OK, VariantChangeType(&out, &obj, 0, VT_BSTR));
    EXPECT_EQ(u"42", text(out.v.bstrVal));
    // With this flag the object itself would have to become an I4, which is a type mismatch even
    // though the value 42 is available.
    EXPECT_EQ(DISP_E_TYPEMISMATCH, VariantChangeType(&out, &obj, VARIANT_NOVALUEPROP, VT_I4));
    // The same pointer is now declared as a plain IUnknown. The call still has to find its way to
    // the value property, so the result is 42.0 as before.
    obj.vt = VT_UNKNOWN;
    ASSERT_EQ(S_OK, VariantChangeType(&out, &obj, 0, VT_R8));
    EXPECT_EQ(42.0, out.v.dblVal);
    // The union member is shared with punkVal, so this swaps the object while vt stays VT_UNKNOWN.
    obj.pdispVal = &without;
    EXPECT_EQ(DISP_E_TYPEMISMATCH, VariantChangeType(&out, &obj, 0, VT_I4));
    // Reading the value property may take references along the way, but each has to be given back.
    // The conversions that failed must not leave one behind either.
    EXPECT_EQ(1u, withValue.refs());
    EXPECT_EQ(1u, without.refs());

    // From one interface type to another the value property is not used. The result is the same
    // object seen as IDispatch, and out owns a new reference to it, hence the count of 2.
    ASSERT_EQ(S_OK, VariantChangeType(&out, &obj, 0, VT_DISPATCH));
    EXPECT_EQ(static_cast<IDispatch*>(&without), out.v.pdispVal);
    EXPECT_EQ(2u, without.refs());
    // Gives that reference back before the count is checked.
    VariantClear(&out);
    EXPECT_EQ(1u, without.refs());

    // A null object pointer converts to a null pointer of the other interface type, but it has no
    // value to read, so a conversion to a number is a type mismatch and not zero.
    VARIANT none;
    none.vt = VT_DISPATCH;
    none.pdispVal = nullptr;
    ASSERT_EQ(S_OK, VariantChangeType(&out, &none, 0, VT_UNKNOWN));
    EXPECT_EQ(nullptr, out.v.punkVal);
    EXPECT_EQ(DISP_E_TYPEMISMATCH, VariantChangeType(&out, &none, 0, VT_I4));
}

TEST(ChangeType, ByteArraysAndStringsShareTheirBytes) {
    // The zeros and the odd length are deliberate test data: five bytes are no whole number of
    // UTF-16 units, and a copy that stopped at a zero would be cut short.
    const char bytes[] = {'a', 0, 'b', 0, 'c'};
    ScopedVariant arr;
    arr.v.vt = VT_ARRAY | VT_UI1;
    arr.v.parray = SafeArrayCreateVector(VT_UI1, 0, sizeof bytes);
    std::memcpy(arr.v.parray->pvData, bytes, sizeof bytes);
    ScopedVariant s;
    ASSERT_EQ(S_OK, VariantChangeType(&s, &arr, 0, VT_BSTR));
    // The length has to be asked in bytes. SysStringLen counts two-byte characters and would
    // report 2, hiding the fifth byte.
    ASSERT_EQ(5u, SysStringByteLen(s.v.bstrVal));
    EXPECT_EQ(0, std::memcmp(bytes, s.v.bstrVal, sizeof bytes));

    ScopedVariant back;
    ASSERT_EQ(S_OK, VariantChangeType(&back, &s, 0, VT_ARRAY | VT_UI1));
    // An assertion that ends the test, because the memcmp after it reads five bytes and must not
    // run over a shorter array.
    ASSERT_EQ(5u, back.v.parray->rgsabound[0].cElements);
    EXPECT_EQ(0, std::memcmp(bytes, back.v.parray->pvData, sizeof bytes));

    ScopedVariant copy;
    ASSERT_EQ(S_OK, VariantChangeType(&copy, &arr, 0, VT_ARRAY | VT_UI1)); // same type: a copy
    // Source and copy are each cleared on their own, so sharing one array between them would free
    // it twice.
    EXPECT_NE(arr.v.parray, copy.v.parray);
    // Bytes convert to a string or to another byte array. They are not taken as the memory of a
    // number, nor is the array read through the string as text.
    EXPECT_EQ(DISP_E_TYPEMISMATCH, VariantChangeType(&copy, &arr, 0, VT_I4));
}

TEST(ChangeType, NullArgumentsAreRefused) {
    ScopedVariant v(I4(1));
    // Both pointers are checked, the destination as well as the source, and the valid variant on
    // the other side does not help.
    EXPECT_EQ(E_INVALIDARG, VariantChangeType(nullptr, &v, 0, VT_I4));
    EXPECT_EQ(E_INVALIDARG, VariantChangeType(&v, nullptr, 0, VT_I4));
}

TEST(ScalarTextCalls, ReadAndWriteAsVariantChangeTypeDoes) {
    // These calls need no VARIANT but have to follow the same rules as the table: blanks around a
    // number are skipped, and "-2.5" as an integer is a tie that goes to the even -2.
    double d = 0;
    EXPECT_EQ(S_OK, VarR8FromStr(u" 1.5e3 ", LOCALE_USER_DEFAULT, 0, &d));
    EXPECT_EQ(1500.0, d);
    EXPECT_EQ(DISP_E_TYPEMISMATCH, VarR8FromStr(u"x", 0, 0, &d));
    LONG l = 0;
    EXPECT_EQ(S_OK, VarI4FromStr(u"-2.5", 0, 0, &l));
    EXPECT_EQ(-2, l);
    // The text is a valid number but 3000000000 lies above 2147483647, so the error is an overflow
    // and not a type mismatch.
    EXPECT_EQ(DISP_E_OVERFLOW, VarI4FromStr(u"3e9", 0, 0, &l));
    LONGLONG ll = 0;
    EXPECT_EQ(S_OK, VarI8FromStr(u"9223372036854775807", 0, 0, &ll));
    EXPECT_EQ(INT64_MAX, ll);
    VARIANT_BOOL b = 0;
    EXPECT_EQ(S_OK, VarBoolFromStr(u"true", 0, 0, &b));
    EXPECT_EQ(VARIANT_TRUE, b);
    BSTR s = nullptr;
    // The caller owns the returned string and frees it before s is used for the next one. The
    // exponent is written with at least two digits, hence "1E-07".
    EXPECT_EQ(S_OK, VarBstrFromR8(1e-7, 0, 0, &s));
    EXPECT_EQ(u"1E-07", text(s));
    SysFreeString(s);
    // Without flags this call writes the word, while the table expects "0" when VT_BOOL is
    // converted to text without flags. The two must not be made to agree by sharing a default.
    EXPECT_EQ(S_OK, VarBstrFromBool(VARIANT_FALSE, 0, 0, &s));
    EXPECT_EQ(u"False", text(s));
    SysFreeString(s);
}

} // namespace
