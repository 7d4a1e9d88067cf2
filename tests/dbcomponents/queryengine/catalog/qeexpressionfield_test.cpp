// Expression fields made on a connection: their generated names, the connection's list of
// them, the gates of a closed connection and of a driver without expressions, and the parse
// through the driver (SQLite's, and the fake's, whose log shows when the driver is asked).
#include "catalogtesting.h"

#include "iqeexpressionfield.h"

#include "zxdb_shared/zxdb_capabilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using zxtest::takeRaised;
using zxtest::textOf;
using zxtest::utf8Of;

// CreateExpressionField gives this code on a connection that is not open, unless both the value
// type and the size come with the call.
constexpr HRESULT kClosed = HRESULT(0x80049014u);

// Tests run on the base fixture's fake driver or on SQLite. Errors raised by a call stay pending
// until takeRaised collects them, so a test that expects a message takes it before making another
// call that can fail.
class ExpressionFieldTest : public zxtest::CatalogTest {
protected:
    // An open connection on the fake that takes expression fields.
    CComPtr<IQEConnection> openFakeWithExpressions() {
        // The flag is set before the connection opens, so it is in place whenever the connection
        // asks for it. Without it creation ends in E_NOTIMPL.
        fake_.setInfo(DbInfo_ExpressionsSupported, 1);
        return openFake();
    }
    // With the default type and size the new field is unparsed, which needs an open connection. An
    // empty name asks for a generated one. A failed creation is recorded and a null pointer
    // returned, because the fatal gtest assertions cannot be used in a function that returns a
    // value.
    static CComPtr<IQEExpressionField> create(IQEConnection* connection, const char16_t* text,
                                              const char16_t* name = u"",
                                              QEValueTypeEnum type = QEUnknownValue,
                                              LONG size = 0) {
        CComBSTR expression(text);
        CComBSTR fieldName(name);
        CComPtr<IQEExpressionField> field;
        EXPECT_EQ(S_OK, connection->CreateExpressionField(expression, fieldName, type, size, 0, 0,
                                                          &field))
            << utf8Of(takeRaised().message);
        return field;
    }
    // The names are copied as strings and the collection is released on return, so calling this
    // leaves no reference that would keep a field alive.
    static std::vector<std::u16string> listed(IQEConnection* connection) {
        CComPtr<IQEFields> fields;
        EXPECT_EQ(S_OK, connection->get_ExpressionFields(&fields));
        return fields ? zxtest::fieldNames(fields) : std::vector<std::u16string>();
    }
    // Whether the field is parsed, its type and its size, read without parsing first.
    static std::string typeOf(IQEExpressionField* field) {
        // IsParsed has to be read first: on an unparsed field the two getters below go to the
        // driver, and a success there would turn "unparsed" into "parsed".
        VARIANT_BOOL parsed = 7;
        field->get_IsParsed(&parsed);
        // Both outputs start at values that no test expects, so "255/0" after a failed parse shows
        // that the getters write their outputs even when they fail.
        QEValueTypeEnum type = QEValueTypeEnum(-1);
        LONG size = -1;
        field->get_DataType(&type);
        field->get_FieldSize(&size);
        return std::string(parsed ? "parsed " : "unparsed ") + std::to_string(type) + "/" +
               std::to_string(size);
    }
};

TEST_F(ExpressionFieldTest, GeneratedNamesAreNeverReused) {
    CComPtr<IQEConnection> connection = openFakeWithExpressions();
    CComPtr<IQEExpressionField> first = create(connection, u"a + 1");
    CComPtr<IQEExpressionField> second = create(connection, u"a + 2");
    // The given name differs from a generated one only in case, yet number 3 counts as used and
    // the next generated name is Expression4. The same result would come from a counter that moves
    // with every field and from one that skips taken names.
    CComPtr<IQEExpressionField> taken = create(connection, u"a + 3", u"expression3");
    CComPtr<IQEExpressionField> fourth = create(connection, u"a + 4");
    EXPECT_EQ((std::vector<std::u16string>{u"Expression1", u"Expression2", u"expression3",
                                           u"Expression4"}),
              (std::vector<std::u16string>{textOf<IQEField>(first, &IQEField::get_Name),
                                           textOf<IQEField>(second, &IQEField::get_Name),
                                           textOf<IQEField>(taken, &IQEField::get_Name),
                                           textOf<IQEField>(fourth, &IQEField::get_Name)}));
    // The counter goes on after a field is gone.
    first = nullptr;
    // Expression1 is free by now, so a search for the lowest unused name would return it here
    // instead of Expression5.
    CComPtr<IQEExpressionField> fifth = create(connection, u"a + 5");
    EXPECT_EQ(u"Expression5", textOf<IQEField>(fifth, &IQEField::get_Name));
}

TEST_F(ExpressionFieldTest, TheConnectionListsOnlyTheFieldsStillHeld) {
    CComPtr<IQEConnection> connection = openFakeWithExpressions();
    CComPtr<IQEExpressionField> kept = create(connection, u"a", u"kept");
    CComPtr<IQEExpressionField> released = create(connection, u"b", u"released");
    std::vector<std::u16string> names = listed(connection);
    // The order of the connection's list is not part of what is checked, so the names are sorted
    // before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::u16string>{u"kept", u"released"}), names);
    // This second list is held on purpose: it has its own reference to each field, so the field
    // named "released" outlives the test's pointer to it and goes only with the list.
    CComPtr<IQEFields> before;
    ASSERT_EQ(S_OK, connection->get_ExpressionFields(&before));
    released = nullptr;
    before = nullptr; // the list held it too
    EXPECT_EQ((std::vector<std::u16string>{u"kept"}), listed(connection));
    // Both lists are held at the same time. If the first were released before the second was made,
    // the second could get the same address and the comparison would mean nothing.
    CComPtr<IQEFields> again;
    ASSERT_EQ(S_OK, connection->get_ExpressionFields(&again));
    CComPtr<IQEFields> another;
    ASSERT_EQ(S_OK, connection->get_ExpressionFields(&another));
    EXPECT_NE(again.p, another.p) << "a new list each call";
    EXPECT_EQ(HRESULT(0x80049006u), again->Add(kept)) << "read-only";

    CComPtr<IQEConnection> owner;
    ASSERT_EQ(S_OK, kept->get_Connection(&owner));
    EXPECT_EQ(connection.p, owner.p);
}

TEST_F(ExpressionFieldTest, AClosedConnectionTakesOnlyFieldsWithTypeAndSize) {
    fake_.setInfo(DbInfo_ExpressionsSupported, 1);
    // This connection is made but not opened, so there is no driver session that could work out a
    // type.
    CComPtr<IQEConnection> connection = connect();
    struct Case {
        QEValueTypeEnum type;
        LONG size;
        HRESULT expected;
    };
    // Either missing half is enough for a refusal: an unknown type with size 8 fails, and so does
    // a number with size 0. Only the pair of a number and size 8 leaves nothing to ask the driver.
    for (const Case& c : {Case{QEUnknownValue, 8, kClosed}, Case{QENumberValue, 0, kClosed},
                          Case{QEUnknownValue, 0, kClosed}, Case{QENumberValue, 8, S_OK}}) {
        CComBSTR text(u"a * 2");
        CComPtr<IQEExpressionField> field;
        EXPECT_EQ(c.expected,
                  connection->CreateExpressionField(text, nullptr, c.type, c.size, 0, 0, &field))
            << c.type << "/" << c.size;
        // The error is taken in every round, so a message from one case cannot be read as the
        // result of the next.
        const zxtest::Raised raised = takeRaised();
        if (c.expected == kClosed) {
            EXPECT_EQ(u"This operation is not valid for a closed connection.", raised.message);
        } else {
            EXPECT_EQ("parsed 6/8", typeOf(field)) << "no driver call";
        }
    }
    // The count is read after typeOf has fetched type and size, so it covers those reads as well
    // as the creation.
    EXPECT_EQ(0u, callCount("DbParseExpressionOnServer"));
}

TEST_F(ExpressionFieldTest, BadArgumentsAndADriverWithoutExpressions) {
    // The expression flag is left unset here. The null output and the empty text still get their
    // own codes, so the arguments are checked before the driver's abilities.
    CComPtr<IQEConnection> connection = openFake();
    CComBSTR text(u"a");
    CComBSTR empty(u"");
    CComPtr<IQEExpressionField> field;
    EXPECT_EQ(E_POINTER,
              connection->CreateExpressionField(text, nullptr, QENumberValue, 8, 0, 0, nullptr));
    EXPECT_EQ(E_INVALIDARG,
              connection->CreateExpressionField(empty, nullptr, QENumberValue, 8, 0, 0, &field));
    // A full type and size do not help here: a driver without expressions refuses even a field
    // that would need no parse.
    EXPECT_EQ(E_NOTIMPL,
              connection->CreateExpressionField(text, nullptr, QENumberValue, 8, 0, 0, &field));
    EXPECT_EQ(u"Expression Fields are not supported by this connection.", takeRaised().message);
    EXPECT_EQ(nullptr, field.p);
    EXPECT_EQ(E_POINTER, connection->get_ExpressionFields(nullptr));
}

TEST_F(ExpressionFieldTest, SqliteParsesAnExpressionOverATable) {
    CComPtr<IQEConnection> connection = openSqlite();
    CComPtr<IQEExpressionField> field = create(connection, u"price * 2", u"double price");
    CComPtr<IQETables> tables;
    ASSERT_EQ(S_OK, field->get_Tables(&tables));
    // The collection from get_Tables belongs to the field, so adding to it changes what Parse
    // uses. The table has to be there before the parse, since it is what gives "price" a meaning.
    ASSERT_EQ(S_OK, tables->Add(tableOf(connection, u"products")));
    EXPECT_EQ(S_OK, field->Parse()) << utf8Of(takeRaised().message);
    EXPECT_EQ("parsed 6/8", typeOf(field));

    CComPtr<IQEExpressionField> rejected = create(connection, u"price *", u"broken");
    CComPtr<IQETables> same;
    ASSERT_EQ(S_OK, rejected->get_Tables(&same));
    ASSERT_EQ(S_OK, same->Add(tableOf(connection, u"products")));
    // The text lacks its right operand. Just failure is checked, and the message is taken before
    // typeOf, whose getters ask the driver again and can raise errors of their own.
    EXPECT_TRUE(FAILED(rejected->Parse()));
    EXPECT_FALSE(takeRaised().message.empty()) << "the driver's message";
    EXPECT_EQ("unparsed 255/0", typeOf(rejected));
}

TEST_F(ExpressionFieldTest, TheDriverIsAskedOnlyWhileTheTypeIsUnknown) {
    addFakeTable(u"T", {{u"a", QENumberValue, 8}});
    CComPtr<IQEConnection> connection = openFakeWithExpressions();
    scriptResult("DbParseExpressionOnServer", 1, 0, 0);

    // Type and size are both given, so the field counts as parsed from the start and its getters
    // answer without the driver.
    CComPtr<IQEExpressionField> known = create(connection, u"a", u"k", QENumberValue, 8);
    EXPECT_EQ("parsed 6/8", typeOf(known));
    EXPECT_EQ(0u, callCount("DbParseExpressionOnServer"));

    // A known type without a size is not parsed: the first read asks, later ones do not.
    CComPtr<IQEExpressionField> sized = create(connection, u"a / 3", u"s", QEStringValue, 0);
    QEValueTypeEnum type = QEUnknownValue;
    ASSERT_EQ(S_OK, sized->get_DataType(&type));
    EXPECT_EQ(QENumberValue, type) << "the driver's type replaces the given one";
    EXPECT_EQ("parsed 6/8", typeOf(sized));
    // Three reads that could have parsed were made by now, one get_DataType and the two in typeOf,
    // but the first one's result was kept, so the log holds one call.
    const auto calls = fake_.callsTo("DbParseExpressionOnServer");
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(0u, calls[0].arg1) << "an empty table list hands over no table";
    EXPECT_EQ(u"a / 3", calls[0].text);

    CComPtr<IQETables> tables;
    ASSERT_EQ(S_OK, sized->get_Tables(&tables));
    ASSERT_EQ(S_OK, tables->Add(tableOf(connection, u"T")));
    // Parse asks the driver even for a field that is already parsed. If it did not, the last
    // logged call would still be the earlier one with 0 tables instead of 1.
    ASSERT_EQ(S_OK, sized->Parse());
    EXPECT_EQ(1u, fake_.callsTo("DbParseExpressionOnServer").back().arg1);
}

TEST_F(ExpressionFieldTest, AFailedParseLeavesTheFieldUnparsed) {
    CComPtr<IQEConnection> connection = openFakeWithExpressions();
    // The field starts out parsed as 6/8. The failed Parse discards that, which is why typeOf
    // later gives 255/0 and not the values passed here.
    CComPtr<IQEExpressionField> field = create(connection, u"a", u"f", QENumberValue, 8);
    const ZxFakeError chain[] = {{12, u"bad expression", 5}};
    scriptResult("DbParseExpressionOnServer", 1, 0, 12, {chain[0]});
    EXPECT_EQ(E_INVALIDARG, field->Parse());
    EXPECT_EQ(u"bad expression", takeRaised().message);
    // Each read of the unparsed type asks again, and fails again.
    EXPECT_EQ("unparsed 255/0", typeOf(field));
    // One call comes from Parse, one from get_DataType and one from get_FieldSize, so a failure is
    // not remembered in place of an answer.
    EXPECT_EQ(3u, callCount("DbParseExpressionOnServer"));
}

TEST_F(ExpressionFieldTest, WhatAnExpressionFieldReports) {
    CComPtr<IQEConnection> connection = openFakeWithExpressions();
    CComPtr<IQEExpressionField> field = create(connection, u"x + y", u"Sum", QENumberValue, 8);
    // The full name is the bare name, with no table in front as a database field has.
    EXPECT_EQ(u"Sum", textOf<IQEField>(field, &IQEField::get_FullName));
    EXPECT_EQ(u"", textOf<IQEField>(field, &IQEField::get_Description));
    EXPECT_EQ(u"x + y", textOf<IQEExpressionField>(field, &IQEExpressionField::get_ExpressionText));
    QEFieldKindEnum kind = QEFieldKindEnum(0);
    EXPECT_EQ(S_OK, field->get_FieldKind(&kind));
    EXPECT_EQ(QEFieldKind_Expression, kind);
    VARIANT_BOOL onServer = VARIANT_FALSE;
    EXPECT_EQ(S_OK, field->put_CanBeProcessedOnServer(VARIANT_TRUE));
    EXPECT_EQ(S_OK, field->get_CanBeProcessedOnServer(&onServer));
    EXPECT_EQ(VARIANT_TRUE, onServer);
    CComBSTR description(u"d");
    // The description can be read, and is empty, but cannot be set.
    EXPECT_EQ(E_NOTIMPL, field->put_Description(description));
    EXPECT_EQ(E_POINTER, field->get_DataType(nullptr));
    EXPECT_EQ(E_POINTER, field->get_Tables(nullptr));
}

} // namespace
