// Inner classes of the SQLite driver that need no database: date and time texts and numbers,
// declared types, table names and identifiers, and the rendering of SQL with its values.
#include "columntype.h"
#include "datetimetext.h"
#include "drivererror.h"
#include "sqltext.h"
#include "tablename.h"

#include "zxdb_shared/zxdb_datehelpers.h"
#include "zxdb_shared/zxdb_qeenums.h"

#include <gtest/gtest.h>

using namespace zxsqlite;

namespace {

// Gives an absent text a visible form, so that both outcomes can be compared with plain strings.
std::string text8(const std::optional<Text>& text) {
    return text ? toUtf8(*text) : std::string("<none>");
}

TEST(SqliteDateTimeText, ParsesTheIsoForms) {
    // The day is a Julian day number and the seconds count from midnight; -1 in either means that
    // the text has no such part. For refused texts the three numbers are not compared.
    struct Case {
        const char16_t* text;
        bool parses;
        int32_t day;
        int32_t seconds;
        uint32_t nanoseconds;
    };
    // 23:59:59 is 23 * 3600 + 59 * 60 + 59 = 86399 seconds. A tenth digit of the fraction is cut
    // off, not rounded. Dates before 1582-10-15 follow the Julian calendar, which gives 1721423
    // for 0001-01-01. Spaces around the text are allowed, but a second one between date and time,
    // a time zone, or a point without digits is refused.
    const Case cases[] = {
        {u"2000-01-01", true, 2451544, -1, 0},
        {u" 2000-01-01 ", true, 2451544, -1, 0},
        {u"2000-01-01 00:00", true, 2451544, 0, 0},
        {u"2000-01-01T23:59:59.999999999", true, 2451544, 86399, 999999999},
        {u"2000-01-01 12:00:00.1234567891", true, 2451544, 43200, 123456789},
        {u"12:30", true, -1, 45000, 0},
        {u"1582-10-15", true, 2299160, -1, 0},
        {u"0001-01-01", true, 1721423, -1, 0},
        {u"0000-01-01", false, 0, 0, 0},
        {u"2000-13-01", false, 0, 0, 0},
        {u"2000-01-01 12:00:00.", false, 0, 0, 0},
        {u"2000-01-01 12:00:00 +01:00", false, 0, 0, 0},
        {u"2000-01-01  12:00", false, 0, 0, 0},
        {u"20000-01-01", false, 0, 0, 0},
        {u"12:3", false, 0, 0, 0},
        {u"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.text));
        auto parsed = parseDateTimeText(c.text);
        ASSERT_EQ(c.parses, parsed.has_value());
        if (!parsed)
            continue;
        EXPECT_EQ(c.day, parsed->value.julianDay);
        EXPECT_EQ(c.seconds, parsed->value.seconds);
        EXPECT_EQ(c.nanoseconds, parsed->value.nanoseconds);
    }
}

TEST(SqliteDateTimeText, JulianDaysRoundToMillisecondsAcrossMidnight) {
    // Julian days start at noon, so a fraction of .5 is midnight. This value lies within a
    // millisecond of the midnight that opens 2000-01-02, and must give that day with 0 seconds,
    // not second 86400 of the day before.
    auto value = dateTimeFromJulianDay(2451545.4999999999);
    ASSERT_TRUE(value);
    EXPECT_EQ(2451545, value->julianDay) << "rounding up to midnight starts the next day";
    EXPECT_EQ(0, value->seconds);
    EXPECT_FALSE(dateTimeFromJulianDay(1.0 / 0.0));
    EXPECT_FALSE(dateTimeFromJulianDay(0.0)) << "before the year 1";
    // One second before 1970 belongs to the previous day, so the division into days has to round
    // down and not towards zero.
    auto epoch = dateTimeFromUnixSeconds(-1);
    ASSERT_TRUE(epoch);
    EXPECT_EQ("1969-12-31 23:59:59", text8(formatDateTime(*epoch, false)));
}

TEST(SqliteDateTimeText, FormatsFixedWidthTexts) {
    // 3723 seconds are 1 hour, 2 minutes and 3 seconds, and 45000000 nanoseconds are 45
    // milliseconds, shown as .045.
    DbDateTime value{2451544, 3723, 45000000};
    EXPECT_EQ("2000-01-01", text8(formatDate(value)));
    EXPECT_EQ("01:02:03.045", text8(formatTime(value, false)));
    EXPECT_EQ("2000-01-01 01:02:03.045", text8(formatDateTime(value, true)));
    DbDateTime whole{2451544, 3723, 0};
    // Without the flag a fraction appears when there is one, as above, and is left out for whole
    // seconds. With the flag the three digits are written even when they are zero.
    EXPECT_EQ("01:02:03", text8(formatTime(whole, false)));
    EXPECT_EQ("01:02:03.000", text8(formatTime(whole, true)));
    // A date without a time counts as midnight in a combined text, but has no time text of its
    // own.
    DbDateTime dateOnly{2451544, -1, 0};
    EXPECT_EQ("2000-01-01 00:00:00", text8(formatDateTime(dateOnly, false)));
    EXPECT_EQ("<none>", text8(formatTime(dateOnly, false)));
    DbDateTime timeOnly{-1, 10, 0};
    EXPECT_EQ("<none>", text8(formatDate(timeOnly)));
}

TEST(SqliteColumnType, FromDeclaredTypes) {
    struct Case {
        const char16_t* declared;
        uint32_t valueType;
        uint32_t fieldSize;
        uint32_t precision;
    };
    // String sizes are in bytes, two for each character: VARCHAR(40) gives 80. The size stops at
    // 131070, which NVARCHAR(100000) would pass with 200000 and which also serves when no length
    // is declared. Case and repeated spaces do not matter, an unknown name containing INT is an
    // integer, and any other unknown name is a number.
    const Case cases[] = {
        {u"INTEGER", QEInt64sValue, 8, 0},
        {u"int", QEInt64sValue, 8, 0},
        {u"unsigned  big   int", QEInt64sValue, 8, 0},
        {u"MEDIUMINT", QEInt32sValue, 4, 0},
        {u"SMALLINT", QEInt16sValue, 2, 0},
        {u"TINYINT", QEInt8uValue, 1, 0},
        {u"BOOLEAN", QEBooleanValue, 2, 0},
        {u"DOUBLE PRECISION", QENumberValue, 8, 0},
        {u"DECIMAL(10, 2)", QENumberValue, 8, 10},
        {u"MONEY", QECurrencyValue, 8, 0},
        {u"DATE", QEDateValue, 12, 0},
        {u"TIMESTAMP", QEDatetimeValue, 12, 0},
        {u"VARCHAR(40)", QEStringValue, 80, 0},
        {u"NVARCHAR(100000)", QEStringValue, 131070, 0},
        {u"TEXT", QEStringValue, 131070, 0},
        {u"CLOB", QEMemoValue, 0, 0},
        {u"BLOB", QEBlobValue, 0, 0},
        {u"", QEStringValue, 131070, 0},
        {u"BIGSERIAL INTEGERISH", QEInt64sValue, 8, 0},
        {u"LONG VARCHAR", QEStringValue, 131070, 0},
        {u"SOMETHING", QENumberValue, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.declared));
        ColumnType type = ColumnType::fromDeclaredType(c.declared);
        EXPECT_EQ(c.valueType, type.valueType);
        EXPECT_EQ(c.fieldSize, type.fieldSize);
        EXPECT_EQ(c.precision, type.precision);
    }
}

TEST(SqliteTableName, SplitsQuotedParts) {
    struct Case {
        const char16_t* text;
        std::vector<std::u16string> parts;
        bool valid;
    };
    // A dot inside quotes does not split, and a doubled quote gives one quote. An empty part, a
    // quote left open, text after a closing quote and an empty name are refused as a whole.
    const Case cases[] = {
        {u"t", {u"t"}, true},
        {u"aux.t", {u"aux", u"t"}, true},
        {u"\"a.b\".\"c\"\"d\"", {u"a.b", u"c\"d"}, true},
        {u"[x y].`z`", {u"x y", u"z"}, true},
        {u"a..b", {}, false},
        {u"\"open", {}, false},
        {u"\"a\"b", {}, false},
        {u"", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.text));
        auto parts = splitTableName(c.text);
        ASSERT_EQ(c.valid, parts.has_value());
        if (parts) {
            EXPECT_EQ(c.parts, *parts);
        }
    }
    // The main schema is left out in any letter case, while another schema stays as a prefix.
    EXPECT_EQ(u"t", qualifiedTableName(u"MAIN", u"t"));
    EXPECT_EQ(u"aux.t", qualifiedTableName(u"aux", u"t"));
}

TEST(SqliteSqlText, QuotesIdentifiers) {
    EXPECT_EQ(u"\"a\"\"b\"", quoteIdentifier(u"a\"b"));
    EXPECT_EQ(u"\"x; DROP\"", quoteIdentifier(u"x; DROP"));
    // A character outside the basic plane takes two UTF-16 units, which must pass through
    // together; each half alone is refused below.
    std::u16string pair = u"\xD83D\xDE00";
    EXPECT_EQ(u"\"" + pair + u"\"", quoteIdentifier(pair));
    // The length 3 is given because the literal would otherwise end at its zero character.
    for (std::u16string bad :
         {std::u16string(), std::u16string(u"a\0b", 3), std::u16string(1, char16_t(0xDC00)),
          std::u16string(1, char16_t(0xD800))}) {
        EXPECT_THROW(quoteIdentifier(bad), DriverError);
    }
}

TEST(SqliteSqlText, RendersNamedParametersAndLiterals) {
    SqlText sql;
    sql.append(u"a = ").appendValue(BoundValue::integer(-3));
    // The digit follows the first value directly. Without the space that render adds, :zx1 and 0
    // would become the different parameter :zx10.
    sql.append(u"0 AND b = ").appendValue(BoundValue::text(u"it's"));
    // Displayed as 2.0, so the literal stays a real number and is not read as an integer.
    sql.append(u" AND c = ").appendValue(BoundValue::real(2));
    sql.append(u" AND d = ").appendValue(BoundValue());
    sql.append(u" AND e = ").appendValue(BoundValue::bytes({0xAB}));
    SqlText::Rendered rendered = sql.render();
    EXPECT_EQ(u"a = :zx1 0 AND b = :zx2 AND c = :zx3 AND d = :zx4 AND e = :zx5", rendered.sql);
    // Stops the test before the first element is read from a list that might be empty.
    ASSERT_EQ(5u, rendered.values.size());
    EXPECT_EQ(-3, *rendered.values[0].asInteger());
    EXPECT_EQ(u"a = (-3)0 AND b = 'it''s' AND c = 2.0 AND d = NULL AND e = X'AB'",
              sql.renderForDisplay());
}

} // namespace
