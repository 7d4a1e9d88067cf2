// Coercion of VARIANTs to the engine's value types.
#include "qecoerce.h"
#include "qerangevaluecoercion.h"

#include "valuetesting.h"

#include "win/vardate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace valtest;

// Runs the two coercion functions over scalars, texts, references, nested VARIANTs, SAFEARRAYs and
// range bounds, and compares most results as text. The tables go through coerced, which builds a
// VARIANT, converts it in place and describes what it then holds, so type and value are checked
// together. Tests about ownership work on raw VARIANTs instead, because they compare array
// pointers and referenced values before and after a call. A range is replaced by a fake that
// records what is written back to it.
QEValueTypeEnum typeOf(int number) {
    return static_cast<QEValueTypeEnum>(number);
}

// The conversion is in place, so the returned text shows the result after a success and what is
// left of the input after a failure. A wrong HRESULT is only recorded here; the caller still gets
// the text to compare.
std::string coerced(int type, const Val& value, HRESULT expected = S_OK) {
    ScopedVariant v(value);
    EXPECT_EQ(CoerceVariantToQEType(typeOf(type), v.v), expected)
        << describe(value) << " to " << type;
    return describe(v.v);
}

// Expected dates for free-form texts come from the platform's own parser, so the tables need not
// fix how it reads a text such as "2024/2/29".
DATE platformDate(const char16_t* text) {
    DATE date = 0;
    EXPECT_EQ(VarDateFromStr(text, 0, 0, &date), S_OK);
    return date;
}

TEST(CoerceVariantToQEType, AnIntegerToEveryType) {
    // The type is kept as an int so that a bare number such as 12 can stand beside the
    // enumerators. Cy takes the scaled integer of a CURRENCY, in ten-thousandths: 42 is 420000.
    // Date(42) is day 42 after 30 December 1899.
    const struct {
        int type;
        Val expected;
        HRESULT hr;
    } cases[] = {
        {QEInt8sValue, I1(42), S_OK},
        {QEInt8uValue, UI1(42), S_OK},
        {QEInt16sValue, I2(42), S_OK},
        {QEInt16uValue, UI2(42), S_OK},
        {QEInt32sValue, I4(42), S_OK},
        {QEInt32uValue, UI4(42), S_OK},
        {QENumberValue, R8(42), S_OK},
        {QECurrencyValue, Cy(420000), S_OK},
        {QEBooleanValue, Bool(true), S_OK},
        {QEDateValue, Date(42), S_OK},
        {QETimeValue, Date(42), S_OK},
        {QEStringValue, Str(u"42"), S_OK},
        {QEMemoValue, Str(u"42"), S_OK},
        {QEBlobValue, Empty(), S_OK},
        {QEDatetimeValue, Date(42), S_OK},
        {QEDecimalValue, Dec(42), S_OK},
        {QEInt64sValue, Dec(42), S_OK},
        {QEInt64uValue, Dec(42), S_OK},
        // No conversion to a pointer or an object: the platform's failure, value unchanged.
        {QEPointerValue, I4(42), DISP_E_BADVARTYPE},
        {QEInterfacePtrValue, I4(42), DISP_E_TYPEMISMATCH},
        // Types without a VARTYPE keep the value rather than dropping it.
        {QESameAsInputValue, I4(42), S_OK},
        {QEUnknownValue, I4(42), S_OK},
        {12, I4(42), S_OK},
    };
    // The input is I4(42) throughout, so a row that expects I4(42) says that the value must be
    // left alone, with or without a failure code.
    for (const auto& c : cases)
        EXPECT_EQ(coerced(c.type, I4(42), c.hr), describe(c.expected)) << c.type;
}

TEST(CoerceVariantToQEType, TextToEveryType) {
    // Rows with a failure code expect the original text back. "1.23456" rounds to four places,
    // 1.2346, hence 12346. The time 13:05:09.25 is 13*3600 + 5*60 + 9.25 = 47109.25 seconds,
    // divided by 86400 for the fraction of the day; 45351 is 29 February 2024.
    const struct {
        int type;
        Val value;
        Val expected;
        HRESULT hr;
    } cases[] = {
        {QEInt8sValue, Str(u"-5"), I1(-5), S_OK},
        {QEInt8sValue, Str(u"200"), Str(u"200"), DISP_E_OVERFLOW},
        {QEInt32sValue, Str(u"abc"), Str(u"abc"), DISP_E_TYPEMISMATCH},
        {QEInt32uValue, Str(u"4000000000"), UI4(4000000000u), S_OK},
        {QENumberValue, Str(u"1.5e3"), R8(1500), S_OK},
        {QECurrencyValue, Str(u"1.23456"), Cy(12346), S_OK},
        {QEBooleanValue, Str(u"true"), Bool(true), S_OK},
        {QEDecimalValue, Str(u"1.50"), Dec(150, 2), S_OK},
        {QEStringValue, Str(u"same"), Str(u"same"), S_OK},
        {QEBlobValue, Str(u"bytes?"), Empty(), S_OK},
        // The fixed form reads with its hundredths, for every date type.
        {QEDateValue, Str(u"2024/02/29 13:05:09.25"), Date(45351 + 47109.25 / 86400), S_OK},
        {QETimeValue, Str(u"2024/02/29 13:05:09.25"), Date(45351 + 47109.25 / 86400), S_OK},
        {QEDatetimeValue, Str(u"2023/02/29 00:00:00.00"), Date(-656600.0), S_OK},
        // Other texts go to the platform's date reading, which rounds to the second.
        {QEDateValue, Str(u"2024/2/29 13:05:09.25"), Date(platformDate(u"2024/2/29 13:05:09")),
         S_OK},
        {QEDateValue, Str(u"2024-02-29 13:05:09.25"), Date(platformDate(u"2024-02-29 13:05:09")),
         S_OK},
        {QEDateValue, Str(u"0000/01/01 00:00:00.00"), Str(u"0000/01/01 00:00:00.00"),
         DISP_E_TYPEMISMATCH},
    };
    for (const auto& c : cases)
        EXPECT_EQ(coerced(c.type, c.value, c.hr), describe(c.expected)) << describe(c.value);
}

TEST(CoerceVariantToQEType, SpecialScalars) {
    // A float widens with its own 7 digits: exactly 1.1, not 1.100000023841858.
    EXPECT_EQ(coerced(QENumberValue, R4(1.1f)), describe(R8(1.1)));
    // Text goes by the same 7 digits, so the digits a float has beyond them do not show here
    // either.
    EXPECT_EQ(coerced(QEStringValue, R4(1.1f)), describe(Str(u"1.1")));
    // A half rounds to the even neighbour: 2.5 gives 2, not 3.
    EXPECT_EQ(coerced(QEInt32sValue, R4(2.5f)), describe(I4(2)));
    // A decimal asked to become a date stays a decimal (a driver date-time).
    EXPECT_EQ(coerced(QEDateValue, Dec(7, 0, false, 2415018)), describe(Dec(7, 0, false, 2415018)));
    EXPECT_EQ(coerced(QETimeValue, Dec(1)), describe(Dec(1)));
    // Empty and null stay, whatever the type.
    for (int type : {QEInt32sValue, QEStringValue, QEBlobValue, QEDateValue}) {
        EXPECT_EQ(coerced(type, Empty()), describe(Empty()));
        // Null has to stay null even for a blob, where a number or a text becomes empty.
        EXPECT_EQ(coerced(type, Null()), describe(Null()));
    }
    // Objects stay as they are.
    CountedObject object;
    // The VARIANT is filled by hand with a pointer to a local object, so v is not cleared at the
    // end: VariantClear would call Release on something that lives on the stack.
    Val unknown;
    unknown.vt = VT_UNKNOWN;
    unknown.bits.punkVal = &object;
    VARIANT v = unknown.make();
    EXPECT_EQ(CoerceVariantToQEType(QEInt32sValue, v), S_OK);
    EXPECT_EQ(v.vt, VT_UNKNOWN);
    // A count still at 1 shows that the call neither released the object nor kept a reference to
    // it.
    EXPECT_EQ(object.refs(), 1u);
}

TEST(CoerceVariantToQEType, ThroughReferencesAndNestedVariants) {
    // Both ways of pointing at another VARIANT must give the same results as a value held
    // directly.
    for (bool nestedForm : {false, true}) {
        // The three targets cover rules that a plain platform conversion would miss or that need
        // the inner value: the 7 digits of a float, the hundredths of the fixed date form, and
        // ordinary number text.
        ScopedVariant single(R4(1.1f));
        ScopedVariant text(Str(u"2024/02/29 13:05:09.25"));
        ScopedVariant number(Str(u"17"));
        for (VARIANT* target : {&single.v, &text.v, &number.v}) {
            // The description is taken before the call because the target may not change, not even
            // in its type.
            const std::string before = describe(*target);
            VARIANT outer = nestedForm ? nested(target) : byReference(*target);
            const QEValueTypeEnum type = target == &single.v ? QENumberValue
                                         : target == &text.v ? QEDateValue
                                                             : QEInt32sValue;
            ASSERT_EQ(CoerceVariantToQEType(type, outer), S_OK);
            // The outer VARIANT holds the result; what it referred to is untouched.
            const std::string expected = target == &single.v ? describe(R8(1.1))
                                         : target == &text.v
                                             ? describe(Date(45351 + 47109.25 / 86400))
                                             : describe(I4(17));
            EXPECT_EQ(describe(outer), expected);
            EXPECT_EQ(describe(*target), before);
            // After the conversion outer owns its result, possibly in place of a reference, and is
            // cleared before the next target is tried.
            VariantClear(&outer);
        }
    }
    // A nested VARIANT that points nowhere has nothing to convert: the call succeeds and leaves
    // the type as it was.
    VARIANT nullNested = nested(nullptr);
    EXPECT_EQ(CoerceVariantToQEType(QEInt32sValue, nullNested), S_OK);
    EXPECT_EQ(nullNested.vt, VT_VARIANT);
}

TEST(CoerceVariantToQEType, ByteArrays) {
    // The bytes 61 00 62 00 are the UTF-16 little-endian form of "ab", which the text conversions
    // below expect.
    VARIANT bytes = arrayVariant(VT_UI1, {UI1(0x61), UI1(0x00), UI1(0x62), UI1(0x00)});
    // Kept to compare addresses: equal contents would not tell the original array from a copy.
    SAFEARRAY* const array = bytes.parray;
    // A byte array is one value: to a blob it stays, however it is held.
    EXPECT_EQ(CoerceVariantToQEType(QEBlobValue, bytes), S_OK);
    EXPECT_EQ(bytes.parray, array);
    VARIANT reference = byReference(bytes);
    VARIANT throughNested = nested(&bytes);
    for (VARIANT* v : {&reference, &throughNested}) {
        const VARIANT before = *v;
        EXPECT_EQ(CoerceVariantToQEType(QEBlobValue, *v), S_OK);
        // A bytewise comparison also covers the type and the pointer, so replacing the reference
        // with an equal copy would fail here.
        EXPECT_EQ(std::memcmp(&before, v, sizeof before), 0);
    }
    // To text it converts byte for byte, as the platform converts it.
    EXPECT_EQ(CoerceVariantToQEType(QEStringValue, reference), S_OK);
    EXPECT_EQ(describe(reference), describe(Str(u"ab")));
    // reference now owns a string of its own, so clearing it must leave the array with bytes, as
    // the next check shows.
    VariantClear(&reference);
    EXPECT_EQ(bytes.parray, array);
    // The refused conversion must leave the array in place, since the next call converts the same
    // VARIANT to text.
    EXPECT_EQ(CoerceVariantToQEType(QEInt32sValue, bytes), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(CoerceVariantToQEType(QEStringValue, bytes), S_OK);
    EXPECT_EQ(describe(bytes), describe(Str(u"ab")));
    VariantClear(&bytes);
}

TEST(CoerceVariantToQEType, Arrays) {
    // Element type already the target: unchanged.
    VARIANT texts = arrayVariant(VT_BSTR, {Str(u"1"), Str(u"2")});
    // The address shows whether the array was left alone or rebuilt with equal elements.
    SAFEARRAY* const original = texts.parray;
    EXPECT_EQ(CoerceVariantToQEType(QEStringValue, texts), S_OK);
    EXPECT_EQ(texts.vt, VT_ARRAY | VT_BSTR);
    EXPECT_EQ(texts.parray, original);
    // Otherwise an array of VARIANT with each element converted.
    EXPECT_EQ(CoerceVariantToQEType(QEInt32sValue, texts), S_OK);
    // The new array is declared as VT_VARIANT, not VT_I4; the target type is found in each
    // element.
    EXPECT_EQ(texts.vt, VT_ARRAY | VT_VARIANT);
    EXPECT_EQ(describeElements(texts.parray), (std::vector<std::string>{"VT=3 1", "VT=3 2"}));
    VariantClear(&texts);

    // An array of VARIANT is converted element by element in place; the first failure ends it.
    VARIANT mixed = arrayVariant(VT_VARIANT, {Str(u"1"), Str(u"x"), Str(u"3"), Null()});
    EXPECT_EQ(CoerceVariantToQEType(QEInt16sValue, mixed), DISP_E_TYPEMISMATCH);
    // A failure leaves the array partly converted: element 0 is already an I2, while "x" and the
    // elements after it are as they were. A caller cannot count on unchanged input here, as it can
    // in the failing scalar cases above.
    EXPECT_EQ(describeElements(mixed.parray),
              (std::vector<std::string>{"VT=2 1", "VT=8 \"x\"", "VT=8 \"3\"", "VT=1 "}));
    VariantClear(&mixed);

    // Arrays inside arrays are converted too.
    VARIANT inner = arrayVariant(VT_BSTR, {Str(u"7")});
    VARIANT outer = arrayVariant(VT_VARIANT, {Empty()});
    LONG index = 0;
    // SafeArrayPutElement stores a copy, so inner and outer own separate arrays and both are
    // cleared at the end.
    SafeArrayPutElement(outer.parray, &index, &inner);
    EXPECT_EQ(CoerceVariantToQEType(QENumberValue, outer), S_OK);
    VARIANT* elements = nullptr;
    // The elements are read in place. The access locks the array, and it has to be unlocked before
    // VariantClear, which cannot destroy a locked array.
    SafeArrayAccessData(outer.parray, reinterpret_cast<void**>(&elements));
    EXPECT_EQ(elements[0].vt, VT_ARRAY | VT_VARIANT);
    EXPECT_EQ(describeElements(elements[0].parray), std::vector<std::string>{"VT=5 7"});
    SafeArrayUnaccessData(outer.parray);
    VariantClear(&outer);
    VariantClear(&inner);

    // Empty arrays, arrays without a SAFEARRAY and 64-bit integers.
    VARIANT empty = arrayVariant(VT_I4, {});
    // With no element to convert the array keeps its type, although VT_I4 is not the target.
    EXPECT_EQ(CoerceVariantToQEType(QEStringValue, empty), S_OK);
    EXPECT_EQ(empty.vt, VT_ARRAY | VT_I4);
    VariantClear(&empty);
    // The zeroed VARIANT has a null parray, so there is nothing to convert and nothing to clear.
    VARIANT none{};
    none.vt = VT_ARRAY | VT_BSTR;
    EXPECT_EQ(CoerceVariantToQEType(QEInt32sValue, none), S_OK);
    VARIANT wide = arrayVariant(VT_I8, {I8(1)});
    // An array of VT_I8 is refused as a whole and keeps its type.
    EXPECT_EQ(CoerceVariantToQEType(QEStringValue, wide), E_UNEXPECTED);
    EXPECT_EQ(wide.vt, VT_ARRAY | VT_I8);
    VariantClear(&wide);
    // Both dimensions have one element from index 0. The same element type converts in one
    // dimension above, so it is the second dimension that is refused.
    SAFEARRAYBOUND twoDims[2] = {{1, 0}, {1, 0}};
    VARIANT matrix{};
    matrix.vt = VT_ARRAY | VT_BSTR;
    matrix.parray = SafeArrayCreate(VT_BSTR, 2, twoDims);
    EXPECT_EQ(CoerceVariantToQEType(QEInt32sValue, matrix), E_UNEXPECTED);
    VariantClear(&matrix);
}

TEST(CoerceVariantToQEType, ArraysOfOthersAreConvertedAsCopies) {
    for (bool nestedForm : {false, true}) {
        // Both element types are needed: an array of VT_BSTR is replaced by a new one anyway, but
        // an array of VARIANT is converted in place when it is held directly, and must be copied
        // first when someone else owns it.
        for (VARTYPE vt : {VARTYPE(VT_BSTR), VARTYPE(VT_VARIANT)}) {
            VARIANT owner = arrayVariant(vt, {Str(u"1"), Str(u"2")});
            SAFEARRAY* const array = owner.parray;
            VARIANT outer = nestedForm ? nested(&owner) : byReference(owner);
            ASSERT_EQ(CoerceVariantToQEType(QEInt32sValue, outer), S_OK);
            EXPECT_EQ(outer.vt, VT_ARRAY | VT_VARIANT);
            EXPECT_NE(outer.parray, array);
            EXPECT_EQ(describeElements(outer.parray),
                      (std::vector<std::string>{"VT=3 1", "VT=3 2"}));
            // The owner's array is neither destroyed nor changed.
            EXPECT_EQ(owner.parray, array);
            std::vector<std::string> kept;
            for (LONG i = 0; i < 2; ++i) {
                VARIANT element{};
                // For VT_BSTR the call writes only the string pointer, so the type is set by hand;
                // for VT_VARIANT it fills the whole VARIANT. Either way element receives a copy
                // that has to be cleared.
                if (vt == VT_BSTR) {
                    element.vt = VT_BSTR;
                    SafeArrayGetElement(array, &i, &element.bstrVal);
                } else {
                    SafeArrayGetElement(array, &i, &element);
                }
                kept.push_back(describe(element));
                VariantClear(&element);
            }
            EXPECT_EQ(kept, (std::vector<std::string>{"VT=8 \"1\"", "VT=8 \"2\""}));
            VariantClear(&outer);
            VariantClear(&owner);
        }
    }
}

// A range value as far as coercion sees it: two bounds and a record of what was written back.
struct FakeRange {
    // A bound that is not set is VT_EMPTY, which stands for an open end.
    CComVariant start;
    CComVariant end;
    // Affects only the reading of the start bound; the end can still be read.
    HRESULT readFailure = S_OK;
    std::vector<std::string> puts;

    // VariantCopy clears its destination first, so v has to be initialized by the caller.
    HRESULT get_StartValue(VARIANT* v) {
        return FAILED(readFailure) ? readFailure : VariantCopy(v, &start);
    }
    HRESULT get_EndValue(VARIANT* v) { return VariantCopy(v, &end); }
    // The call is recorded before the value is stored, so puts keeps the order of the writes. The
    // caller still owns v; the range keeps a copy.
    HRESULT put_StartValue(VARIANT v) {
        puts.push_back("start " + describe(v));
        return start.Copy(&v);
    }
    HRESULT put_EndValue(VARIANT v) {
        puts.push_back("end " + describe(v));
        return end.Copy(&v);
    }
};

TEST(CoerceRangeValueToQEType, WritesBackOnlyBoundsWhoseTypeChanged) {
    FakeRange range;
    // The start is already a VT_I4 and must not be written back; only the text "7" changes its
    // type.
    range.start = int32_t(5);
    range.end = u"7";
    EXPECT_EQ(CoerceRangeValueToQEType(QEInt32sValue, range), S_OK);
    EXPECT_EQ(range.puts, std::vector<std::string>{"end VT=3 7"});

    FakeRange both;
    both.start = u"1";
    both.end = u"2";
    EXPECT_EQ(CoerceRangeValueToQEType(QENumberValue, both), S_OK);
    EXPECT_EQ(both.puts, (std::vector<std::string>{"start VT=5 1", "end VT=5 2"}));

    // The first failure is returned and nothing is written back.
    FakeRange failing;
    failing.start = u"1";
    failing.end = u"x";
    // The start "1" converts, yet it is not written: both bounds have to be converted before
    // either is put back, or the range would end up with mixed types.
    EXPECT_EQ(CoerceRangeValueToQEType(QEInt32sValue, failing), DISP_E_TYPEMISMATCH);
    EXPECT_TRUE(failing.puts.empty());
    FakeRange unreadable;
    unreadable.start = u"1";
    unreadable.readFailure = E_FAIL;
    EXPECT_EQ(CoerceRangeValueToQEType(QEInt32sValue, unreadable), E_FAIL);
    EXPECT_TRUE(unreadable.puts.empty());

    // Open bounds stay open.
    FakeRange open;
    // The start is left empty. Coercion keeps it empty, its type does not change, and so only the
    // end is written.
    open.end = 3.5;
    EXPECT_EQ(CoerceRangeValueToQEType(QEStringValue, open), S_OK);
    EXPECT_EQ(open.puts, std::vector<std::string>{"end VT=8 \"3.5\""});
}

} // namespace
