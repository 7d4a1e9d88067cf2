// The conversion of a rowset's value to its column's type, case by case, and the trimming of
// trailing white space that the process-wide option turns off.
#include "configkeys.h"
#include "convertcolumnvalue.h"
#include "enginemodule.h"
#include "qesession.h"
#include "variantbytes.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "childchecks.h"
#include "childprocess.h"
#include "registryvalues.h"
#include "win/oleauto.h"

#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <string>

namespace {

CComVariant single(float value) {
    CComVariant v;
    v.vt = VT_R4;
    v.fltVal = value;
    return v;
}

// EXPECT is used because an ASSERT cannot leave a function that returns a value. The variant owns
// the byte array and frees it when it goes.
CComVariant bytes(std::initializer_list<BYTE> content) {
    const std::vector<BYTE> data(content);
    CComVariant v;
    EXPECT_EQ(S_OK, BufferToByteArrayVariant(data.data(), uint32_t(data.size()), &v));
    return v;
}

// The decimal is a carrier here and not a number: the day goes in Hi32 and the seconds since
// midnight in Mid32, where 43200 is 12 * 3600, or noon. Neither field overlaps vt, so the type can
// be set first.
CComVariant decimalCarrier() {
    CComVariant v;
    v.vt = VT_DECIMAL;
    v.decVal.Hi32 = 2451545;
    v.decVal.Mid32 = 43200;
    return v;
}

// The input is a function so that its variant is built in the test's body, after the engine module
// is attached, and not while the static table is set up.
struct ConversionCase {
    const char* name;
    std::function<CComVariant()> input;
    QEValueTypeEnum type;
    std::function<void(const VARIANT&)> check;
};

std::ostream& operator<<(std::ostream& out, const ConversionCase& c) {
    return out << c.name;
}

// The ASSERT leaves only this function, but it does so before bstrVal is read from a variant of
// another type. With SysStringLen, characters after an embedded null count too.
void isText(const VARIANT& v, const std::u16string& text) {
    ASSERT_EQ(VT_BSTR, v.vt);
    EXPECT_EQ(text, std::u16string(v.bstrVal, SysStringLen(v.bstrVal)));
}

const ConversionCase kCases[] = {
    {"a single becomes the double of its 7 digits", [] { return single(0.1f); }, QENumberValue,
     [](const VARIANT& v) {
         ASSERT_EQ(VT_R8, v.vt);
         // 0.1f is about 0.10000000149, so merely widening it would fail this exact comparison;
         // rounding to 7 digits first gives 0.1.
         EXPECT_EQ(0.1, v.dblVal);
     }},
    {"a negative single keeps its sign", [] { return single(-1234.5678f); }, QENumberValue,
     [](const VARIANT& v) {
         ASSERT_EQ(VT_R8, v.vt);
         // The float nearest to -1234.5678 is about -1234.56775, and 7 significant digits of it
         // are -1234.568.
         EXPECT_EQ(-1234.568, v.dblVal);
     }},
    {"a single zero", [] { return single(0.0f); }, QENumberValue,
     [](const VARIANT& v) {
         ASSERT_EQ(VT_R8, v.vt);
         EXPECT_EQ(0.0, v.dblVal);
     }},
    {"empty stays empty", [] { return CComVariant(); }, QEStringValue,
     [](const VARIANT& v) { EXPECT_EQ(VT_EMPTY, v.vt); }},
    {"null stays null",
     [] {
         CComVariant v;
         v.vt = VT_NULL;
         return v;
     },
     QEInt32sValue, [](const VARIANT& v) { EXPECT_EQ(VT_NULL, v.vt); }},
    {"a number for a text column", [] { return CComVariant(int32_t(12)); }, QEStringValue,
     [](const VARIANT& v) { isText(v, u"12"); }},
    {"a text for a number column", [] { return CComVariant(u"42"); }, QEInt32sValue,
     [](const VARIANT& v) {
         ASSERT_EQ(VT_I4, v.vt);
         EXPECT_EQ(42, v.lVal);
     }},
    {"a refused change keeps the value", [] { return CComVariant(u"not a number"); }, QEInt32sValue,
     [](const VARIANT& v) { isText(v, u"not a number"); }},
    {"trailing white space is trimmed", [] { return CComVariant(u"abc \t "); }, QEStringValue,
     [](const VARIANT& v) { isText(v, u"abc"); }},
    {"leading white space stays", [] { return CComVariant(u"  abc"); }, QEMemoValue,
     [](const VARIANT& v) { isText(v, u"  abc"); }},
    {"white space only becomes empty", [] { return CComVariant(u"   "); }, QEStringValue,
     [](const VARIANT& v) { isText(v, u""); }},
    {"a driver date-time in a decimal reaches a date column", decimalCarrier, QEDatetimeValue,
     [](const VARIANT& v) {
         // Type and fields must come out untouched, since a real change from decimal to date would
         // read the carrier as a number.
         ASSERT_EQ(VT_DECIMAL, v.vt);
         EXPECT_EQ(2451545u, v.decVal.Hi32);
         EXPECT_EQ(43200u, v.decVal.Mid32);
     }},
    {"bytes become hexadecimal text for a text column",
     [] {
         return bytes({0x0A, 0xFF});
     },
     QEStringValue, [](const VARIANT& v) { isText(v, u"0aff"); }},
    {"bytes are cleared for a number column",
     [] {
         // Unlike refused text, which stays as it was, bytes for a number column are dropped to
         // VT_EMPTY, and the call still returns S_OK.
         return bytes({1, 2});
     },
     QEInt32sValue, [](const VARIANT& v) { EXPECT_EQ(VT_EMPTY, v.vt); }},
    {"bytes stay bytes for a blob column",
     [] {
         return bytes({1, 2});
     },
     QEBlobValue, [](const VARIANT& v) { EXPECT_EQ(VT_ARRAY | VT_UI1, v.vt); }},
    {"an unknown type keeps the value", [] { return CComVariant(int32_t(5)); }, QEUnknownValue,
     [](const VARIANT& v) {
         ASSERT_EQ(VT_I4, v.vt);
         EXPECT_EQ(5, v.lVal);
     }},
};

class ConvertColumnValueCases : public ::testing::TestWithParam<ConversionCase> {
protected:
    // GoogleTest builds a new fixture for each case, so the module exists before the body runs and
    // outlives the session, which is a local of the body.
    zxtest::EngineModule module_;
};

TEST_P(ConvertColumnValueCases, Convert) {
    const ConversionCase& c = GetParam();
    ASSERT_TRUE(module_.attached());
    CComPtr<IQESession2> session;
    ASSERT_EQ(S_OK, CQESession::CreateInstance(&session));
    ASSERT_TRUE(CQESession::getTrimTrailingSpace()) << "on unless the registry says No";
    CComVariant value = c.input();
    // S_OK is expected of every row, the refused change and the unknown type included, so the
    // outcome shows only in the variant.
    EXPECT_EQ(S_OK, ConvertColumnValue(&value, c.type));
    c.check(value);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConvertColumnValueCases, ::testing::ValuesIn(kCases));

// The white space that trimming removes, and the spaces it keeps, whatever the locale says.
const char16_t kTrimmed[] = {0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x1680,
                             0x2000, 0x2003, 0x2006, 0x2008, 0x200A, 0x2028, 0x2029,
                             0x205F, 0x3000};
// Several sit right beside trimmed ones: 0x2007 lies between 0x2006 and 0x2008, 0x200B follows
// 0x200A, and 0x001F precedes 0x0020. A simple range test would therefore fail.
const char16_t kKept[] = {0x00A0, 0x2007, 0x202F, 0x0085, 0x200B, 0xFEFF, 0x001F, 0x180E};

TEST(ConvertColumnValue, TrimmingRemovesAFixedSetOfWhiteSpace) {
    zxtest::EngineModule module;
    ASSERT_TRUE(module.attached());
    CComPtr<IQESession2> session;
    ASSERT_EQ(S_OK, CQESession::CreateInstance(&session));
    ASSERT_TRUE(CQESession::getTrimTrailingSpace());
    // A locale that calls more characters white space changes nothing.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied because the next setlocale call may overwrite the string that the pointer refers to.
    const std::string saved = previous ? previous : "C";
    std::setlocale(LC_ALL, "C.UTF-8");
    for (char16_t c : kTrimmed) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << int(c));
        CComVariant value((std::u16string(u"ab") + c + c).c_str());
        EXPECT_EQ(S_OK, ConvertColumnValue(&value, QEStringValue));
        EXPECT_EQ(u"ab", std::u16string(value.bstrVal, SysStringLen(value.bstrVal)));
    }
    for (char16_t c : kKept) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << int(c));
        const std::u16string text = std::u16string(u"ab") + c;
        CComVariant value(text.c_str());
        EXPECT_EQ(S_OK, ConvertColumnValue(&value, QEStringValue));
        EXPECT_EQ(text, std::u16string(value.bstrVal, SysStringLen(value.bstrVal)));
    }
    // Read from the end, the tab and the space go, then U+00A0 stops the trim. U+3000 would go at
    // the end of a text but stays here because it stands before the kept one.
    CComVariant mixed(u"a b\u3000\u00A0 \t");
    EXPECT_EQ(S_OK, ConvertColumnValue(&mixed, QEStringValue));
    EXPECT_EQ(u"a b\u3000\u00A0", std::u16string(mixed.bstrVal)) << "up to the first kept one";
    // The locale belongs to the whole process, so later tests need it back. After the change only
    // EXPECT checks run, so a failed one does not skip this line.
    std::setlocale(LC_ALL, saved.c_str());
}

// With the option off, text keeps its trailing white space.
ZX_TEST_CHILD(withoutTrimming) {
    zxtest::ChildChecks checks;
    zxtest::EngineModule module;
    CComPtr<IQESession2> session;
    ZX_CHILD_CHECK(checks, CQESession::CreateInstance(&session) == S_OK);
    ZX_CHILD_CHECK(checks, !CQESession::getTrimTrailingSpace());
    // Each of these would lose its end with the option on, so a child that still trimmed would
    // fail on all four.
    for (const char16_t* text : {u"abc  ", u"   ", u"abc\u3000\t", u"abc\u2028"}) {
        CComVariant value(text);
        ZX_CHILD_CHECK(checks, ConvertColumnValue(&value, QEStringValue) == S_OK);
        ZX_CHILD_CHECK(checks, value.vt == VT_BSTR && std::u16string(value.bstrVal) == text);
    }
    return checks.failures();
}

// The option holds for the whole process and the other tests need it on, so it is tried in a
// child. The registry text must be written before the child starts, or the child would run with
// trimming on.
TEST(ConvertColumnValue, TheOptionOffKeepsTrailingWhiteSpace) {
    zxtest::setRegistryText(HKEY_CURRENT_USER, kDatabaseOptionsKey, u"TrimTrailingSpace", u"no");
    zxtest::ChildProcess child("withoutTrimming");
    EXPECT_EQ(0, child.wait());
}

TEST(ConvertColumnValue, NoValueIsNoFailure) {
    EXPECT_EQ(S_OK, ConvertColumnValue(nullptr, QEStringValue));
}

} // namespace
