// Conversions checked against the documented OLE Automation results, one table per area in
// which they once differed: Booleans that are neither VARIANT_TRUE nor VARIANT_FALSE,
// conversion to VT_NULL, the fraction of a second in date text, ties when a float is written
// as text, and a null BSTR given to the text parsers.
#include "oleauttest.h"

#include <string>
#include <vector>

using namespace oatest;

namespace {

// A VT_BOOL holding any 16-bit value.
Val BoolBits(int16_t bits) {
    return typed<VARIANT_BOOL>(VT_BOOL, bits);
}

// Without VARIANT_ALPHABOOL a Boolean converts as its 16-bit integer value (1 stays 1); it is a
// bit pattern into the unsigned types (VARIANT_TRUE is all ones there); with VARIANT_ALPHABOOL
// or VARIANT_LOCALBOOL any non-zero value is "True".
TEST(OleAutConformance, BooleansConvertAsTheirSixteenBitValue) {
    const Conversion cases[] = {
        {"1 to I4", BoolBits(1), VT_I4, S_OK, I4(1)},
        {"1 to I1", BoolBits(1), VT_I1, S_OK, I1(1)},
        {"1 to I2", BoolBits(1), VT_I2, S_OK, I2(1)},
        {"1 to I8", BoolBits(1), VT_I8, S_OK, I8(1)},
        {"1 to UI1", BoolBits(1), VT_UI1, S_OK, UI1(1)},
        {"1 to UI2", BoolBits(1), VT_UI2, S_OK, UI2(1)},
        {"1 to UI4", BoolBits(1), VT_UI4, S_OK, UI4(1)},
        {"1 to R4", BoolBits(1), VT_R4, S_OK, R4(1.0f)},
        {"1 to R8", BoolBits(1), VT_R8, S_OK, R8(1.0)},
        {"1 to CY", BoolBits(1), VT_CY, S_OK, Cy(10000)},
        {"1 to DEC", BoolBits(1), VT_DECIMAL, S_OK, Dec(1)},
        {"1 to DATE", BoolBits(1), VT_DATE, S_OK, Date(1.0)},
        {"1 to text", BoolBits(1), VT_BSTR, S_OK, Str(u"1")},
        {"1 to text ALPHABOOL", BoolBits(1), VT_BSTR, S_OK, Str(u"True"), VARIANT_ALPHABOOL},
        {"1 to text LOCALBOOL", BoolBits(1), VT_BSTR, S_OK, Str(u"True"), VARIANT_LOCALBOOL},
        {"1 stays 1 as BOOL", BoolBits(1), VT_BOOL, S_OK, BoolBits(1)},
        {"2 to I4", BoolBits(2), VT_I4, S_OK, I4(2)},
        {"2 to text", BoolBits(2), VT_BSTR, S_OK, Str(u"2")},
        {"-2 to I2", BoolBits(-2), VT_I2, S_OK, I2(-2)},
        {"-2 to UI1, as a bit pattern", BoolBits(-2), VT_UI1, S_OK, UI1(254)},
        {"-2 to CY", BoolBits(-2), VT_CY, S_OK, Cy(-20000)},
        {"-2 to DEC", BoolBits(-2), VT_DECIMAL, S_OK, Dec(2, 0, true)},
        {"-2 to text", BoolBits(-2), VT_BSTR, S_OK, Str(u"-2")},
        {"32767 to I4", BoolBits(32767), VT_I4, S_OK, I4(32767)},
        {"32767 to I1", BoolBits(32767), VT_I1, DISP_E_OVERFLOW, {}},
        {"32767 to UI1", BoolBits(32767), VT_UI1, DISP_E_OVERFLOW, {}},
        {"32767 to text ALPHABOOL", BoolBits(32767), VT_BSTR, S_OK, Str(u"True"),
         VARIANT_ALPHABOOL},
        // The two values of the type, as before.
        {"VARIANT_TRUE to I4", BoolBits(VARIANT_TRUE), VT_I4, S_OK, I4(-1)},
        {"VARIANT_TRUE to UI2", BoolBits(VARIANT_TRUE), VT_UI2, S_OK, UI2(65535)},
        {"VARIANT_TRUE to text", BoolBits(VARIANT_TRUE), VT_BSTR, S_OK, Str(u"-1")},
        {"VARIANT_FALSE to text ALPHABOOL", BoolBits(VARIANT_FALSE), VT_BSTR, S_OK, Str(u"False"),
         VARIANT_ALPHABOOL},
    };
    for (const Conversion& c : cases)
        expectConversion(c);

    // The text call always writes words; comparison takes the value as it is.
    BSTR b = nullptr;
    ASSERT_EQ(S_OK, VarBstrFromBool(1, 0, 0, &b));
    EXPECT_EQ(u"True", text(b));
    SysFreeString(b);
    ScopedVariant one(BoolBits(1)), intOne(I4(1)), minusOne(I4(-1));
    EXPECT_EQ(VARCMP_EQ, VarCmp(&one, &intOne, 0, 0));
    EXPECT_EQ(VARCMP_GT, VarCmp(&one, &minusOne, 0, 0));
}

// Every scalar value converts to VT_NULL, its value dropped: numbers, Booleans, dates,
// currency, decimals, text (a null BSTR too), VT_EMPTY and objects. An error code and an array
// do not; VT_NULL converts to nothing but VT_NULL and VT_EMPTY.
TEST(OleAutConformance, ValuesConvertToNull) {
    const Conversion cases[] = {
        {"I4", I4(1), VT_NULL, S_OK, Null()},
        {"UI8", UI8(UINT64_MAX), VT_NULL, S_OK, Null()},
        {"R8", R8(2.5), VT_NULL, S_OK, Null()},
        {"BOOL", Bool(true), VT_NULL, S_OK, Null()},
        {"DATE", Date(36526.5), VT_NULL, S_OK, Null()},
        {"CY", Cy(15000), VT_NULL, S_OK, Null()},
        {"DEC", Dec(150, 2), VT_NULL, S_OK, Null()},
        {"text", Str(u"abc"), VT_NULL, S_OK, Null()},
        {"text that is no number", Str(u"not a number"), VT_NULL, S_OK, Null()},
        {"null BSTR", NullStr(), VT_NULL, S_OK, Null()},
        {"EMPTY", Empty(), VT_NULL, S_OK, Null()},
        {"NULL", Null(), VT_NULL, S_OK, Null()},
        {"ERROR", Err(5), VT_NULL, DISP_E_TYPEMISMATCH, {}},
        {"NULL to I4", Null(), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"NULL to text", Null(), VT_BSTR, DISP_E_TYPEMISMATCH, {}},
        {"NULL to EMPTY", Null(), VT_EMPTY, S_OK, Empty()},
    };
    for (const Conversion& c : cases)
        expectConversion(c);

    // An object is dropped without a reference taken or lost.
    CountedObject object(true, 5);
    VARIANT unknown;
    VariantInit(&unknown);
    unknown.vt = VT_UNKNOWN;
    unknown.punkVal = &object;
    ScopedVariant out;
    ASSERT_EQ(S_OK, VariantChangeType(&out, &unknown, 0, VT_NULL));
    EXPECT_EQ(VT_NULL, out.v.vt);
    EXPECT_EQ(1u, object.refs());

    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, 2);
    ASSERT_NE(nullptr, array);
    VARIANT arrayValue;
    VariantInit(&arrayValue);
    arrayValue.vt = VT_ARRAY | VT_I4;
    arrayValue.parray = array;
    ScopedVariant notConverted;
    EXPECT_EQ(DISP_E_TYPEMISMATCH, VariantChangeType(&notConverted, &arrayValue, 0, VT_NULL));
    EXPECT_EQ(VT_EMPTY, notConverted.v.vt);
    VariantClear(&arrayValue);
}

// A time in text carries at most milliseconds (h:mm:ss.fff), rounded to the second.
TEST(OleAutConformance, DateTextCarriesAtMostMilliseconds) {
    constexpr double kDay = 36526; // 1/1/2000
    constexpr double kTen = kDay + 10.0 / 24;
    constexpr double kSecond = 1.0 / 86400;
    struct DateCase {
        const char16_t* text;
        HRESULT hr;
        double date;
    };
    const DateCase cases[] = {
        {u"1/1/2000 10:00:00.1", S_OK, kTen},
        {u"1/1/2000 10:00:00.12", S_OK, kTen},
        {u"1/1/2000 10:00:00.123", S_OK, kTen},
        {u"1/1/2000 10:00:00.499", S_OK, kTen},
        {u"1/1/2000 10:00:00.5", S_OK, kTen + kSecond},
        {u"1/1/2000 10:00:00.999 PM", S_OK, kTen + 0.5 + kSecond},
        {u"10:00:00.250", S_OK, 10.0 / 24},
        {u"1/1/2000 10:00:00.1234", DISP_E_TYPEMISMATCH, 0},
        {u"1/1/2000 10:00:00.9999", DISP_E_TYPEMISMATCH, 0},
        {u"10:00:00.0000001", DISP_E_TYPEMISMATCH, 0},
        {u"1/1/2000 10:00:00.", DISP_E_TYPEMISMATCH, 0},
        {u"1/1/2000 10:00.5", DISP_E_TYPEMISMATCH, 0},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(zx::toUtf8(c.text));
        double d = 7;
        ASSERT_EQ(c.hr, VarDateFromStr(c.text, LOCALE_USER_DEFAULT, 0, &d));
        if (SUCCEEDED(c.hr))
            EXPECT_NEAR(c.date, d, 1e-9);
        else
            EXPECT_EQ(7, d);
        // VariantChangeType reads text the same way.
        expectConversion({"through VariantChangeType", Str(c.text), VT_DATE, c.hr,
                          SUCCEEDED(c.hr) ? Date(d) : Val{}});
    }
}

// A float is written with 7 significant digits as the platform's C run-time writes it:
// correctly rounded, a value exactly halfway away from zero. Doubles keep 15 digits.
TEST(OleAutConformance, FloatTextRoundsTiesAwayFromZero) {
    const Conversion cases[] = {
        {"1048576.5", R4(1048576.5f), VT_BSTR, S_OK, Str(u"1048577")},
        {"-1048576.5", R4(-1048576.5f), VT_BSTR, S_OK, Str(u"-1048577")},
        {"4194304.5", R4(4194304.5f), VT_BSTR, S_OK, Str(u"4194305")},
        {"12345665", R4(12345665.0f), VT_BSTR, S_OK, Str(u"1.234567E+07")},
        {"12345675", R4(12345675.0f), VT_BSTR, S_OK, Str(u"1.234568E+07")},
        {"16777215", R4(16777215.0f), VT_BSTR, S_OK, Str(u"1.677722E+07")},
        {"1048576.25, below the tie", R4(1048576.25f), VT_BSTR, S_OK, Str(u"1048576")},
        {"1048576.75, above the tie", R4(1048576.75f), VT_BSTR, S_OK, Str(u"1048577")},
        {"0.1, no tie", R4(0.1f), VT_BSTR, S_OK, Str(u"0.1")},
        {"2.5, short", R4(2.5f), VT_BSTR, S_OK, Str(u"2.5")},
        {"R8 1048576.5 keeps its digits", R8(1048576.5), VT_BSTR, S_OK, Str(u"1048576.5")},
    };
    for (const Conversion& c : cases)
        expectConversion(c);
}

// A null BSTR is no number, no date and no Boolean: each parser answers DISP_E_TYPEMISMATCH,
// as VariantChangeType does for it. Only a missing output is an invalid argument.
TEST(OleAutConformance, ANullTextReadsAsNoValue) {
    DECIMAL decimal{};
    CY currency{};
    DOUBLE real = 0;
    LONG number = 0;
    LONGLONG wide = 0;
    VARIANT_BOOL flag = 0;
    DATE date = 0;
    struct Parser {
        const char* name;
        HRESULT hr;
        HRESULT withoutOutput;
    };
    const Parser parsers[] = {
        {"VarDecFromStr", VarDecFromStr(nullptr, 0, 0, &decimal),
         VarDecFromStr(u"1", 0, 0, nullptr)},
        {"VarCyFromStr", VarCyFromStr(nullptr, 0, 0, &currency), VarCyFromStr(u"1", 0, 0, nullptr)},
        {"VarR8FromStr", VarR8FromStr(nullptr, 0, 0, &real), VarR8FromStr(u"1", 0, 0, nullptr)},
        {"VarI4FromStr", VarI4FromStr(nullptr, 0, 0, &number), VarI4FromStr(u"1", 0, 0, nullptr)},
        {"VarI8FromStr", VarI8FromStr(nullptr, 0, 0, &wide), VarI8FromStr(u"1", 0, 0, nullptr)},
        {"VarBoolFromStr", VarBoolFromStr(nullptr, 0, 0, &flag),
         VarBoolFromStr(u"1", 0, 0, nullptr)},
        {"VarDateFromStr", VarDateFromStr(nullptr, 0, 0, &date),
         VarDateFromStr(u"1/1/2000", 0, 0, nullptr)},
    };
    for (const Parser& p : parsers) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(DISP_E_TYPEMISMATCH, p.hr);
        EXPECT_EQ(E_INVALIDARG, p.withoutOutput);
    }
    for (VARTYPE target :
         {VARTYPE(VT_DECIMAL), VARTYPE(VT_CY), VARTYPE(VT_R8), VARTYPE(VT_DATE), VARTYPE(VT_BOOL)})
        expectConversion(
            {"null BSTR through VariantChangeType", NullStr(), target, DISP_E_TYPEMISMATCH, {}});
}

} // namespace
