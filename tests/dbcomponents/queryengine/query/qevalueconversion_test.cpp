// The engine's values to driver values and back: empty values, scalars, byte arrays, arrays of
// alternatives, range values, parameters and fields, the driver's field and parameter records,
// and the text forms of property values.
#include "mockcatalog.h"
#include "qerangevalue.h"
#include "qesession.h"
#include "qevalueconversion.h"
#include "qevaluetext.h"
#include "raisedtesting.h"
#include "sessiontesting.h"
#include "variantbytes.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "win/globalmem.h"
#include "win/safearray.h"
#include "zxdb_shared/zxdb_dbapi.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"
#include "zxdb_shared/zxdb_dbvalue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using ::testing::_;
using ::testing::NiceMock;

// A driver value released at the end of the scope.
struct HeldDbValue {
    // The value has to be initialized before anything else because the destructor hands it to
    // FreeDbValue even if no conversion ever filled it.
    HeldDbValue() { InitDbValue(&value, QEUnknownValue); }
    ~HeldDbValue() { FreeDbValue(&value); }
    DbValue value;
};

// "type:text" of a driver value, a list's entries and a range's ends in brackets.
std::string show(const DbValue* value) {
    // Lists and ranges call this function again for their parts, so a null entry or range end is
    // shown as text and not followed.
    if (!value)
        return "null";
    const std::string type = std::to_string(value->valueType);
    switch (value->kind) {
    case DbValueKind_None:
        return type + ":none";
    case DbValueKind_Scalar: {
        // The text is allocated for the caller, so it is copied into the result first and then
        // released with free.
        DbChar* text = DbValueToString(value);
        const std::string shown = type + ":" + NQLib500::SWCharString(text).toUtf8();
        std::free(text);
        return shown;
    }
    case DbValueKind_List: {
        const auto* list = static_cast<const DbValueList*>(value->content);
        std::string shown = type + ":[";
        for (uint32_t i = 0; i < list->count; ++i)
            shown += (i ? "," : "") + show(list->values[i]);
        return shown + "]";
    }
    case DbValueKind_Range: {
        const auto* range = static_cast<const DbRangeValue*>(value->content);
        // Any nonzero word is shown as inclusive here, which is looser than the conversion back,
        // where only 1 counts. A range from 10, included, to 20, excluded, reads "4:[4:10..4:20)".
        return type + ":" + (range->startInclusive ? "[" : "(") + show(range->start) + ".." +
               show(range->end) + (range->endInclusive ? "]" : ")");
    }
    default:
        // Kinds without a text form are shown by their number, which is enough to tell that a
        // record was made, as in "255:kind 5" for a parameter.
        return type + ":kind " + std::to_string(value->kind);
    }
}

SAFEARRAY* variantArray(const std::vector<CComVariant>& elements) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, ULONG(elements.size()));
    // SafeArrayPutElement stores a copy of each variant, so the vector keeps its own elements. The
    // cast is needed only because the function takes a non-const pointer.
    for (LONG i = 0; i < LONG(elements.size()); ++i)
        SafeArrayPutElement(array, &i, const_cast<CComVariant*>(&elements[size_t(i)]));
    return array;
}

CComVariant arrayOf(const std::vector<CComVariant>& elements) {
    CComVariant value;
    // Type and pointer are set by hand, which makes the variant the owner of the new array; it is
    // destroyed together with the variant.
    value.vt = VT_ARRAY | VT_VARIANT;
    value.parray = variantArray(elements);
    return value;
}

class ValueConversionTest : public zxtest::SessionTest {
protected:
    CComVariant range(const CComVariant& start, const CComVariant& end, bool startInclusive,
                      bool endInclusive) {
        CQERangeValue* made = nullptr;
        EXPECT_EQ(S_OK, CQERangeValue::CreateInstance(&made, owner(), &start, &end, startInclusive,
                                                      endInclusive, false));
        CComVariant value;
        value.vt = VT_DISPATCH;
        // The reference from CreateInstance goes straight into the variant, whose destructor
        // releases it, so no AddRef is needed. The cast names the interface whose IDispatch part
        // is stored.
        value.pdispVal = static_cast<IQERangeValue*>(made);
        return value;
    }

    // Shows the output value even when the conversion fails. Tests of failures can thus check both
    // the error code and that "255:none" is left behind.
    std::string toDriver(const VARIANT& value, HRESULT expected = S_OK,
                         const QETableToDbTableMap* tableMap = nullptr,
                         IQEParameterValues* parameterValues = nullptr) {
        HeldDbValue out;
        EXPECT_EQ(expected,
                  ConvertQEValueToDbValue(value, out.value, owner(), tableMap, parameterValues));
        return show(&out.value);
    }
};

TEST_F(ValueConversionTest, ValuesBecomeDriverValues) {
    BYTE bytes[] = {1, 2, 3};
    CComVariant blob;
    ASSERT_EQ(S_OK, BufferToByteArrayVariant(bytes, 3, &blob));
    CComVariant noBytes;
    ASSERT_EQ(S_OK, BufferToByteArrayVariant(nullptr, 0, &noBytes));
    // A BSTR may be a null pointer. The variant is filled by hand to get exactly that, and it has
    // to count as no value, not as an empty text.
    CComVariant nullText;
    nullText.vt = VT_BSTR;
    nullText.bstrVal = nullptr;
    CComVariant nullValue;
    nullValue.vt = VT_NULL;
    CComVariant emptyArray;
    emptyArray.vt = VT_ARRAY | VT_VARIANT;
    emptyArray.parray = nullptr;

    struct Case {
        const char* what;
        CComVariant value;
        std::string expected;
    };
    // A list takes its type from the first element that has one: an empty element followed by "x"
    // gives 11. A list of one collapses to its element and a list of none to no value. A range
    // uses its start's type, or its end's when the start is empty, and stays at 255 when both are.
    // Byte arrays are the exception among arrays, being one blob whose text form is empty.
    const Case cases[] = {
        {"empty", CComVariant(), "255:none"},
        {"null", nullValue, "255:none"},
        {"a null string", nullText, "255:none"},
        {"an integer", CComVariant(int32_t(42)), "4:42"},
        {"a text", CComVariant(u"abc"), "11:abc"},
        {"a byte array is one blob", blob, "14:"},
        {"a byte array without bytes", noBytes, "255:none"},
        {"an array without a SAFEARRAY", emptyArray, "255:none"},
        {"an array without elements", arrayOf({}), "255:none"},
        {"a one-element array is a single value", arrayOf({CComVariant(int32_t(7))}), "4:7"},
        {"an array of alternatives", arrayOf({CComVariant(int32_t(1)), CComVariant(int32_t(2))}),
         "4:[4:1,4:2]"},
        {"the list takes the first element's type", arrayOf({CComVariant(), CComVariant(u"x")}),
         "11:[255:none,11:x]"},
        {"a range", range(CComVariant(int32_t(10)), CComVariant(int32_t(20)), true, false),
         "4:[4:10..4:20)"},
        {"a range without a start takes the end's type",
         range(CComVariant(), CComVariant(u"m"), false, true), "11:(255:none..11:m]"},
        {"a range without ends", range(CComVariant(), CComVariant(), true, true),
         "255:[255:none..255:none]"},
        {"a list holding a range",
         arrayOf({CComVariant(int32_t(1)),
                  range(CComVariant(int32_t(2)), CComVariant(int32_t(3)), true, true)}),
         "4:[4:1,4:[4:2..4:3]]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.expected, toDriver(c.value));
    }

    // The blob holds a copy of the bytes in global memory.
    HeldDbValue out;
    ASSERT_EQ(S_OK, ConvertQEValueToDbValue(blob, out.value, owner(), nullptr, nullptr));
    // The content of a blob is not the bytes and not the handle itself but a pointer to the
    // handle, hence the extra dereference.
    HGLOBAL handle = *static_cast<HGLOBAL*>(out.value.content);
    ASSERT_EQ(3u, GlobalSize(handle));
    // Global memory may only be read between GlobalLock and GlobalUnlock, and it has to be
    // unlocked before the holder releases it.
    const BYTE* held = static_cast<const BYTE*>(GlobalLock(handle));
    EXPECT_EQ(0, std::memcmp(held, bytes, 3));
    GlobalUnlock(handle);
}

TEST_F(ValueConversionTest, AScalarWithoutADriverFormIsRaised) {
    CComVariant wide;
    // A 64-bit integer has no driver form, however small its value. The conversion fails instead
    // of narrowing the 1, and the output stays without a value.
    wide.vt = VT_I8;
    wide.llVal = 1;
    EXPECT_EQ("255:none", toDriver(wide, HRESULT(0x80049004u)));
    EXPECT_EQ(HRESULT(0x80049004u), zxtest::takeRaised().code);
}

TEST_F(ValueConversionTest, AParameterBecomesItsRecordOrItsGivenValue) {
    CComPtr<zxtest::MockParameter> parameter(new NiceMock<zxtest::MockParameter>);
    // The cast selects the variant constructor that stores a VT_DISPATCH, the form in which
    // objects reach the conversion.
    CComVariant asParameter(static_cast<IDispatch*>(parameter.p));
    // Without values, the parameter's record (a mock parameter tells no type).
    EXPECT_EQ("255:kind 5", toDriver(asParameter, S_OK));

    // With a value given for it, the value stands in its place.
    class GivenValues : public zxtest::ComFake<IQEParameterValues> {
    public:
        // Every method except get_Value refuses, so the test passes only if the given value can be
        // found through get_Value alone.
        HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown**) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE get_Item(VARIANT, IQEParameterValue**) override {
            return E_NOTIMPL;
        }
        HRESULT STDMETHODCALLTYPE get_Count(LONG*) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE GetNthParameter(LONG, IQEParameter**) override {
            return E_NOTIMPL;
        }
        HRESULT STDMETHODCALLTYPE Add(IQEParameter*, VARIANT) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE Remove(VARIANT) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE BuildSchemaRowset(IQEConnection*, IQERowset**) override {
            return E_NOTIMPL;
        }
        // Ignores which parameter is asked for and answers 9. The test shows that a given value
        // wins over the parameter's record, not how parameters are looked up.
        HRESULT STDMETHODCALLTYPE get_Value(VARIANT, VARIANT* value) override {
            value->vt = VT_I4;
            value->lVal = 9;
            return S_OK;
        }
    };
    CComPtr<IQEParameterValues> values(new GivenValues);
    EXPECT_EQ("4:9", toDriver(asParameter, S_OK, nullptr, values));
}

TEST_F(ValueConversionTest, AFieldBecomesItsRecordWhenATableMapIsGiven) {
    CComPtr<zxtest::MockExpressionField> field(new NiceMock<zxtest::MockExpressionField>);
    ON_CALL(*field, get_FieldKind(_))
        .WillByDefault(::testing::DoAll(::testing::SetArgPointee<0>(QEFieldKind_Expression),
                                        ::testing::Return(S_OK)));
    ON_CALL(*field, get_Name(_)).WillByDefault(zxtest::textOf(u"Total"));
    ON_CALL(*field, get_DataType(_))
        .WillByDefault(::testing::DoAll(::testing::SetArgPointee<0>(QENumberValue),
                                        ::testing::Return(S_OK)));
    CComVariant asField(static_cast<IDispatch*>(field.p));
    // The map may be empty, since an expression without tables has nothing to look up in it.
    // Passing a map at all is what makes the conversion build a field record.
    const QETableToDbTableMap tables;
    HeldDbValue out;
    ASSERT_EQ(S_OK, ConvertQEValueToDbValue(asField, out.value, owner(), &tables, nullptr));
    ASSERT_EQ(uint32_t(DbValueKind_FieldInfo), out.value.kind);
    EXPECT_EQ(uint32_t(QENumberValue), out.value.valueType);
    const auto* record = static_cast<const DbFieldInfo*>(out.value.content);
    EXPECT_EQ(u"Total", std::u16string(record->fieldName));
    EXPECT_EQ(nullptr, record->table) << "an expression without tables";
    CComVariant back;
    // The way back is not symmetrical: a field record returns as the text of its name, not as a
    // field object.
    ASSERT_EQ(S_OK, ConvertDbValueToQEValue(&out.value, back, owner()));
    EXPECT_EQ(u"Total", std::u16string(back.bstrVal));

    // Checks only that the text starts with type 101; what follows the colon is left open.
    EXPECT_EQ(0u, toDriver(asField).find("101:")) << "without a table map, the object itself";

    // A field without a record fails the conversion, and nothing is left.
    CComPtr<zxtest::MockField> unknownKind(new NiceMock<zxtest::MockField>);
    CComVariant asUnknown(static_cast<IDispatch*>(unknownKind.p));
    // The map is given, so the conversion does try to build a record. The mock field reports no
    // usable kind, and that ends in E_UNEXPECTED.
    EXPECT_EQ("255:none", toDriver(asUnknown, E_UNEXPECTED, &tables));
    // The first element converts well before the second fails. The result is still no value at
    // all, so a caller never sees a list that is cut short.
    EXPECT_EQ("255:none", toDriver(arrayOf({CComVariant(int32_t(1)), asUnknown}), E_UNEXPECTED,
                                   &tables))
        << "a list with one element that fails";
}

TEST_F(ValueConversionTest, DriverValuesBecomeValues) {
    // Values that went to the driver come back as they were.
    const CComVariant scalar(int32_t(5));
    HeldDbValue out;
    ASSERT_EQ(S_OK, ConvertQEValueToDbValue(scalar, out.value, owner(), nullptr, nullptr));
    // Starts with a text so that the conversion has to replace what the variant held, its type
    // included.
    CComVariant back(u"old");
    ASSERT_EQ(S_OK, ConvertDbValueToQEValue(&out.value, back, owner()));
    EXPECT_EQ(VT_I4, back.vt);
    EXPECT_EQ(5, back.lVal);

    const CComVariant list =
        arrayOf({CComVariant(u"a"), range(CComVariant(int32_t(1)), CComVariant(), true, false)});
    ASSERT_EQ(S_OK, ConvertQEValueToDbValue(list, out.value, owner(), nullptr, nullptr));
    ASSERT_EQ(S_OK, ConvertDbValueToQEValue(&out.value, back, owner()));
    ASSERT_EQ(VT_ARRAY | VT_VARIANT, back.vt);
    VARIANT* elements = nullptr;
    // Access locks the array and gives a direct pointer to its elements. It has to be unlocked
    // before back is reused below, because a locked array cannot be destroyed.
    ASSERT_EQ(S_OK, SafeArrayAccessData(back.parray, reinterpret_cast<void**>(&elements)));
    EXPECT_EQ(u"a", std::u16string(elements[0].bstrVal));
    ASSERT_EQ(VT_DISPATCH, elements[1].vt);
    // Takes a reference of its own, so the range can still be read after the array is unlocked and
    // after back is overwritten.
    CComQIPtr<IQERangeValue> read(elements[1].pdispVal);
    SafeArrayUnaccessData(back.parray);
    ASSERT_TRUE(read);
    CComVariant start;
    read->get_StartValue(&start);
    EXPECT_EQ(1, start.lVal);
    // The variable holds the opposite of the expected flag before each read: false before the
    // start, which is true, and then true before the end, which is false.
    VARIANT_BOOL inclusive = VARIANT_FALSE;
    read->get_StartInclusive(&inclusive);
    EXPECT_EQ(VARIANT_TRUE, inclusive);
    read->get_EndInclusive(&inclusive);
    EXPECT_EQ(VARIANT_FALSE, inclusive);
    EXPECT_EQ(HRESULT(0x80049006u), read->put_StartValue(CComVariant(int32_t(2))))
        << "a range from a driver is read-only";

    // A blob comes back as its bytes.
    BYTE bytes[] = {7, 8};
    CComVariant blob;
    ASSERT_EQ(S_OK, BufferToByteArrayVariant(bytes, 2, &blob));
    ASSERT_EQ(S_OK, ConvertQEValueToDbValue(blob, out.value, owner(), nullptr, nullptr));
    ASSERT_EQ(S_OK, ConvertDbValueToQEValue(&out.value, back, owner()));
    ASSERT_EQ(VT_ARRAY | VT_UI1, back.vt);
    BYTE* backBytes = nullptr;
    ASSERT_EQ(S_OK, SafeArrayAccessData(back.parray, reinterpret_cast<void**>(&backBytes)));
    EXPECT_EQ(0, std::memcmp(backBytes, bytes, 2));
    SafeArrayUnaccessData(back.parray);

    // A range's words count as inclusive only when they are 1.
    DbValue start2, end2;
    // Both ends stay without a value because only the two inclusive words matter in this part.
    InitDbValue(&start2, QEUnknownValue);
    InitDbValue(&end2, QEUnknownValue);
    // Allocated with malloc and not placed on the stack, because ranged takes it as its content
    // and hands it to FreeDbValue at the end of the scope.
    DbRangeValue* words = static_cast<DbRangeValue*>(std::malloc(sizeof(DbRangeValue)));
    // The start gets the word 2 and the end the word 1. A plain test for nonzero would call both
    // inclusive; the conversion must report false for the start and true for the end.
    ASSERT_EQ(DbErr_NoError,
              ConstructDbRangeValue(InitDbRangeValue(words), QEInt32sValue, &start2, 2, &end2, 1));
    // Only kind and content are filled in. The value type stays unknown, and the conversion still
    // recognizes a range by its kind.
    HeldDbValue ranged;
    ranged.value.kind = DbValueKind_Range;
    ranged.value.content = words;
    ASSERT_EQ(S_OK, ConvertDbValueToQEValue(&ranged.value, back, owner()));
    CComQIPtr<IQERangeValue> fromWords(back.pdispVal);
    ASSERT_TRUE(fromWords);
    fromWords->get_StartInclusive(&inclusive);
    EXPECT_EQ(VARIANT_FALSE, inclusive);
    fromWords->get_EndInclusive(&inclusive);
    EXPECT_EQ(VARIANT_TRUE, inclusive);

    // A null driver value is not an error: it becomes an empty variant, and the range that back
    // held is dropped.
    EXPECT_EQ(S_OK, ConvertDbValueToQEValue(nullptr, back, owner()));
    EXPECT_EQ(VT_EMPTY, back.vt);
    // A plain DbValue and not a HeldDbValue, because its content is about to point at itself and
    // must not be freed.
    DbValue odd;
    InitDbValue(&odd, QEInt32sValue);
    for (uint32_t kind : {6u, 9u}) {
        odd.kind = kind;
        // The content is set to something that is not null so that the refusal is due to the
        // unknown kind and not to missing content.
        odd.content = &odd;
        EXPECT_EQ(E_UNEXPECTED, ConvertDbValueToQEValue(&odd, back, owner())) << kind;
    }
}

TEST_F(ValueConversionTest, FieldAndParameterRecordsComeBackAsTheirNames) {
    DbTableInfo table;
    InitDbTableInfo(&table);
    // The names are heap copies because the Free functions at the end of the test release them; a
    // literal could not be released that way.
    table.tableName = DuplicateWideString(u"Orders");
    DbFieldInfo field;
    InitDbFieldInfo(&field);
    field.fieldName = DuplicateWideString(u"Amount");
    // The record only points at the table, which is a separate local. This is why the cleanup
    // releases the field's strings and the table in two calls.
    field.table = &table;
    HeldDbValue value;
    ASSERT_EQ(DbErr_NoError, SetDbValueFieldInfo(&value.value, &field));
    CComVariant back;
    ASSERT_EQ(S_OK, ConvertDbValueToQEValue(&value.value, back, owner()));
    EXPECT_EQ(u"Orders.Amount", std::u16string(back.bstrVal));
    // The same record without its table: the name now comes back bare, with no "Orders." in front
    // and no leftover dot.
    field.table = nullptr;
    ASSERT_EQ(DbErr_NoError, SetDbValueFieldInfo(&value.value, &field));
    ASSERT_EQ(S_OK, ConvertDbValueToQEValue(&value.value, back, owner()));
    EXPECT_EQ(u"Amount", std::u16string(back.bstrVal));

    DbParameter parameter;
    InitDbParameter(&parameter);
    parameter.parameterName = DuplicateWideString(u"FromDate");
    ASSERT_EQ(DbErr_NoError, SetDbValueParameter(&value.value, &parameter));
    ASSERT_EQ(S_OK, ConvertDbValueToQEValue(&value.value, back, owner()));
    EXPECT_EQ(u"FromDate", std::u16string(back.bstrVal));

    // These calls release what the three local records hold. The driver value has its own cleanup
    // and is released by its destructor when the scope ends.
    FreeDbParameter(&parameter);
    FreeDbFieldInfoStrings(&field);
    FreeDbTableInfo(&table);
}

TEST_F(ValueConversionTest, PropertyValuesAsText) {
    struct Case {
        const char* what;
        CComVariant value;
        HRESULT result;
        std::u16string text;
    };
    CComVariant nullValue;
    nullValue.vt = VT_NULL;
    // The cast to IUnknown makes the variant hold a VT_UNKNOWN. The session serves only as an
    // object that is at hand.
    CComVariant object(static_cast<IUnknown*>(session_.p));
    // Arrays and objects give an empty text and still S_OK, so a caller cannot tell from the
    // result that a value had no text form.
    const Case cases[] = {
        {"empty", CComVariant(), S_OK, u""},
        {"null", nullValue, S_OK, u""},
        {"a number", CComVariant(int32_t(-12)), S_OK, u"-12"},
        {"a double", CComVariant(2.5), S_OK, u"2.5"},
        {"a text", CComVariant(u"a;b"), S_OK, u"a;b"},
        {"an array", arrayOf({CComVariant(int32_t(1))}), S_OK, u""},
        {"an object", object, S_OK, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts with "old" so that the cases expecting an empty text fail if the conversion
        // leaves its output untouched.
        NQLib500::SWCharString text(u"old");
        EXPECT_EQ(c.result, ValueToString(c.value, text));
        EXPECT_EQ(c.text, text.str());
    }
    // The way back does not restore a type: whatever the variant held, here the number 3, it
    // becomes a string with the text unchanged.
    CComVariant value(int32_t(3));
    ASSERT_EQ(S_OK, ValueFromString(u"x=1", value));
    EXPECT_EQ(VT_BSTR, value.vt);
    EXPECT_EQ(u"x=1", std::u16string(value.bstrVal));
}

} // namespace
