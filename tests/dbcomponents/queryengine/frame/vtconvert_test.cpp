// Driver value buffers and VARIANTs: buffers of every value type to VARIANTs, client-bound
// buffers, VARIANTs into caller's and new buffers, DbValues and lists, and blobs.
#include "vtconvert.h"

#include "qeassert.h"
#include "qelogging.h"

#include "childchecks.h"
#include "childprocess.h"
#include "loggertesting.h"
#include "valuetesting.h"

#include "win/globalmem.h"
#include "win/varconv.h"
#include "zxdb_shared/zxdb_datehelpers.h"
#include "zxdb_shared/zxdb_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace valtest;

using Bytes = std::string;

// Copies the value's memory as it stands, so T must be trivially copyable. The explicit length
// keeps zero bytes inside the string.
template <class T>
Bytes bytesOf(const T& value) {
    Bytes bytes(sizeof(T), '\0');
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

// The string starts out zeroed and one code unit longer than the text, so the terminator is
// already there after the copy: u"ab" gives 6 bytes.
Bytes textBytes(std::u16string_view text) {
    Bytes bytes((text.size() + 1) * sizeof(char16_t), '\0');
    std::memcpy(bytes.data(), text.data(), text.size() * sizeof(char16_t));
    return bytes;
}

// The value is lo divided by 10 to the power of scale, so (125, 1, true) is -12.5. The first word
// of a DECIMAL shares its place with the vt of a VARIANT; it is set to VT_DECIMAL because the
// buffers are compared byte for byte, that word included.
Bytes decimalBytes(uint64_t lo, uint8_t scale = 0, bool negative = false) {
    DECIMAL decimal = makeDecimal(0, lo, scale, negative);
    decimal.wReserved = VT_DECIMAL;
    return bytesOf(decimal);
}

// A global-memory block holding the bytes (a moveable block of 0 bytes when there are none).
HGLOBAL blobOf(const Bytes& bytes) {
    // A moveable block has to be locked to get an address and unlocked afterwards. With no bytes
    // there is nothing to copy, so the lock is skipped. The caller frees the handle.
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!bytes.empty()) {
        std::memcpy(GlobalLock(handle), bytes.data(), bytes.size());
        GlobalUnlock(handle);
    }
    return handle;
}

// The bytes of a VT_ARRAY|VT_UI1 VARIANT.
Bytes arrayBytes(const VARIANT& v) {
    // Any other VARIANT yields a marker text, so a wrong type shows as a failed comparison instead
    // of a read through a null or foreign pointer. The length comes from the first bound, which is
    // the whole array only for one dimension.
    if (v.vt != (VT_ARRAY | VT_UI1) || v.parray == nullptr)
        return "<not a byte array>";
    void* data = nullptr;
    SafeArrayAccessData(v.parray, &data);
    Bytes bytes(static_cast<const char*>(data), v.parray->rgsabound[0].cElements);
    SafeArrayUnaccessData(v.parray);
    return bytes;
}

// Owns a VARIANT built by the test helpers (arrays, nested forms).
struct OwnedVariant {
    // Takes over the VARIANT bit by bit without copying what it holds, so the one passed in must
    // not be cleared too. Copying is deleted for the same reason: two owners would release the
    // same array twice.
    explicit OwnedVariant(VARIANT value) : v(value) {}
    ~OwnedVariant() { VariantClear(&v); }
    OwnedVariant(const OwnedVariant&) = delete;
    OwnedVariant& operator=(const OwnedVariant&) = delete;
    VARIANT v;
};

// Puts the result code and the VARIANT into one text, so that a single comparison covers both and
// a failure prints both. Success starts with "0 ".
std::string describeValue(uint32_t valueType, const Bytes& buffer) {
    ScopedVariant v;
    const DbResult result = ConvertValueToVariant(buffer.data(), valueType, v.v);
    return std::to_string(result) + " " + describe(v.v);
}

TEST(ConvertValueToVariant, EveryValueType) {
    // The magnitude of this value, 2^63, does not fit in int64_t, so negating it there would
    // overflow. The expected DECIMAL holds the magnitude unsigned and the sign apart.
    const int64_t i64Min = std::numeric_limits<int64_t>::min();
    // Day 2451544 less 2415018, the day of 1899-12-30, is 36526, and 43200 of 86400 seconds is the
    // fraction 0.5. A seconds field of -1 means no time and adds no fraction. Currency counts
    // ten-thousandths, so 15000 is 1.5 in the buffer and in the VARIANT alike.
    const struct {
        uint32_t type;
        Bytes buffer;
        Val expected;
    } cases[] = {
        {QEInt8sValue, bytesOf<int8_t>(-5), I1(-5)},
        {QEInt8uValue, bytesOf<uint8_t>(200), UI1(200)},
        {QEInt16sValue, bytesOf<int16_t>(-300), I2(-300)},
        {QEInt16uValue, bytesOf<uint16_t>(60000), UI2(60000)},
        {QEInt32sValue, bytesOf<int32_t>(-70000), I4(-70000)},
        {QEInt32uValue, bytesOf<uint32_t>(4000000000u), UI4(4000000000u)},
        {QENumberValue, bytesOf(-2.5), R8(-2.5)},
        {QECurrencyValue, bytesOf<int64_t>(15000), Cy(15000)},
        {QEBooleanValue, bytesOf<uint16_t>(1), Bool(true)},
        // only exactly 1 is true
        {QEBooleanValue, bytesOf<uint16_t>(2), Bool(false)},
        {QEBooleanValue, bytesOf<uint16_t>(0xFFFF), Bool(false)},
        {QEDateValue, bytesOf(DbDateTime{2451544, -1, 0}), Date(36526.0)},
        {QEDatetimeValue, bytesOf(DbDateTime{2451544, 43200, 0}), Date(36526.5)},
        // a time without date: the date of "no date", the time counted away from zero
        {QETimeValue, bytesOf(DbDateTime{-1, 21600, 0}), Date(-656600.25)},
        {QEStringValue, textBytes(u"abc"), Str(u"abc")},
        {QEMemoValue, textBytes(u""), Str(u"")},
        {QEDecimalValue, decimalBytes(125, 1, true), Dec(125, 1, true)},
        {QEInt64sValue, bytesOf<int64_t>(-5), Dec(5, 0, true)},
        // the same bits as an unsigned number: 2^64 - 5
        {QEInt64uValue, bytesOf<int64_t>(-5), Dec(18446744073709551611u)},
        {QEInt64sValue, bytesOf(i64Min), Dec(uint64_t{1} << 63, 0, true)},
        {QEInt64uValue, bytesOf<uint64_t>(7), Dec(7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.expected));
        EXPECT_EQ("0 " + describe(c.expected), describeValue(c.type, c.buffer));
    }
}

// A null buffer pointer is a successful conversion to VT_EMPTY, while a value type that cannot be
// converted gives 11. Both leave the VARIANT empty, so only the result tells them apart.
TEST(ConvertValueToVariant, NullsUnknownTypesInterfacesAndBlobs) {
    ScopedVariant v;
    EXPECT_EQ(0u, ConvertValueToVariant(nullptr, QEInt32sValue, v.v));
    EXPECT_EQ(VT_EMPTY, v.v.vt);
    for (const uint32_t type :
         {12u, uint32_t{QEPointerValue}, uint32_t{QESameAsInputValue}, uint32_t{QEUnknownValue}}) {
        // A real buffer of 8 bytes is passed, so the refusal can only come from the type and not
        // from a missing value.
        const int64_t bits = 1;
        EXPECT_EQ(11u, ConvertValueToVariant(&bits, type, v.v)) << type;
        EXPECT_EQ(VT_EMPTY, v.v.vt);
    }

    CountedObject object;
    // The buffer of an interface value holds the pointer, so the address of the pointer is passed,
    // not the object's own.
    IUnknown* pointer = &object;
    EXPECT_EQ(0u, ConvertValueToVariant(&pointer, QEInterfacePtrValue, v.v));
    EXPECT_EQ(VT_UNKNOWN, v.v.vt);
    EXPECT_EQ(pointer, v.v.punkVal);
    // The VARIANT takes a reference of its own, raising the count from 1 to 2, and VariantClear
    // gives it back. The pointer in the buffer keeps its reference.
    EXPECT_EQ(2u, object.refs());
    VariantClear(&v.v);
    EXPECT_EQ(1u, object.refs());
    // A null interface pointer inside a buffer is still a value: the result is VT_UNKNOWN with a
    // null pointer, unlike the VT_EMPTY for a null buffer.
    IUnknown* none = nullptr;
    EXPECT_EQ(0u, ConvertValueToVariant(&none, QEInterfacePtrValue, v.v));
    EXPECT_EQ(VT_UNKNOWN, v.v.vt);
    EXPECT_EQ(nullptr, v.v.punkVal);
    VariantClear(&v.v);

    // A blob's value pointer is its handle.
    HGLOBAL blob = blobOf(Bytes("\x01\x02\x00\xFF", 4));
    EXPECT_EQ(0u, ConvertValueToVariant(blob, QEBlobValue, v.v));
    EXPECT_EQ(Bytes("\x01\x02\x00\xFF", 4), arrayBytes(v.v));
    // The VARIANT is emptied between conversions, because ConvertValueToVariant reports an
    // assertion when it is handed one that already holds something.
    VariantClear(&v.v);
    // A block of 0 bytes becomes VT_EMPTY and not a byte array without elements.
    HGLOBAL empty = blobOf(Bytes());
    EXPECT_EQ(0u, ConvertValueToVariant(empty, QEBlobValue, v.v));
    EXPECT_EQ(VT_EMPTY, v.v.vt);
    GlobalFree(blob);
    GlobalFree(empty);
    // A handle that is gone: the blob's failure is not passed on.
    EXPECT_EQ(0u, ConvertValueToVariant(blob, QEBlobValue, v.v));
    EXPECT_EQ(VT_EMPTY, v.v.vt);
}

// Client buffers differ from value buffers in dates, times and numbers. Dates and times are bare
// 32-bit fields, and the types that may have decimals arrive as a double holding the value times
// 100, so 12345.0 reads as 123.45. Those come out as VT_R8 whatever the value type was, even for
// currency and 64-bit integers.
TEST(ConvertBoundBufferToVariant, ClientBufferLayouts) {
    struct Case {
        const char* name;
        uint32_t type;
        Bytes buffer;
        Val expected;
    };
    // Just a day and the seconds, 8 bytes in all, where a value buffer would hold a DbDateTime
    // with a third field.
    const int32_t dayAndSeconds[2] = {2451544, 43200};
    const Case cases[] = {
        {"a date is a 32-bit day", QEDateValue, bytesOf<int32_t>(2451544), Date(36526.0)},
        {"a time is 32-bit seconds", QETimeValue, bytesOf<int32_t>(21600), Date(-656600.25)},
        {"a date-time is a day and seconds", QEDatetimeValue, bytesOf(dayAndSeconds),
         Date(36526.5)},
        {"a decimal double 12345 reads as 123.45", QEDecimalValue, bytesOf(12345.0), R8(123.45)},
        {"Int64s", QEInt64sValue, bytesOf(-150.0), R8(-1.5)},
        {"Int64u", QEInt64uValue, bytesOf(1e20), R8(1e18)},
        {"a number is scaled like the others", QENumberValue, bytesOf(250.0), R8(2.5)},
        {"so is currency", QECurrencyValue, bytesOf(1234.0), R8(12.34)},
        {"Int32s as the value buffer", QEInt32sValue, bytesOf<int32_t>(-7), I4(-7)},
        {"Boolean as the value buffer", QEBooleanValue, bytesOf<uint16_t>(1), Bool(true)},
        {"text as the value buffer", QEStringValue, textBytes(u"abc"), Str(u"abc")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedVariant v;
        EXPECT_EQ(0u, ConvertBoundBufferToVariant(c.buffer.data(), c.type, v.v));
        EXPECT_EQ(describe(c.expected), describe(v.v));
    }
    // Starts with a value so that the check can tell "left alone" from "set to empty": a null
    // buffer succeeds and does not touch the VARIANT.
    ScopedVariant untouched(I4(7));
    EXPECT_EQ(0u, ConvertBoundBufferToVariant(nullptr, QEInt32sValue, untouched.v));
    EXPECT_EQ(describe(I4(7)), describe(untouched.v));
}

// The buffers hold the value times 100, as drivers with client bindings and the rowset's refill
// write them: reading divides by 100 into a VT_R8, which the column then takes in its own type,
// where the value is the one written.
TEST(ConvertBoundBufferToVariant, ScaledNumbersComeBackAsTheyWent) {
    struct Case {
        const char* name;
        uint32_t type;
        double buffer;  // what a client buffer holds: the value times 100
        double value;   // what comes back
        VARTYPE column; // the VARTYPE the column declares
        Val inColumn;   // the value in the column's type
    };
    const Case cases[] = {
        {"number 2.5", QENumberValue, 250.0, 2.5, VT_R8, R8(2.5)},
        {"number -0.01", QENumberValue, -1.0, -0.01, VT_R8, R8(-0.01)},
        {"currency 12.34", QECurrencyValue, 1234.0, 12.34, VT_CY, Cy(123400)},
        {"currency -500.0001", QECurrencyValue, -50000.01, -500.0001, VT_CY, Cy(-5000001)},
        {"decimal 12.345", QEDecimalValue, 1234.5, 12.345, VT_DECIMAL, Dec(12345, 3)},
        {"Int64s -42", QEInt64sValue, -4200.0, -42.0, VT_DECIMAL, Dec(42, 0, true)},
        {"Int64u 9000000000", QEInt64uValue, 900000000000.0, 9000000000.0, VT_DECIMAL,
         Dec(9000000000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedVariant read;
        // The fatal checks come first because dblVal is only meaningful once the conversion has
        // succeeded and the VARIANT is a VT_R8.
        ASSERT_EQ(0u, ConvertBoundBufferToVariant(&c.buffer, c.type, read.v));
        ASSERT_EQ(VT_R8, read.v.vt);
        // Dividing by 100 is not exact in binary, so the double may be off in its last bits. The
        // exact check follows after the change to the column's type: -50000.01 gives -500.0001,
        // which is -5000001 ten-thousandths as currency.
        EXPECT_DOUBLE_EQ(c.value, read.v.dblVal);
        ASSERT_EQ(S_OK, VariantChangeType(&read.v, &read.v, 0, c.column));
        EXPECT_EQ(describe(c.inColumn), describe(read.v));
    }
}

// The size is what the conversion is told, not the real length of the buffer. An expected type of
// 255 stands for "no value", both for nulls and for failures; a null is a row with result 0 and
// nothing written.
struct BufferCase {
    const char* name;
    Val value;
    uint32_t size;
    DbResult result;
    uint32_t type;
    Bytes written; // the buffer's first bytes on success
};

// The VARIANT is passed apart from the row, so wrappers that a Val cannot describe can use the
// same checks; their rows leave the value blank.
void runBufferCase(const BufferCase& c, const VARIANT& v) {
    SCOPED_TRACE(c.name);
    // The buffer is 32 bytes whatever size is announced, and its filling shows any byte written
    // past the value or written at all on failure. The type starts as 99 and isNull as true,
    // neither of which a failing conversion may leave in place.
    Bytes buffer(32, char(0xCD));
    uint32_t type = 99;
    bool isNull = true;
    EXPECT_EQ(c.result, ConvertVariantToBuffer(v, buffer.data(), c.size, type, isNull));
    EXPECT_EQ(c.type, type);
    // Only a success without bytes is a null. A failure must report isNull as false, so that a
    // caller does not take it for an empty value.
    const bool nullValue = c.result == 0 && c.written.empty();
    EXPECT_EQ(nullValue, isNull);
    EXPECT_EQ(c.written, buffer.substr(0, c.written.size()));
    // Nothing beyond the value, and nothing at all on failure.
    EXPECT_EQ(Bytes(32 - c.written.size(), char(0xCD)), buffer.substr(c.written.size()));
}

TEST(ConvertVariantToBuffer, EveryVariantType) {
    // 2000-01-01 12:00: day 2451544 (1899-12-30 is day 2415018), 43200 seconds.
    const DbDateTime noon{2451544, 43200, 0};
    // Most successful rows announce exactly the bytes needed, and the 601 rows announce too few:
    // text of 2 characters needs 6 bytes with its terminator, so 5 is refused. Unconvertible types
    // give 600 and a size of 0 gives 11. Nulls need no room. True is written as 1 and not as
    // VARIANT_TRUE (0xFFFF), because reading a Boolean buffer accepts only exactly 1 as true.
    const BufferCase cases[] = {
        {"empty", Empty(), 32, 0, 255, {}},
        {"null", Null(), 1, 0, 255, {}},
        {"I1", I1(-5), 1, 0, 0, bytesOf<int8_t>(-5)},
        {"UI1", UI1(200), 1, 0, 1, bytesOf<uint8_t>(200)},
        {"I2", I2(-300), 2, 0, 2, bytesOf<int16_t>(-300)},
        {"UI2", UI2(60000), 2, 0, 3, bytesOf<uint16_t>(60000)},
        {"I4", I4(-7), 4, 0, 4, bytesOf<int32_t>(-7)},
        {"INT", Int(-8), 4, 0, 4, bytesOf<int32_t>(-8)},
        {"UI4", UI4(4000000000u), 4, 0, 5, bytesOf<uint32_t>(4000000000u)},
        {"UINT", UInt(9), 4, 0, 5, bytesOf<uint32_t>(9)},
        {"ERROR: the status code", Err(int32_t(0x80004005)), 4, 0, 5,
         bytesOf<uint32_t>(0x80004005)},
        {"R4 1.1 widened, not rounded", R4(1.1f), 8, 0, 6, bytesOf(1.100000023841858)},
        {"R8", R8(-2.5), 8, 0, 6, bytesOf(-2.5)},
        {"CY", Cy(15000), 8, 0, 7, bytesOf<int64_t>(15000)},
        {"BOOL true writes 1", Bool(true), 2, 0, 8, bytesOf<uint16_t>(1)},
        {"BOOL false", Bool(false), 2, 0, 8, bytesOf<uint16_t>(0)},
        {"DATE", Date(36526.5), 12, 0, 15, bytesOf(noon)},
        {"BSTR with its terminator", Str(u"ab"), 6, 0, 11, textBytes(u"ab")},
        {"empty BSTR: the terminator alone", Str(u""), 2, 0, 11, textBytes(u"")},
        {"null BSTR: the terminator alone", NullStr(), 2, 0, 11, textBytes(u"")},
        {"DECIMAL gets its first word", Dec(125, 1, true), 16, 0, 16, decimalBytes(125, 1, true)},
        {"10 bytes for a DATE", Date(1.0), 10, 601, 255, {}},
        {"5 bytes for a BSTR of 2", Str(u"ab"), 5, 601, 255, {}},
        {"1 byte for an I2", I2(1), 1, 601, 255, {}},
        {"15 bytes for a DECIMAL", Dec(1), 15, 601, 255, {}},
        {"I8", I8(1), 8, 600, 255, {}},
        {"UI8", UI8(1), 8, 600, 255, {}},
        {"size 0", I4(1), 0, 11, 255, {}},
    };
    for (const BufferCase& c : cases) {
        ScopedVariant v(c.value);
        runBufferCase(c, v.v);
    }
}

// References to a VARIANT are followed through several levels, and one that points to nothing
// counts as empty. A reference straight to a typed value, as byReference builds it, is refused
// with 600, as is an array.
TEST(ConvertVariantToBuffer, WrappingsInterfacesAndRefusals) {
    ScopedVariant target(I4(42));
    VARIANT inner = nested(&target.v);
    VARIANT outer = nested(&inner);
    runBufferCase({"nested twice", {}, 4, 0, 4, bytesOf<int32_t>(42)}, outer);
    VARIANT dangling = nested(nullptr);
    runBufferCase({"nested null: empty", {}, 4, 0, 255, {}}, dangling);
    VARIANT reference = byReference(target.v);
    runBufferCase({"by reference", {}, 4, 600, 255, {}}, reference);
    VARIANT list = arrayVariant(VT_VARIANT, {I4(1)});
    runBufferCase({"array", {}, 8, 600, 255, {}}, list);
    VariantClear(&list);

    CountedObject object;
    // Filled by hand without adding a reference, so it must not be cleared; the object's count
    // stays 1 until the conversion adds one.
    VARIANT unknown{};
    unknown.vt = VT_DISPATCH;
    unknown.pdispVal = &object;
    IUnknown* written = nullptr;
    uint32_t type = 0;
    bool isNull = true;
    // The buffer receives the interface pointer together with a reference the caller has to
    // release. The count of 2 proves it, and the type is QEInterfacePtrValue although the VARIANT
    // was a VT_DISPATCH.
    EXPECT_EQ(0u, ConvertVariantToBuffer(unknown, &written, sizeof written, type, isNull));
    EXPECT_EQ(uint32_t{QEInterfacePtrValue}, type);
    EXPECT_EQ(static_cast<IUnknown*>(&object), written);
    EXPECT_EQ(2u, object.refs());
    written->Release();
    // Refused before anything else.
    EXPECT_EQ(11u, ConvertVariantToBuffer(unknown, nullptr, 8, type, isNull));
    // Still 1: the null buffer was refused before a reference was taken, so nothing leaks on that
    // path.
    EXPECT_EQ(1u, object.refs());
}

// Here the conversion allocates the buffer and hands it to the caller. A null BSTR gives no buffer
// and type 255, whereas ConvertVariantToBuffer writes a lone terminator for it; an empty string
// has a terminator in both.
TEST(ConvertVariantToValue, NewBuffersOfTheNeededSize) {
    struct Case {
        const char* name;
        Val value;
        DbResult result;
        uint32_t type;
        Bytes buffer; // empty: no buffer
    };
    const Case cases[] = {
        {"I4", I4(-7), 0, 4, bytesOf<int32_t>(-7)},
        {"the empty string: the terminator alone", Str(u""), 0, 11, textBytes(u"")},
        {"text", Str(u"abc"), 0, 11, textBytes(u"abc")},
        {"a null BSTR: no buffer", NullStr(), 0, 255, {}},
        {"empty: no buffer", Empty(), 0, 255, {}},
        {"null: no buffer", Null(), 0, 255, {}},
        {"R4", R4(0.5f), 0, 6, bytesOf(0.5)},
        {"DECIMAL", Dec(3), 0, 16, decimalBytes(3)},
        {"I8 does not convert", I8(1), 600, 255, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedVariant v(c.value);
        // Starts with a pointer that is not null, so the null expected for empty values and for
        // failures must have been written by the conversion.
        void* buffer = &buffer;
        uint32_t type = 99;
        EXPECT_EQ(c.result, ConvertVariantToValue(v.v, buffer, type));
        EXPECT_EQ(c.type, type);
        if (c.buffer.empty()) {
            EXPECT_EQ(nullptr, buffer);
            continue;
        }
        ASSERT_NE(nullptr, buffer);
        EXPECT_EQ(c.buffer, Bytes(static_cast<char*>(buffer), c.buffer.size()));
        // The buffer is released with the type it was returned with; the two belong together.
        FreeDbValueBuffer(buffer, type);
    }

    // A nested VARIANT converts what it refers to.
    ScopedVariant target(Str(u"x"));
    VARIANT wrapper = nested(&target.v);
    void* buffer = nullptr;
    uint32_t type = 0;
    ASSERT_EQ(0u, ConvertVariantToValue(wrapper, buffer, type));
    EXPECT_EQ(uint32_t{QEStringValue}, type);
    // The 4 bytes are the one character and its terminator, 2 bytes each.
    EXPECT_EQ(textBytes(u"x"), Bytes(static_cast<char*>(buffer), 4));
    FreeDbValueBuffer(buffer, type);
}

// A DbValue in the test's memory, cleared at the end of the scope.
struct Value {
    explicit Value(uint32_t valueType = QEUnknownValue) { InitDbValue(&value, valueType); }
    ~Value() { ClearDbValue(&value); }
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
    DbValue value;
};

// The list's entries as "type:text" (DbValueToString).
std::vector<std::string> entries(const DbValue& value) {
    std::vector<std::string> out;
    if (value.kind != DbValueKind_List)
        return out;
    const auto* list = static_cast<const DbValueList*>(value.content);
    for (uint32_t i = 0; i < list->count; ++i) {
        DbChar* text = DbValueToString(list->values[i]);
        std::string entry = std::to_string(list->values[i]->valueType);
        entry += ':';
        entry += zx::toUtf8(text);
        out.push_back(entry);
        // DbValueToString returns a new string that the caller has to free; the entry already
        // holds its own UTF-8 copy.
        std::free(text);
    }
    return out;
}

// One DbValue goes through several conversions in turn, so each step also has to deal with what
// the step before left in it.
TEST(ConvertVariantToDbValue, ScalarsAndEmptyValues) {
    Value value(QEInt32sValue);
    ScopedVariant text(Str(u"abc"));
    ASSERT_EQ(0u, ConvertVariantToDbValue(text.v, value.value));
    EXPECT_EQ(uint32_t{DbValueKind_Scalar}, value.value.kind);
    EXPECT_EQ(uint32_t{QEStringValue}, value.value.valueType);
    EXPECT_EQ(textBytes(u"abc"), Bytes(static_cast<char*>(value.value.content), 8));

    // Converting again releases what the value held.
    ScopedVariant empty;
    // An empty VARIANT succeeds and sets the type to QEUnknownValue, in contrast to the failure
    // below, which keeps the type.
    ASSERT_EQ(0u, ConvertVariantToDbValue(empty.v, value.value));
    EXPECT_EQ(uint32_t{DbValueKind_None}, value.value.kind);
    EXPECT_EQ(uint32_t{QEUnknownValue}, value.value.valueType);
    EXPECT_EQ(nullptr, value.value.content);

    ScopedVariant number(R8(2.5));
    ASSERT_EQ(0u, ConvertVariantToDbValue(number.v, value.value));
    ScopedVariant large(I8(1));
    // Set by hand to a type that the previous conversion, a QENumberValue, did not leave. Finding
    // it afterwards shows that the failing conversion released the content but did not write the
    // type.
    value.value.valueType = QEInt64sValue;
    EXPECT_EQ(600u, ConvertVariantToDbValue(large.v, value.value));
    EXPECT_EQ(uint32_t{DbValueKind_None}, value.value.kind);
    EXPECT_EQ(nullptr, value.value.content);
    EXPECT_EQ(uint32_t{QEInt64sValue}, value.value.valueType); // the type stays
}

TEST(ConvertVariantToDbValue, ArraysOfVariantBecomeLists) {
    Value value(QEInt32sValue);
    OwnedVariant list(arrayVariant(VT_VARIANT, {I4(1), Str(u"a"), Empty()}));
    ASSERT_EQ(0u, ConvertVariantToDbValue(list.v, value.value));
    EXPECT_EQ(uint32_t{DbValueKind_List}, value.value.kind);
    EXPECT_EQ(uint32_t{QEInt32sValue}, value.value.valueType);
    EXPECT_EQ((std::vector<std::string>{"4:1", "11:a", "255:"}), entries(value.value));

    // The list takes the type of its first typed element.
    OwnedVariant mixed(arrayVariant(VT_VARIANT, {Null(), R8(0.5), I4(1)}));
    // The null in front has type 255 and is passed over, so the R8 decides and the list becomes
    // QENumberValue. The elements keep their own types all the same: the I4 is still listed as
    // type 4.
    ASSERT_EQ(0u, ConvertVariantToDbValue(mixed.v, value.value));
    EXPECT_EQ(uint32_t{QENumberValue}, value.value.valueType);
    EXPECT_EQ((std::vector<std::string>{"255:", "6:0.5", "4:1"}), entries(value.value));

    // Without typed elements, or elements at all, the value keeps its type.
    value.value.valueType = QEDateValue;
    // A null BSTR has no type here either, just as it gives no buffer in ConvertVariantToValue.
    // Both elements still count, so the list has two entries.
    OwnedVariant empties(arrayVariant(VT_VARIANT, {Empty(), NullStr()}));
    ASSERT_EQ(0u, ConvertVariantToDbValue(empties.v, value.value));
    EXPECT_EQ(uint32_t{QEDateValue}, value.value.valueType);
    EXPECT_EQ(2u, entries(value.value).size());
    OwnedVariant none(arrayVariant(VT_VARIANT, {}));
    ASSERT_EQ(0u, ConvertVariantToDbValue(none.v, value.value));
    EXPECT_EQ(uint32_t{DbValueKind_List}, value.value.kind);
    // An array without elements is still a list, with a count of 0, and not DbValueKind_None,
    // which is what an empty VARIANT gives.
    EXPECT_EQ(0u, static_cast<DbValueList*>(value.value.content)->count);
    EXPECT_EQ(uint32_t{QEDateValue}, value.value.valueType);

    // A nested VARIANT holding the array, and elements that are nested VARIANTs.
    ScopedVariant element(Str(u"inner"));
    VARIANT elementRef = nested(&element.v);
    OwnedVariant holder(arrayVariant(VT_VARIANT, {I4(5), Empty()}));
    LONG index = 1;
    SafeArrayPutElement(holder.v.parray, &index, &elementRef);
    VARIANT wrapper = nested(&holder.v);
    ASSERT_EQ(0u, ConvertVariantToDbValue(wrapper, value.value));
    EXPECT_EQ((std::vector<std::string>{"4:5", "11:inner"}), entries(value.value));

    // A copy of the list is a deep one, and both are released alone.
    Value copy;
    ASSERT_EQ(0u, CopyDbValue(&copy.value, &value.value));
    // The source is released before the copy is read, so a copy that shared any element with it
    // would now point to freed memory.
    ClearDbValue(&value.value);
    EXPECT_EQ((std::vector<std::string>{"4:5", "11:inner"}), entries(copy.value));
}

// In the first two rows the text "first" has already been converted when the second element fails,
// so a half-built list has to be released. In every row the value ends with no content and the
// type it had before, and the caller has nothing to clean up.
TEST(ConvertVariantToDbValue, FailingListsLeaveNothingBehind) {
    OwnedVariant inner(arrayVariant(VT_VARIANT, {I4(2)}));
    OwnedVariant withList(arrayVariant(VT_VARIANT, {Str(u"first"), I4(1)}));
    LONG index = 1;
    // The array gets its own copy of the inner one, so both owners can release theirs.
    SafeArrayPutElement(withList.v.parray, &index, &inner.v);
    OwnedVariant withLarge(arrayVariant(VT_VARIANT, {Str(u"first"), I8(1), Str(u"never")}));
    OwnedVariant bytes(arrayVariant(VT_UI1, {UI1(1)}));
    // Each of the two dimensions has a single element starting at 0, so what is refused is the
    // number of dimensions and not a size.
    SAFEARRAYBOUND bounds[2] = {{1, 0}, {1, 0}};
    ScopedVariant matrix;
    matrix.v.vt = VT_ARRAY | VT_VARIANT;
    matrix.v.parray = SafeArrayCreate(VT_VARIANT, 2, bounds);
    // Says it is an array but has no descriptor. It is refused with 11 like the two-dimensional
    // one, while 600 is for contents that have no conversion.
    ScopedVariant noArray;
    noArray.v.vt = VT_ARRAY | VT_VARIANT;
    noArray.v.parray = nullptr;

    const struct {
        const char* name;
        const VARIANT& v;
        DbResult result;
    } cases[] = {
        {"a list inside a list", withList.v, 600},
        {"an element without a value type", withLarge.v, 600},
        {"an array of bytes is not a list", bytes.v, 600},
        {"two dimensions", matrix.v, 11},
        {"no array", noArray.v, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Value value(QEBooleanValue);
        EXPECT_EQ(c.result, ConvertVariantToDbValue(c.v, value.value));
        EXPECT_EQ(uint32_t{DbValueKind_None}, value.value.kind);
        EXPECT_EQ(nullptr, value.value.content);
        EXPECT_EQ(uint32_t{QEBooleanValue}, value.value.valueType);
    }
    // The array itself is refused when it is not a list.
    Value value;
    ScopedVariant number(I4(1));
    // Called directly, because ConvertVariantToDbValue would take a number as a scalar and
    // succeed.
    EXPECT_EQ(600u, ConvertVariantArrayToDbValue(number.v, value.value));
    EXPECT_EQ(uint32_t{DbValueKind_None}, value.value.kind);
}

// The VARIANT passed in may hold a value, which is released in each outcome: replaced by an array,
// or left empty for an empty block or a bad handle. ConvertValueToVariant differs in both
// respects, as it expects an empty VARIANT and hides a failing blob.
TEST(HGlobalToByteArrayVariant, BytesAndHandles) {
    ScopedVariant v(Str(u"released first"));
    HGLOBAL blob = blobOf(Bytes("abc", 3));
    EXPECT_EQ(0u, HGlobalToByteArrayVariant(blob, v.v));
    EXPECT_EQ("abc", arrayBytes(v.v));
    EXPECT_EQ(0, v.v.parray->rgsabound[0].lLbound);
    // A lock count other than 0 would mean the conversion kept the block locked after copying.
    EXPECT_EQ(0u, GlobalFlags(blob) & GMEM_LOCKCOUNT) << "unlocked again";
    // The array is a copy: the block stays the caller's.
    std::memcpy(GlobalLock(blob), "xyz", 3);
    GlobalUnlock(blob);
    EXPECT_EQ("abc", arrayBytes(v.v));

    HGLOBAL empty = blobOf(Bytes());
    EXPECT_EQ(0u, HGlobalToByteArrayVariant(empty, v.v));
    EXPECT_EQ(VT_EMPTY, v.v.vt);
    GlobalFree(empty);
    GlobalFree(blob);
    ScopedVariant after(I4(1));
    // The handle has just been freed, so the call fails with 11, and the I4 put in beforehand must
    // be gone even so.
    EXPECT_EQ(11u, HGlobalToByteArrayVariant(blob, after.v));
    EXPECT_EQ(VT_EMPTY, after.v.vt);
    EXPECT_EQ(11u, HGlobalToByteArrayVariant(nullptr, after.v));
}

// Misuse is reported as an assertion and the flow goes on; input a caller may send (a list
// inside a list) is refused without one. The logging facade loads once per process, so the
// checks run in a child process.
ZX_TEST_CHILD(vtconvertAssertions) {
    zxtest::ChildChecks checks;
    zxtest::RecordingLogger recorder;
    // Assertions are switched on in the recorder and the folder is set before LoadLogger runs,
    // since loading happens once and settles which logger the process uses.
    recorder.setAssertionsEnabled(true);
    zxtest::setLoggerFolder(zxtest::recordingLoggerFolder());
    LoadLogger(-1, 0);
    // Without assertions enabled every row that expects one would fail, so this check names the
    // real cause first.
    ZX_CHILD_CHECK(checks, g_AssertionsEnabled.load());
    // Discards whatever was recorded while loading, so that the first row counts only its own
    // reports.
    recorder.take();

    const int32_t number = 5;
    ScopedVariant large(I8(1));
    OwnedVariant list(arrayVariant(VT_VARIANT, {I4(1)}));
    OwnedVariant nestedList(arrayVariant(VT_VARIANT, {I4(1), I4(2)}));
    {
        // The inner array can go at the end of this block because SafeArrayPutElement stores a
        // copy of it in nestedList.
        OwnedVariant element(arrayVariant(VT_VARIANT, {I4(3)}));
        LONG index = 1;
        SafeArrayPutElement(nestedList.v.parray, &index, &element.v);
    }
    // Freed at once to get a handle that was valid but no longer names a block.
    HGLOBAL gone = GlobalAlloc(GMEM_MOVEABLE, 4);
    GlobalFree(gone);

    const struct {
        const char* name;
        // Returns whether the outcome matches instead of the result itself, so a row can check
        // more than the code, such as the converted number.
        std::function<bool()> call; // true when the result is the one expected
        bool asserts;
    } cases[] = {
        {"unknown value type",
         [&] {
             ScopedVariant v;
             return ConvertValueToVariant(&number, 12, v.v) == DbErr_Unexpected;
         },
         true},
        {"a VARIANT that is not empty",
         [&] {
             ScopedVariant v(Str(u"old"));
             // The old text is reported but does not stop the conversion: the result is still 0
             // and the VARIANT holds 5.
             return ConvertValueToVariant(&number, QEInt32sValue, v.v) == 0 && v.v.lVal == 5;
         },
         true},
        {"a value type that converts",
         [&] {
             ScopedVariant v;
             return ConvertValueToVariant(&number, QEInt32sValue, v.v) == 0;
         },
         false},
        {"a 64-bit VARIANT into a buffer",
         [&] {
             int64_t buffer = 0;
             uint32_t type = 0;
             bool isNull = false;
             return ConvertVariantToBuffer(large.v, &buffer, 8, type, isNull) ==
                    DbErr_ConversionFailed;
         },
         true},
        {"a list as one value",
         [&] {
             void* buffer = nullptr;
             uint32_t type = 0;
             return ConvertVariantToValue(list.v, buffer, type) == DbErr_ConversionFailed;
         },
         true},
        {"a list inside a list",
         [&] {
             // Needs no clearing afterwards, because a failing conversion leaves the value without
             // content.
             DbValue value;
             InitDbValue(&value, QEUnknownValue);
             return ConvertVariantToDbValue(nestedList.v, value) == DbErr_ConversionFailed;
         },
         false},
        {"an array conversion of a scalar",
         [&] {
             DbValue value;
             InitDbValue(&value, QEUnknownValue);
             // A scalar given to the array conversion is a caller's mistake and asserts, while the
             // nested list above gives the same code silently because it can come from input.
             return ConvertVariantArrayToDbValue(large.v, value) == DbErr_ConversionFailed;
         },
         true},
        {"a global-memory handle that is gone",
         [&] {
             ScopedVariant v;
             return HGlobalToByteArrayVariant(gone, v.v) == DbErr_Unexpected;
         },
         true},
    };
    for (const auto& c : cases) {
        const bool result = c.call();
        // Taking the records also empties the recorder, so each row is judged by the assertions of
        // its own call.
        const size_t reported = recorder.take().size();
        // A row fails on a wrong result, on an expected assertion that did not come and on one
        // that was not expected. Only whether there were any counts, not how many.
        if (!result || (reported > 0) != c.asserts) {
            std::fprintf(stderr, "%s: result %s, %zu assertions\n", c.name,
                         result ? "as expected" : "wrong", reported);
            checks.check(false, c.name, __FILE__, __LINE__);
        }
    }
    // The number of failed checks goes back to the parent, where anything but 0 fails the test.
    return checks.failures();
}

TEST(VtconvertAssertions, MisuseIsReportedAndTheFlowGoesOn) {
    // The name must be the one given to ZX_TEST_CHILD, as it selects what the child runs. The
    // details of a failure are in the child's error output, because the parent sees only the exit
    // value.
    EXPECT_EQ(zxtest::ChildProcess("vtconvertAssertions").wait(), 0);
}

} // namespace
