// Field values converted into the engine's value buffers: every value type from each of
// SQLite's storage classes, range checks, texts as UTF-16 (long ones in the driver's own
// buffer), blobs as global memory, dates and times from ISO texts, Julian day numbers and Unix
// seconds, decimals, and the failures of values that do not convert.
#include "handsql.h"
#include "querybuilder.h"
#include "sqlitedriver.h"

#include "win/globalmem.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace sqlitetest;

namespace {

// One conversion: the expression is selected as a single column and read as valueType, and the
// text valueText makes of it is compared. Numbers, currencies and decimals are therefore checked
// to nine significant digits only.
struct ValueCase {
    const char* expression;
    uint32_t valueType;
    const char* expected; // null: the value does not convert
};

// Currency holds ten-thousandths in 64 bits: 922337203685478 would need 9223372036854780000, above
// the maximum 9223372036854775807. 2.00005 is the half step 20000.5, expected to go up to 20001,
// while -20000.5 goes up to -20000. In the date rows a real is a Julian day and an integer is Unix
// seconds: 2459951.5 is midnight on 2023-01-07, so 2459951.75 is 06:00, and 1673049600 is the same
// midnight, 19364 days of 86400 seconds.
const ValueCase kCases[] = {
    // Integers into every number type, with their ranges.
    {"42", QEInt8sValue, "42"},
    {"-128", QEInt8sValue, "-128"},
    {"128", QEInt8sValue, nullptr},
    {"255", QEInt8uValue, "255"},
    {"-1", QEInt8uValue, nullptr},
    {"-32768", QEInt16sValue, "-32768"},
    {"65536", QEInt16uValue, nullptr},
    {"2147483647", QEInt32sValue, "2147483647"},
    {"2147483648", QEInt32sValue, nullptr},
    {"4294967295", QEInt32uValue, "4294967295"},
    {"-9223372036854775808", QEInt64sValue, "-9223372036854775808"},
    {"9223372036854775807", QEInt64uValue, "9223372036854775807"},
    {"-1", QEInt64uValue, nullptr},
    {"42", QENumberValue, "42"},
    {"42", QECurrencyValue, "42"},
    {"922337203685478", QECurrencyValue, nullptr},
    {"42", QEBooleanValue, "1"},
    {"0", QEBooleanValue, "0"},
    {"42", QEStringValue, "42"},
    {"-42", QEDecimalValue, "-42"},
    {"42", QEBlobValue, nullptr},
    // Reals.
    {"2.75", QEInt32sValue, "2"},
    {"-2.75", QEInt32sValue, "-2"},
    {"1e300", QEInt64sValue, nullptr},
    {"2.75", QENumberValue, "2.75"},
    {"2.00005", QECurrencyValue, "2.0001"},
    {"-2.00005", QECurrencyValue, "-2"},
    {"0.5", QEBooleanValue, "1"},
    {"2.75", QEStringValue, "2.75"},
    {"5.0", QEStringValue, "5.0"},
    {"12.345", QEDecimalValue, "12.345"},
    {"-0.001", QEDecimalValue, "-0.001"},
    // Texts.
    {"'12'", QEInt32sValue, "12"},
    {"' 7 '", QEInt16sValue, "7"},
    {"'12.9'", QEInt32sValue, "12"},
    {"'abc'", QEInt32sValue, nullptr},
    {"''", QEInt32sValue, nullptr},
    {"'1.5e3'", QENumberValue, "1500"},
    {"'12.5'", QECurrencyValue, "12.5"},
    {"'yes'", QEBooleanValue, "1"},
    {"'FALSE'", QEBooleanValue, "0"},
    {"'2'", QEBooleanValue, "1"},
    {"'maybe'", QEBooleanValue, nullptr},
    {"'123456789012345678.25'", QEDecimalValue, "1.23456789e+17"},
    {"'1e2'", QEDecimalValue, "100"},
    {"'twelve'", QEDecimalValue, nullptr},
    {"'Grüße, 日本'", QEStringValue, "Grüße, 日本"},
    {"'memo'", QEMemoValue, "memo"},
    // Short ASCII texts are widened by the driver: at the end of its room and just beyond.
    {"'0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef'", QEStringValue,
     "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"},
    {"'0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdefX'", QEStringValue,
     "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdefX"},
    {"'0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdefX'", QEMemoValue,
     "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdefX"},
    {"''", QEStringValue, ""},
    {"'ab'", QEBlobValue, "6162"},
    // Blobs.
    {"X'00FF10'", QEBlobValue, "00FF10"},
    {"X''", QEBlobValue, ""},
    {"X'00'", QEStringValue, nullptr},
    {"X'00'", QEInt32sValue, nullptr},
    // Dates and times in every storage form.
    {"'2023-01-07'", QEDateValue, "2023-01-07"},
    {"2459951.5", QEDateValue, "2023-01-07"},
    {"2459951.99", QEDateValue, "2023-01-07"},
    {"1673049600", QEDateValue, "2023-01-07"},
    {"'2023-01-07 10:20:30'", QEDateValue, "2023-01-07"},
    {"'10:20'", QEDateValue, nullptr},
    {"'2023-02-29'", QEDateValue, nullptr},
    {"'2024-02-29'", QEDateValue, "2024-02-29"},
    {"'2023-1-7'", QEDateValue, nullptr},
    {"'tomorrow'", QEDateValue, nullptr},
    {"'2023-01-07 10:20:30.250'", QEDatetimeValue, "2023-01-07 10:20:30"},
    {"'2023-01-07T10:20'", QEDatetimeValue, "2023-01-07 10:20:00"},
    {"'2023-01-07'", QEDatetimeValue, "2023-01-07 00:00:00"},
    {"2459951.75", QEDatetimeValue, "2023-01-07 06:00:00"},
    {"1673087400", QEDatetimeValue, "2023-01-07 10:30:00"},
    {"-86400", QEDatetimeValue, "1969-12-31 00:00:00"},
    {"'2023-01-07 10:20:30+02:00'", QEDatetimeValue, nullptr},
    {"'2023-01-07 10:20:30Z'", QEDatetimeValue, nullptr},
    {"'2023-01-07 24:00'", QEDatetimeValue, nullptr},
    {"'10:20:30'", QETimeValue, "10:20:30"},
    {"'10:20'", QETimeValue, "10:20:00"},
    {"'2023-01-07 23:59:59'", QETimeValue, "23:59:59"},
    {"2459951.75", QETimeValue, "06:00:00"},
    {"'10:60'", QETimeValue, nullptr},
    {"X'01'", QEDateValue, nullptr},
    // Texts read as numbers or dates beyond the short ASCII ones.
    {"printf('%80s', '2023-01-07')", QEDateValue, "2023-01-07"},
    {"printf('%70s', '42')", QEInt32sValue, "42"},
    {"'2023-01-07 ü'", QEDateValue, nullptr},
    {"'１２'", QEInt32sValue, nullptr},
    {"'12€'", QENumberValue, nullptr},
    // Types without a form.
    {"1", QEPointerValue, nullptr},
    {"1", QEInterfacePtrValue, nullptr},
    {"1", 12, nullptr},
};

// A new fixture is made for each case, so each one logs on by itself. The rowset is a local of the
// test body and closes before this member logs off.
class SqliteValueTest : public ::testing::TestWithParam<ValueCase> {
protected:
    Connection connection;
};

TEST_P(SqliteValueTest, ConvertsOrFails) {
    const ValueCase& c = GetParam();
    std::u16string command = u"SELECT " + u16(c.expression);
    Rowset rowset = commandRowset(connection, command.c_str());
    ASSERT_EQ(DbErr_NoError, rowset.read(DbRead_First).code);
    Outcome failure;
    // Passing failure keeps Rowset::value from reporting a failed conversion as a test failure:
    // the code and message come back in the outcome instead. A null value would give "NULL"
    // without an error, so it cannot pass for a failed conversion.
    std::string value = rowset.value(rowset.bind(1), c.valueType, &failure);
    if (c.expected) {
        EXPECT_EQ(DbErr_NoError, failure.code) << u8(failure.message);
        EXPECT_EQ(c.expected, value);
    } else {
        EXPECT_EQ(DbErr_ConversionFailed, failure.code) << value;
        EXPECT_NE(std::string::npos, u8(failure.message).find("cannot be read as"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SqliteValueTest, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<ValueCase>& param) {
        // The index makes the names unique where an expression occurs more than once, as 42 does.
        // testName turns the space and the signs into '_', so the first case is 0_42.
        return testName((std::to_string(param.index) + " " + param.param.expression).c_str());
    });

// Calls DbReadFieldValue directly, since Rowset::value gives only a text and frees what the driver
// allocated, while these tests look at the buffer, the flags and the raw parts.
class SqliteValueBufferTest : public ::testing::Test {
protected:
    // Reads the first row's column with a buffer of the given size.
    struct Read {
        DbResult code;
        uint16_t isNull;
        uint32_t valueType;
        uint32_t flags;
        void* buffer;
    };
    // Binds column 1 and reads it from the current record, so the rowset must have been moved to
    // one first. The buffer that comes back is block, memory of the driver or a blob's handle;
    // nothing is freed here, so the caller has to do it.
    Read read(const Rowset& rowset, uint32_t valueType, void* block, uint32_t size) {
        Read result{};
        // An in and out argument: the driver may replace the pointer, which is how the tests see
        // whether block was used.
        result.buffer = block;
        result.isNull = 1;
        result.valueType = QEUnknownValue;
        DbErrorInfo* chain = nullptr;
        result.code = driver().DbReadFieldValue(rowset.handle(), rowset.bind(1), valueType, 0,
                                                &result.buffer, size, &result.isNull,
                                                &result.valueType, &result.flags, &chain);
        outcomeOf(0, chain);
        return result;
    }

    Connection connection;
};

TEST_F(SqliteValueBufferTest, NullsOfEveryType) {
    Rowset rowset = commandRowset(connection, u"SELECT NULL");
    ASSERT_EQ(DbErr_NoError, rowset.read(DbRead_First).code);
    for (uint32_t type : {QEInt32sValue, QEStringValue, QEBlobValue, QEDateValue, QEUnknownValue}) {
        alignas(8) unsigned char block[64];
        Read result = read(rowset, type, block, sizeof block);
        EXPECT_EQ(DbErr_NoError, result.code);
        EXPECT_EQ(1, result.isNull);
        // A null leaves the caller's buffer in place, so there is nothing to free.
        EXPECT_EQ(block, result.buffer);
    }
}

TEST_F(SqliteValueBufferTest, TextThatDoesNotFitComesInTheDriversBuffer) {
    // 3000 times x and a final mark: 3001 UTF-16 units and the terminator take 6004 bytes, far
    // over the 1024 of block. The mark at the end shows that the tail was not cut.
    Rowset rowset = commandRowset(connection, u"SELECT printf('%.*c', 3000, 'x') || '!'");
    ASSERT_EQ(DbErr_NoError, rowset.read(DbRead_First).code);
    alignas(8) unsigned char block[1024];
    Read result = read(rowset, QEMemoValue, block, sizeof block);
    ASSERT_EQ(DbErr_NoError, result.code);
    // This has to stop the test, because DbFreeFieldValue below would otherwise be given the
    // address of a stack array.
    ASSERT_NE(static_cast<void*>(block), result.buffer);
    EXPECT_EQ(0u, result.flags & DbValue_DoNotFreeBuffer);
    std::u16string text(static_cast<const char16_t*>(result.buffer));
    EXPECT_EQ(3001u, text.size());
    EXPECT_EQ(u'!', text.back());
    EXPECT_EQ(DbErr_NoError, driver().DbFreeFieldValue(result.buffer));
    // A fixed-size value does not fit a buffer too small either.
    Rowset number = commandRowset(connection, u"SELECT 7");
    ASSERT_EQ(DbErr_NoError, number.read(DbRead_First).code);
    // The size passed is 4 although block is larger, and a 64-bit integer needs 8, so the driver
    // has to use its own memory again.
    result = read(number, QEInt64sValue, block, 4);
    ASSERT_NE(static_cast<void*>(block), result.buffer);
    int64_t value = 0;
    std::memcpy(&value, result.buffer, sizeof value);
    EXPECT_EQ(7, value);
    driver().DbFreeFieldValue(result.buffer);
}

TEST_F(SqliteValueBufferTest, BlobsComeAsGlobalMemory) {
    Rowset rowset = commandRowset(connection, u"SELECT logo FROM customers WHERE id = 1");
    ASSERT_EQ(DbErr_NoError, rowset.read(DbRead_First).code);
    alignas(8) unsigned char block[1024];
    Read result = read(rowset, QEUnknownValue, block, sizeof block);
    ASSERT_EQ(DbErr_NoError, result.code);
    EXPECT_EQ(uint32_t(QEBlobValue), result.valueType) << "the column's own type";
    // For a blob the pointer slot holds the global-memory handle itself, not the address of the
    // bytes, so the data is reached through GlobalLock.
    HGLOBAL blob = result.buffer;
    EXPECT_EQ(0u, GlobalFlags(blob) & GMEM_INVALID_HANDLE);
    ASSERT_EQ(8u, GlobalSize(blob));
    auto* bytes = static_cast<const unsigned char*>(GlobalLock(blob));
    EXPECT_EQ(0x89, bytes[0]);
    EXPECT_EQ('P', bytes[1]);
    GlobalUnlock(blob);
    EXPECT_EQ(DbErr_NoError, driver().DbFreeBlob(blob));
    // GlobalFlags answers GMEM_INVALID_HANDLE for a handle that no longer exists, which shows that
    // DbFreeBlob released the memory.
    EXPECT_EQ(GMEM_INVALID_HANDLE, GlobalFlags(blob));
}

// Compares the three fields themselves, because valueText drops the nanoseconds and has no form of
// its own for a missing part.
TEST_F(SqliteValueBufferTest, DatesKeepTheirParts) {
    struct Case {
        const char16_t* expression;
        uint32_t valueType;
        // A part that the value lacks is -1: seconds for a date, julianDay for a time. A date-time
        // at midnight has 0 seconds instead.
        DbDateTime expected;
    };
    // julianDay is the whole part of the Julian day at midnight: 2000-01-01 begins at 2451544.5,
    // so noon, 2451545.0, still belongs to day 2451544 and has 43200 seconds. Doubles of this size
    // lie about 4.7e-10 apart, so 2451545.4999999999 is nearest to 2451545.5, the midnight that
    // begins day 2451545.
    const Case cases[] = {
        {u"'2000-01-01 12:00:00.250'", QEDatetimeValue, {2451544, 43200, 250000000}},
        {u"'2000-01-01'", QEDateValue, {2451544, -1, 0}},
        {u"'12:00:00.5'", QETimeValue, {-1, 43200, 500000000}},
        {u"2451545.0", QEDatetimeValue, {2451544, 43200, 0}},
        {u"2451544.5", QEDatetimeValue, {2451544, 0, 0}},
        {u"2451545.4999999999", QEDatetimeValue, {2451545, 0, 0}},
        {u"'1899-12-30'", QEDateValue, {2415018, -1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(u8(c.expression));
        std::u16string command = u"SELECT " + std::u16string(c.expression);
        Rowset rowset = commandRowset(connection, command.c_str());
        ASSERT_EQ(DbErr_NoError, rowset.read(DbRead_First).code);
        alignas(8) unsigned char block[64];
        Read result = read(rowset, c.valueType, block, sizeof block);
        ASSERT_EQ(DbErr_NoError, result.code);
        DbDateTime value;
        std::memcpy(&value, result.buffer, sizeof value);
        EXPECT_EQ(c.expected.julianDay, value.julianDay);
        EXPECT_EQ(c.expected.seconds, value.seconds);
        EXPECT_EQ(c.expected.nanoseconds, value.nanoseconds);
    }
}

TEST_F(SqliteValueBufferTest, SampleColumnsInTheirOwnTypes) {
    QueryBuilder query;
    DbTableInfo* c = query.table(u"customers", u"c");
    for (auto [name, type] : std::initializer_list<std::pair<const char16_t*, uint32_t>>{
             {u"id", QEInt64sValue},
             {u"name", QEStringValue},
             {u"credit_limit", QENumberValue},
             {u"joined", QEDatetimeValue},
             {u"is_active", QEBooleanValue},
             {u"notes", QEMemoValue},
             {u"logo", QEBlobValue}})
        query.require(newField(c, name, type));
    // Sorting by id fixes the row order, so that rows[3] is the customer with id 4.
    query.sortBy(newField(c, u"id", QEInt64sValue));
    Rowset rowset(connection, QueryType_Tables, query.definition(), query.options(), nullptr);
    Rows rows = rowset.rows(query.columnTypes());
    ASSERT_EQ(6u, rows.size());
    EXPECT_EQ((std::vector<std::string>{"1", "Alder & Sons", "5000", "2019-03-04 10:20:30", "1",
                                        "Pays early.", "89504E470D0A1A0A"}),
              rows[0]);
    EXPECT_EQ((std::vector<std::string>{"4", "Cedar {?x} Co", "800", "2021-07-05 06:00:00", "1",
                                        "Joined as a Julian day.", "NULL"}),
              rows[3]);
    // Nulls come through each of these types as NULL, the Boolean included, and not as 0 or an
    // empty text.
    EXPECT_EQ(
        (std::vector<std::string>{"5", "dune market", "2500", "NULL", "NULL", "NULL", "NULL"}),
        rows[4]);
}

} // namespace
