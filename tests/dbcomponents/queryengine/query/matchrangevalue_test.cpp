// The local range test over every operator and kind of node value, its pattern and prefix
// rules, the values and operators it refuses, and the pairing of the operators.
#include "matchrangevalue.h"
#include "qerangevalue.h"
#include "sessiontesting.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "win/safearray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a VT_ARRAY | VT_VARIANT value, the form in which these tests pass a list of alternatives.
// The vector starts at index 0, so the loop index is the element index. SafeArrayPutElement copies
// each variant into the array, so the source elements may go away afterwards, and a list can
// itself be an element of another list.
CComVariant arrayOf(const std::vector<CComVariant>& elements) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, ULONG(elements.size()));
    for (LONG i = 0; i < LONG(elements.size()); ++i)
        SafeArrayPutElement(array, &i, const_cast<CComVariant*>(&elements[size_t(i)]));
    CComVariant value;
    // The array is handed over by setting the members, not by a copy: from here on the variant
    // owns it and destroys it when it is cleared.
    value.vt = VT_ARRAY | VT_VARIANT;
    value.parray = array;
    return value;
}

// VT_NULL is a different variant type from the VT_EMPTY of a default-constructed CComVariant. The
// tests use both, because a field value of either type counts as null, and a bound of either type
// leaves that side of a range open.
CComVariant nullValue() {
    CComVariant value;
    value.vt = VT_NULL;
    return value;
}

// 'T' holds, 'F' does not, 'I' E_INVALIDARG, 'U' E_UNEXPECTED.
char outcome(const VARIANT& f, const VARIANT& v, QEValueTypeEnum type, int op, bool caseSensitive) {
    // Starts as true, so an 'F' can only come from a call that wrote false itself.
    bool result = true;
    const HRESULT hr =
        MatchRangeValue(f, v, type, QERangeOperatorEnum(op), caseSensitive, result);
    if (hr == E_INVALIDARG)
        return 'I';
    if (hr == E_UNEXPECTED)
        return 'U';
    // An HRESULT other than the two refusals and S_OK fails the test here. A letter is still
    // returned, so the remaining operators of the row are run as well.
    EXPECT_EQ(S_OK, hr);
    return result ? 'T' : 'F';
}

class MatchRangeValueTest : public zxtest::SessionTest {
protected:
    // Wraps a range value in a VT_DISPATCH variant, the form in which MatchRangeValue receives a
    // range. The bounds go in as variants, so an empty or null one can stand for a side without a
    // limit.
    CComVariant range(const CComVariant& start, const CComVariant& end, bool startInclusive,
                      bool endInclusive) {
        CQERangeValue* made = nullptr;
        EXPECT_EQ(S_OK, CQERangeValue::CreateInstance(&made, owner(), &start, &end,
                                                      startInclusive, endInclusive, false));
        CComVariant value;
        value.vt = VT_DISPATCH;
        value.pdispVal = static_cast<IQERangeValue*>(made);
        return value;
    }
    // The outcomes of operators 1 to 12, in order.
    static std::string outcomes(const VARIANT& f, const VARIANT& v, QEValueTypeEnum type,
                                bool caseSensitive = false) {
        // The letter for operator n stands at index n - 1, and each odd operator is followed by
        // its negation. For 5 against 7 the string starts "FT" "TF" "FT": not equal, less, not
        // greater.
        std::string all;
        for (int op = 1; op <= 12; ++op)
            all += outcome(f, v, type, op, caseSensitive);
        return all;
    }
};

// For a field with a value, the two operators of a pair give opposite answers or are both refused.
// A null field breaks that symmetry: operators 1 to 10 are all false, negated ones included, and
// of the whole row only 11 holds.
TEST_F(MatchRangeValueTest, EveryOperatorAgainstEachKindOfValue) {
    const CComVariant five(int32_t(5));
    const CComVariant none = nullValue();
    struct Case {
        const char* what;
        CComVariant f;
        CComVariant v;
        QEValueTypeEnum type;
        const char* expected; // operators 1 to 12
    };
    // Lists and ranges answer only operators 1 and 2 when the field has a value; 3 to 12 are
    // refused, even the null tests 11 and 12. A list is equal when one element is: 5 against {3,
    // 5} gives "TF". Operators 7 to 10 need text, so they are refused for the numeric scalars.
    // With a null field the value is not examined, so each kind of value gives the same row.
    const Case cases[] = {
        {"equal scalars", five, CComVariant(int32_t(5)), QEInt32sValue, "TFFTFTIIIIFT"},
        {"a greater scalar", five, CComVariant(int32_t(7)), QEInt32sValue, "FTTFFTIIIIFT"},
        {"a smaller scalar", five, CComVariant(2.5), QENumberValue, "FTFTTFIIIIFT"},
        {"a list holding it", five, arrayOf({CComVariant(int32_t(3)), CComVariant(int32_t(5))}),
         QEInt32sValue, "TFIIIIIIIIII"},
        {"a list without it", five, arrayOf({CComVariant(int32_t(3))}), QEInt32sValue,
         "FTIIIIIIIIII"},
        {"a closed range holding it", five,
         range(CComVariant(int32_t(3)), CComVariant(int32_t(7)), true, true), QEInt32sValue,
         "TFIIIIIIIIII"},
        {"a range excluding its start", five,
         range(CComVariant(int32_t(5)), CComVariant(int32_t(7)), false, true), QEInt32sValue,
         "FTIIIIIIIIII"},
        {"a range open below", five, range(CComVariant(), CComVariant(int32_t(4)), true, true),
         QEInt32sValue, "FTIIIIIIIIII"},
        {"a range open above", five, range(CComVariant(int32_t(5)), CComVariant(), true, false),
         QEInt32sValue, "TFIIIIIIIIII"},
        {"a range without bounds", five, range(CComVariant(), nullValue(), false, false),
         QEInt32sValue, "TFIIIIIIIIII"},
        {"texts ignoring case", CComVariant(u"Bob"), CComVariant(u"bob"), QEStringValue,
         "TFFTFTTFTFFT"},
        {"a null field against a scalar", none, five, QEInt32sValue, "FFFFFFFFFFTF"},
        {"an empty field against a list", CComVariant(), arrayOf({five}), QEInt32sValue,
         "FFFFFFFFFFTF"},
        {"a null field against a range", none, range(five, five, true, true), QEInt32sValue,
         "FFFFFFFFFFTF"},
        {"a null field against a pattern", none, CComVariant(u"*"), QEStringValue,
         "FFFFFFFFFFTF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.expected, outcomes(c.f, c.v, c.type));
    }
}

// Operators 7 and 8 match a pattern and its negation, 9 and 10 a prefix and its negation. A
// pattern has to cover the whole text, so "ab" fails on "abc", while the prefix "ab" holds for it.
// A star is a wildcard only in a pattern; in a prefix it is an ordinary character.
TEST_F(MatchRangeValueTest, PatternsAndPrefixes) {
    // A BSTR variant without a string is not treated as an empty text. As the field it counts as
    // null, so even the pattern "*" gives 'F'; as a pattern or prefix it is refused, also with the
    // negated operator 10.
    CComVariant nullText;
    nullText.vt = VT_BSTR;
    nullText.bstrVal = nullptr;
    struct Case {
        const char* what;
        CComVariant f;
        CComVariant v;
        int op;
        bool caseSensitive;
        char expected;
    };
    // In the C++ literals a doubled backslash is one character: the pattern ab\* matches the text
    // "ab*" and not "abc". A list matches when one of its elements does, so "bob" fails "a*" and
    // is accepted by "b*".
    const Case cases[] = {
        {"a star runs", CComVariant(u"abc"), CComVariant(u"a*"), 7, false, 'T'},
        {"a question mark ignoring case", CComVariant(u"abc"), CComVariant(u"A?C"), 7, false, 'T'},
        {"a question mark with case", CComVariant(u"abc"), CComVariant(u"A?C"), 7, true, 'F'},
        {"an escaped star is a star", CComVariant(u"abc"), CComVariant(u"ab\\*"), 7, false, 'F'},
        {"an escaped star matches a star", CComVariant(u"ab*"), CComVariant(u"ab\\*"), 7, false,
         'T'},
        {"a trailing escape is ignored", CComVariant(u"ab"), CComVariant(u"ab\\"), 7, false, 'T'},
        {"the whole text is matched", CComVariant(u"abc"), CComVariant(u"ab"), 7, false, 'F'},
        {"an empty pattern matches an empty text", CComVariant(u""), CComVariant(u""), 7, false,
         'T'},
        {"an empty pattern only", CComVariant(u"a"), CComVariant(u""), 7, false, 'F'},
        {"SQL wildcards are characters", CComVariant(u"a%"), CComVariant(u"a_"), 7, false, 'F'},
        {"not like", CComVariant(u"abc"), CComVariant(u"x*"), 8, false, 'T'},
        {"any pattern of a list", CComVariant(u"bob"),
         arrayOf({CComVariant(u"a*"), CComVariant(u"b*")}), 7, false, 'T'},
        {"an empty prefix", CComVariant(u"abc"), CComVariant(u""), 9, false, 'T'},
        {"a longer prefix", CComVariant(u"abc"), CComVariant(u"abcd"), 9, false, 'F'},
        {"a prefix ignoring case", CComVariant(u"Abc"), CComVariant(u"aB"), 9, false, 'T'},
        {"a prefix with case", CComVariant(u"Abc"), CComVariant(u"aB"), 9, true, 'F'},
        {"a prefix is not a pattern", CComVariant(u"abc"), CComVariant(u"a*"), 9, false, 'F'},
        {"any prefix of a list", CComVariant(u"abc"),
         arrayOf({CComVariant(u"x"), CComVariant(u"ab")}), 9, false, 'T'},
        {"not starting with", CComVariant(u"abc"), CComVariant(u"b"), 10, false, 'T'},
        {"a null text field string", nullText, CComVariant(u"*"), 7, false, 'F'},
        {"a field that is no text", CComVariant(int32_t(1)), CComVariant(u"1"), 7, false, 'I'},
        {"a pattern that is no text", CComVariant(u"1"), CComVariant(int32_t(1)), 9, false, 'I'},
        {"a null pattern", CComVariant(u"a"), nullText, 7, false, 'I'},
        {"a null prefix", CComVariant(u"a"), nullText, 10, false, 'I'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row passes the type QEStringValue, so the refusals of the number 1 come from the
        // variant's own type, for the field as well as for the pattern.
        EXPECT_EQ(c.expected, outcome(c.f, c.v, QEStringValue, c.op, c.caseSensitive));
    }
}

// The first range is 10 up to but not including 20, the second everything up to and including 20.
// Testing 20 against both gives "FT" and "TF", so the end flag alone decides. The false start flag
// of the second range has no effect, as it has no start.
TEST_F(MatchRangeValueTest, RangesByTheirInclusiveFlags) {
    const CComVariant tenToTwenty =
        range(CComVariant(int32_t(10)), CComVariant(int32_t(20)), true, false);
    const CComVariant upToTwenty = range(CComVariant(), CComVariant(int32_t(20)), false, true);
    struct Case {
        const CComVariant* v;
        int32_t f;
        const char* equalAndNot;
    };
    const Case cases[] = {
        {&tenToTwenty, 10, "TF"}, {&tenToTwenty, 20, "FT"}, {&tenToTwenty, 15, "TF"},
        {&tenToTwenty, 9, "FT"},  {&upToTwenty, -5, "TF"},  {&upToTwenty, 20, "TF"},
        {&upToTwenty, 21, "FT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f);
        const CComVariant f(c.f);
        // Operators 1 and 2 side by side: a range answers them with opposite letters for a field
        // that has a value.
        const std::string got{outcome(f, *c.v, QEInt32sValue, 1, false),
                              outcome(f, *c.v, QEInt32sValue, 2, false)};
        EXPECT_EQ(c.equalAndNot, got);
    }
    // With the bounds read beforehand, every operator gives what it gives with the range value,
    // also for a null field value.
    for (const CComVariant* v : {&tenToTwenty, &upToTwenty}) {
        CComQIPtr<IQERangeValue> object{v->pdispVal};
        ASSERT_TRUE(object);
        // The bounds are read once per range and serve all field values and operators below, so
        // MatchRangeBounds must leave them usable for the next call.
        const QERangeBounds bounds = ReadRangeBounds(*object);
        for (const CComVariant& f : {CComVariant(int32_t(10)), CComVariant(int32_t(20)),
                                     CComVariant(int32_t(9)), nullValue()}) {
            std::string withBounds;
            // Runs from 0 to 13, one step past the valid operators on either side, so the refusals
            // are compared along with the answers.
            for (int op = 0; op <= 13; ++op) {
                bool result = true;
                const HRESULT hr = MatchRangeBounds(f, bounds, QEInt32sValue,
                                                    QERangeOperatorEnum(op), false, result);
                withBounds += hr == E_INVALIDARG ? 'I' : hr == E_UNEXPECTED ? 'U' : result ? 'T' : 'F';
            }
            std::string withValue;
            for (int op = 0; op <= 13; ++op)
                withValue += outcome(f, *v, QEInt32sValue, op, false);
            EXPECT_EQ(withValue, withBounds) << f.vt;
        }
    }
    // Nested alternatives: a list holding a range and another list.
    const CComVariant nested = arrayOf({tenToTwenty, arrayOf({CComVariant(int32_t(42))})});
    // The search goes into nested values: 12 is found in the range from 10 to 20, 42 only in the
    // inner list, and 30 in neither.
    EXPECT_EQ('T', outcome(CComVariant(int32_t(12)), nested, QEInt32sValue, 1, false));
    EXPECT_EQ('T', outcome(CComVariant(int32_t(42)), nested, QEInt32sValue, 1, false));
    EXPECT_EQ('F', outcome(CComVariant(int32_t(30)), nested, QEInt32sValue, 1, false));
}

// The order of the checks shows in the letters. An array with operator 14 gives 'U' and not the
// 'I' it gives for operator 3, so the operator's range is checked before the value's kind.
TEST_F(MatchRangeValueTest, ValuesAndOperatorsItRefuses) {
    const CComVariant f(int32_t(1));
    CComVariant notARange(static_cast<IUnknown*>(session_.p));
    CComVariant noObject;
    // A VT_DISPATCH variant with a null pointer matches nothing: equal is false, not equal is
    // true, and an ordering operator is refused as it is for a list. A real object that is no
    // range value is refused even for equal.
    noObject.vt = VT_DISPATCH;
    noObject.pdispVal = nullptr;
    struct Case {
        const char* what;
        CComVariant v;
        int op;
        char expected;
    };
    const Case cases[] = {
        {"an object that is no range value", notARange, 1, 'I'},
        {"an object without an interface", noObject, 1, 'F'},
        {"an object without an interface, negated", noObject, 2, 'T'},
        {"an object with LessThan", noObject, 3, 'I'},
        {"an operator below the first", f, 0, 'U'},
        {"an operator above the last", f, 13, 'U'},
        {"a negative operator", f, -2, 'U'},
        {"an array with an operator above the last", arrayOf({f}), 14, 'U'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.expected, outcome(f, c.v, QEInt32sValue, c.op, false));
    }
    // A null field is never compared, whatever the operator.
    EXPECT_EQ('F', outcome(nullValue(), f, QEInt32sValue, 13, false));
}

// The pairs are (1, 2), (3, 4) up to (11, 12), the even one being the negation. Negating 7 gives 8
// and negating 8 gives 7, so doing it twice returns the start.
TEST_F(MatchRangeValueTest, OperatorsPairUp) {
    for (int op = 1; op <= 12; ++op) {
        SCOPED_TRACE(op);
        const auto value = QERangeOperatorEnum(op);
        EXPECT_EQ(op % 2 == 0, IsNegatedRangeOperator(value));
        EXPECT_EQ(op % 2 == 0 ? op - 1 : op + 1, NegateRangeOperator(value));
        EXPECT_EQ(op, NegateRangeOperator(NegateRangeOperator(value)));
    }
    // Values outside 1 to 12 count as not negated and all turn into QESelectIfNotEqual. The
    // original value cannot be recovered from that, so the round trip above holds for valid
    // operators only.
    for (int op : {0, 13, 14, -1}) {
        SCOPED_TRACE(op);
        EXPECT_FALSE(IsNegatedRangeOperator(QERangeOperatorEnum(op)));
        EXPECT_EQ(QESelectIfNotEqual, NegateRangeOperator(QERangeOperatorEnum(op)));
    }
}

} // namespace
