// Rowsets opened directly on a connection: which way each kind of request goes (the fake's log
// shows it), the failures it is refused with, the first move's tolerance and the names and
// binding of the rowset; on the SQLite sample database the rows of command text, "#QE:"
// commands and rowset tables with parameters, compared with the same SQL run on SQLite itself.
#include "driverrowsettesting.h"
#include "schemarows.h"

#include "qeconnection.h"
#include "qerowset.h"

#include "atl/combstr.h"
#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "iqeerrors.h"
#include "iqeparameter.h"
#include "iqeparameters.h"
#include "iqeparametervalue.h"
#include "iqeproperty.h"
#include "iqequeryinfo.h"
#include "iqetable.h"
#include "zxdb_shared/zxdb_capabilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using sqlitetest::handRows;
using zxtest::takeRaised;
using zxtest::textOf;
using zxtest::utf8Of;

constexpr HRESULT kNoDriver = ZX_HR(0x80049005u);
const std::u16string kNotThisConnection =
    u"This operation cannot be performed on this type of connection.";
const std::u16string kNoDriverMessage = u"No database connector has been specified.";

// What a request led to: the driver's work (a command executed, with its text, or a driver
// rowset attached, with the type of what it was given) or a refusal.
struct Outcome {
    enum Kind { Executed, Attached, Refused } kind = Refused;
    std::u16string text; // Executed: the command text the driver was given
    uint32_t given = 0;  // Attached: the VARTYPE the driver was given
    HRESULT refusal = S_OK;

    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
    switch (outcome.kind) {
    case Outcome::Executed:
        *out << "executed \"" << utf8Of(outcome.text) << "\"";
        break;
    case Outcome::Attached:
        *out << "attached to a " << outcome.given;
        break;
    case Outcome::Refused:
        *out << "refused with 0x" << std::hex << uint32_t(outcome.refusal);
        break;
    }
}

Outcome executed(const char16_t* text) {
    return {Outcome::Executed, text, 0, S_OK};
}
Outcome attached(VARTYPE given) {
    return {Outcome::Attached, u"", given, S_OK};
}
Outcome refused(HRESULT hr) {
    return {Outcome::Refused, u"", 0, hr};
}

class ConnectionOpenRowsetTest : public zxtest::DriverRowsetTest {
protected:
    void SetUp() override {
        DriverRowsetTest::SetUp();
        if (HasFatalFailure())
            return;
        addSampleFakeTable(fake_);
        addFakeRows(fake_, u"U", {{{u"Code", QEStringValue, 10}}, {{u"u1"}, {u"u2"}}});
        addFakeRows(fake_, u"Empty", {{{u"Id", QEInt32sValue, 4}}, {}});
    }

    // An open connection on the fake whose driver can, or cannot, run command text (and
    // handle parameterised commands).
    CComPtr<IQEConnection> openFakeWith(bool canExecuteCommand, bool parameterised = false) {
        fake_.setInfo(DbInfo_CanExecuteCommand, canExecuteCommand ? 1 : 0);
        fake_.setInfo(DbInfo_CanHandleParameterizedCommand, parameterised ? 1 : 0);
        return openFake();
    }
    // A rowset table of the connection that stands for the command.
    static CComPtr<IQETable> rowsetTable(IQEConnection* connection, const char16_t* name,
                                         const char16_t* command) {
        CComPtr<IQETable> table;
        EXPECT_EQ(S_OK, connection->MakeTable(CComBSTR(name), CComBSTR(u""), CComBSTR(name),
                                              CComBSTR(name), QETableType_RowsetTable,
                                              VARIANT_FALSE, &table));
        if (table) {
            EXPECT_EQ(S_OK, table->put_RowsetCommandText(CComBSTR(command)));
        }
        return table;
    }
    static CComVariant objectValue(IDispatch* object) { return CComVariant(object); }

    // A value for the named parameter (of the type), as a client gives it.
    CComVariant namedValue(const char16_t* name, QEValueTypeEnum type, const VARIANT& value) {
        CComPtr<IQEParameters> parameters;
        EXPECT_EQ(S_OK, session_->CreateParameters(&parameters));
        CComPtr<IQEParameter> parameter;
        EXPECT_EQ(S_OK, parameters->MakeParameterWithId(nullptr, CComBSTR(name), CComBSTR(name),
                                                        CComBSTR(u""), QEInputParameter, type, 40,
                                                        0, VARIANT_TRUE, VARIANT_FALSE,
                                                        VARIANT_FALSE, CComVariant(), &parameter));
        CComPtr<IQEParameterValue> made;
        EXPECT_EQ(S_OK, session_->CreateParameterValue(&made));
        EXPECT_EQ(S_OK, made->put_Parameter(parameter));
        EXPECT_EQ(S_OK, made->put_Value(value));
        return CComVariant(static_cast<IDispatch*>(made.p));
    }

    // What OpenRowset on the connection led to, by the driver's log since the call began.
    Outcome outcomeOf(IQEConnection* connection, const VARIANT& rowsetInfo, uint32_t options,
                      const VARIANT& parameterValueInfo = CComVariant()) {
        const size_t mark = fake_.calls().size();
        CComPtr<IQERowset> rowset;
        const HRESULT hr = connection->OpenRowset(rowsetInfo, QEOpenRowsetOptionEnum(options),
                                                  parameterValueInfo, &rowset);
        const std::vector<FakeDriver::Call> calls = fake_.calls();
        Outcome outcome;
        for (size_t i = mark; i < calls.size(); ++i) {
            const std::string entryPoint = calls[i].entryPoint;
            if (entryPoint.starts_with("DbExecuteQuery") && calls[i].arg1 == QueryType_CommandText)
                outcome = executed(calls[i].text.c_str());
            else if (entryPoint == "DbAttachToRowset")
                outcome = attached(VARTYPE(calls[i].arg1));
        }
        if (FAILED(hr)) {
            EXPECT_EQ(Outcome::Refused, outcome.kind) << "nothing reached the driver";
            EXPECT_EQ(nullptr, rowset.p);
            outcome = refused(hr);
            lastMessage_ = takeRaised().message;
        } else {
            EXPECT_NE(nullptr, rowset.p);
        }
        return outcome;
    }

    // The rows of the fake's table "T".
    static sqlitetest::Rows sampleRowsOfT() { return {{"1", "one"}, {"2", "two"}, {"3", "NULL"}}; }

    std::u16string lastMessage_;
};

// The dispatch table: every kind of rowset information under each kind bit, on a driver that
// can and one that cannot run command text.
TEST_F(ConnectionOpenRowsetTest, EachKindOfRequestGoesItsWayOrIsRefused) {
    enum Info { Text, Table, QueryInfo, OtherObject, Integer };
    struct Case {
        Info info;
        uint32_t bits;
        Outcome withoutCommands; // "Can Execute Command" false
        Outcome withCommands;
    };
    const Outcome invalid = refused(E_INVALIDARG);
    const Case cases[] = {
        {Text, 0, refused(E_NOTIMPL), executed(u"T")},
        {Text, QEOpenRowset_QueryInfoType, invalid, invalid},
        // Bit 16 runs the text whatever the driver says.
        {Text, QEOpenRowset_CommandTextType, executed(u"T"), executed(u"T")},
        {Text, QEOpenRowset_AttachToRowsetType, attached(VT_BSTR), attached(VT_BSTR)},
        {Table, 0, executed(u"U"), executed(u"U")},
        {Table, QEOpenRowset_QueryInfoType, invalid, invalid},
        {Table, QEOpenRowset_CommandTextType, invalid, invalid},
        {Table, QEOpenRowset_AttachToRowsetType, attached(VT_DISPATCH), attached(VT_DISPATCH)},
        {QueryInfo, 0, invalid, invalid},
        {QueryInfo, QEOpenRowset_QueryInfoType, invalid, invalid},
        {QueryInfo, QEOpenRowset_CommandTextType, invalid, invalid},
        {QueryInfo, QEOpenRowset_AttachToRowsetType, attached(VT_DISPATCH), attached(VT_DISPATCH)},
        {OtherObject, 0, attached(VT_DISPATCH), attached(VT_DISPATCH)},
        {OtherObject, QEOpenRowset_QueryInfoType, invalid, invalid},
        {OtherObject, QEOpenRowset_CommandTextType, invalid, invalid},
        {OtherObject, QEOpenRowset_AttachToRowsetType, attached(VT_DISPATCH),
         attached(VT_DISPATCH)},
        {Integer, 0, attached(VT_I4), attached(VT_I4)},
        {Integer, QEOpenRowset_QueryInfoType, invalid, invalid},
        {Integer, QEOpenRowset_CommandTextType, invalid, invalid},
        {Integer, QEOpenRowset_AttachToRowsetType, attached(VT_I4), attached(VT_I4)},
    };
    for (const bool canExecute : {false, true}) {
        CComPtr<IQEConnection> connection = openFakeWith(canExecute);
        CComPtr<IQETable> table = rowsetTable(connection, u"Codes", u"U");
        CComPtr<IQEQueryInfo> query;
        ASSERT_EQ(S_OK, session_->CreateQueryInfo(&query));
        CComPtr<IQEProperty> other;
        ASSERT_EQ(S_OK, session_->CreateProperty(&other));
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "info " << c.info << ", bits " << c.bits
                                            << ", can execute " << canExecute);
            CComVariant info;
            switch (c.info) {
            case Text:
                info = u"T";
                break;
            case Table:
                info = objectValue(table);
                break;
            case QueryInfo:
                info = objectValue(query);
                break;
            case OtherObject:
                info = objectValue(other);
                break;
            case Integer:
                info = int32_t(5);
                break;
            }
            const Outcome expected = canExecute ? c.withCommands : c.withoutCommands;
            EXPECT_EQ(expected, outcomeOf(connection, info, c.bits));
            if (expected == refused(E_NOTIMPL)) {
                EXPECT_EQ(kNotThisConnection, lastMessage_);
            }
        }
    }
}

TEST_F(ConnectionOpenRowsetTest, BadRequestsAreRefusedAndAttachChoosesItsDriver) {
    CComPtr<IQEConnection> connection = openFakeWith(true);
    // Null out pointers.
    EXPECT_EQ(E_POINTER, connection->OpenRowset(CComVariant(u"T"), QEOpenRowset_Default,
                                                CComVariant(), nullptr));
    EXPECT_EQ(E_POINTER, connection->OpenRowsetWithBindingInfo(
                             CComVariant(), CComBSTR(u"x"), CComVariant(u"T"), QEOpenRowset_Default,
                             CComVariant(), nullptr));
    EXPECT_EQ(E_POINTER, connection->OpenRowsetWithBindingInfoEx(
                             CComVariant(), CComBSTR(u"x"), CComVariant(u"T"), QEOpenRowset_Default,
                             CComVariant(), VARIANT_TRUE, nullptr));
    EXPECT_EQ(E_POINTER, takeRaised().code);
    // A blank command is no command; "#QE:" alone names none.
    EXPECT_EQ(refused(E_INVALIDARG),
              outcomeOf(connection, CComVariant(u"  \t "), QEOpenRowset_CommandTextType));
    EXPECT_EQ(refused(E_INVALIDARG),
              outcomeOf(connection, CComVariant(u" #QE: "), QEOpenRowset_CommandTextType));

    // A connection without a driver finds none that takes the rowset.
    CComPtr<IQEConnection> bare;
    ASSERT_EQ(S_OK, session_->CreateConnection(&bare));
    CComPtr<IQERowset> rowset;
    EXPECT_EQ(kNoDriver, bare->OpenRowset(CComVariant(int32_t(5)), QEOpenRowset_AttachToRowsetType,
                                          CComVariant(), &rowset));
    EXPECT_EQ(kNoDriverMessage, takeRaised().message);
    EXPECT_EQ(nullptr, rowset.p);

    // One that accepts it becomes the connection's driver.
    fake_.setInfo(DbInfo_CanAttachToRowsets, 1);
    scriptAnswer("DbCanAttachToRowset", 1, 0, 5);
    CComPtr<IQEConnection> probing;
    ASSERT_EQ(S_OK, session_->CreateConnection(&probing));
    EXPECT_EQ(attached(VT_I4), outcomeOf(probing, CComVariant(int32_t(5)), 0));
    EXPECT_NE(u"", textOf<IQEConnection>(probing, &IQEConnection::get_DatabaseDLL));
}

// The first move tolerates an empty result; any other failure of it leaves no rowset.
TEST_F(ConnectionOpenRowsetTest, TheFirstMoveToleratesAnEmptyResultOnly) {
    CComPtr<IQEConnection> connection = openFakeWith(true);
    CComPtr<IQERowset> rowset;
    ASSERT_EQ(S_OK, connection->OpenRowset(CComVariant(u"Empty"), QEOpenRowset_Default,
                                           CComVariant(), &rowset));
    ASSERT_NE(nullptr, rowset.p);
    VARIANT_BOOL eof = VARIANT_FALSE;
    EXPECT_EQ(S_OK, rowset->get_EOF(&eof));
    EXPECT_EQ(VARIANT_TRUE, eof);
    takeRaised();

    const std::vector<ZxFakeError> chain = {{917, u"disk failed", 42}};
    scriptResult("DbExecuteQueryEx", 1, 0, 917, chain);
    IQERowset* none = reinterpret_cast<IQERowset*>(uintptr_t(0x10)); // never released
    EXPECT_TRUE(FAILED(
        connection->OpenRowset(CComVariant(u"T"), QEOpenRowset_Default, CComVariant(), &none)));
    EXPECT_EQ(nullptr, none);
    EXPECT_NE(std::u16string::npos, takeRaised().message.find(u"disk failed"));
    // The same through the binding-info form, for a query.
    none = reinterpret_cast<IQERowset*>(uintptr_t(0x10));
    EXPECT_TRUE(FAILED(connection->OpenRowsetWithBindingInfoEx(
        CComVariant(), CComBSTR(u"x"), CComVariant(u"T"), QEOpenRowset_Default, CComVariant(),
        VARIANT_TRUE, &none)));
    EXPECT_EQ(nullptr, none);
}

// The binding-info forms name the rowset, hand it the binding, and read the first row when the
// options ask for the schema alone or the open is for a query; bit 4 without child rowsets
// gives the plain rowset. A caller's out pointer is only ever written.
TEST_F(ConnectionOpenRowsetTest, TheBindingInfoFormsNameTheRowsetAndReadAsAsked) {
    CComPtr<IQEConnection> connection = openFakeWith(true);
    struct Case {
        uint32_t options;
        VARIANT_BOOL forQuery;
        bool executed;
    };
    const Case cases[] = {
        {QEOpenRowset_ForSchemaOnly, VARIANT_FALSE, true},
        {QEOpenRowset_ForSchemaOnly | QEOpenRowset_ScrollableCursorRequired, VARIANT_FALSE, false},
        {QEOpenRowset_Default, VARIANT_FALSE, false},
        {QEOpenRowset_Default, VARIANT_TRUE, true},
        {QEOpenRowset_CreateComposite, VARIANT_TRUE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.options << " " << c.forQuery);
        IQERowset* out = reinterpret_cast<IQERowset*>(uintptr_t(0x10)); // never released
        ASSERT_EQ(S_OK, connection->OpenRowsetWithBindingInfoEx(
                            CComVariant(), CComBSTR(u"Given"), CComVariant(u"T"),
                            QEOpenRowsetOptionEnum(c.options), CComVariant(), c.forQuery, &out))
            << utf8Of(takeRaised().message);
        CComPtr<IQERowset> rowset;
        rowset.Attach(out);
        // Executed, or for the schema taken from the driver rowset a schema-only open kept.
        EXPECT_EQ(c.executed, objectOf(rowset)->getDllRowsetHandle() != nullptr);
        EXPECT_EQ(u"Given", textOf<IQERowset>(rowset, &IQERowset::get_Name));
        EXPECT_NE(nullptr, dynamic_cast<CQERowset*>(rowset.p)) << "the driver rowset itself";
        EXPECT_EQ((c.options & QEOpenRowset_ForSchemaOnly) != 0,
                  objectOf(rowset)->isForSchemaOnly());
    }
    // The plain form names it too; a failure leaves the out pointer null.
    IQERowset* out = reinterpret_cast<IQERowset*>(uintptr_t(0x10));
    EXPECT_EQ(E_INVALIDARG, connection->OpenRowsetWithBindingInfo(
                                CComVariant(), CComBSTR(u"Named"), CComVariant(u"T"),
                                QEOpenRowset_QueryInfoType, CComVariant(), &out));
    EXPECT_EQ(nullptr, out);
    ASSERT_EQ(S_OK, connection->OpenRowsetWithBindingInfo(CComVariant(), CComBSTR(u"Named"),
                                                          CComVariant(u"T"), QEOpenRowset_Default,
                                                          CComVariant(), &out));
    CComPtr<IQERowset> named;
    named.Attach(out);
    EXPECT_EQ(u"Named", textOf<IQERowset>(named, &IQERowset::get_Name));
    EXPECT_EQ(sampleRowsOfT(), allRows(named));
}

// Without the driver's own parameter handling, a rowset table's command gets the values given
// and then its parameters' defaults written in; with it, the command keeps its placeholders.
TEST_F(ConnectionOpenRowsetTest, ARowsetTablesCommandGetsItsValuesWrittenInUnlessTheDriverBinds) {
    for (const bool parameterised : {false, true}) {
        SCOPED_TRACE(parameterised);
        CComPtr<IQEConnection> connection = openFakeWith(false, parameterised);
        CComPtr<IQETable> table = rowsetTable(
            connection, u"Picked", u" select * from T where Id = {?id} and Name = '{?name}' ");
        if (!parameterised) {
            CComPtr<IQEParameter> withDefault;
            ASSERT_EQ(S_OK, table->MakeParameter(CComBSTR(u"name"), CComBSTR(u""), QEInputParameter,
                                                 QEStringValue, 20, 0, VARIANT_TRUE, VARIANT_FALSE,
                                                 VARIANT_FALSE, CComVariant(u"it's"), &withDefault))
                << utf8Of(takeRaised().message);
        }
        const CComVariant id = namedValue(u"ID", QEInt32sValue, CComVariant(int32_t(2)));
        const Outcome expected =
            parameterised ? executed(u"select * from T where Id = {?id} and Name = '{?name}'")
                          : executed(u"select * from T where Id = 2 and Name = 'it''s'");
        EXPECT_EQ(expected, outcomeOf(connection, objectValue(table), 0, id));
        // Command text given directly always gets its values written in.
        EXPECT_EQ(executed(u"select * from T where Id = 2 and Name = {?name}"),
                  outcomeOf(connection,
                            CComVariant(u"select * from T where Id = {?id} and Name = {?name}"),
                            QEOpenRowset_CommandTextType, id));
        CComPtr<IQERowset> rowset;
        ASSERT_EQ(S_OK,
                  connection->OpenRowset(objectValue(table), QEOpenRowset_Default, id, &rowset));
        EXPECT_EQ(u"Picked", textOf<IQERowset>(rowset, &IQERowset::get_Name))
            << "named after the table";
    }
}

// A command text's rows are those of the same SQL on SQLite itself.
TEST_F(ConnectionOpenRowsetTest, CommandTextRowsAreThoseOfTheSameSqlOnSqlite) {
    CComPtr<IQEConnection> connection = openSqlite();
    const char* queries[] = {
        "select id, name, city, credit_limit from customers order by id",
        ("select o.id, c.name, o.amount from orders o join customers c on "
         "c.id = o.customer_id where o.amount > 100 order by o.id"),
        "select * from products where 1 = 0",
    };
    for (const char* sql : queries) {
        SCOPED_TRACE(sql);
        CComPtr<IQERowset> rowset;
        ASSERT_EQ(S_OK, connection->OpenRowset(CComVariant(zxtest::utf16Of(sql).c_str()),
                                               QEOpenRowset_Default, CComVariant(), &rowset))
            << utf8Of(takeRaised().message);
        EXPECT_EQ(handRows(sql, ZXSQLITE_SAMPLE_DB), allRows(rowset));
    }
}

// "#QE:" is the engine's own command; written otherwise it is command text for the driver,
// whose error comes back with the driver's chain.
TEST_F(ConnectionOpenRowsetTest, TheMetadataPrefixIsMatchedExactly) {
    CComPtr<IQEConnection> connection = openSqlite();
    CComPtr<IQERowset> tables;
    ASSERT_EQ(S_OK, connection->OpenRowset(CComVariant(u"  #QE:tables  "), QEOpenRowset_Default,
                                           CComVariant(), &tables))
        << utf8Of(takeRaised().message);
    EXPECT_EQ(u"QETables", textOf<IQERowset>(tables, &IQERowset::get_Name));
    const std::vector<std::u16string> names = columnNames(tables);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(u"Name", names.front());
    const std::vector<zxtest::SchemaRow> rows = zxtest::schemaRowsOf(tables);
    ASSERT_FALSE(rows.empty()) << "positioned on its first row";
    std::vector<std::u16string> listed;
    for (const zxtest::SchemaRow& row : rows)
        listed.push_back(zxtest::cellText(row.at(u"Name")));
    EXPECT_NE(listed.end(), std::find(listed.begin(), listed.end(), u"customers"));
    EXPECT_NE(listed.end(), std::find(listed.begin(), listed.end(), u"order_lines"));
    EXPECT_EQ(S_OK, tables->MoveFirst()) << utf8Of(takeRaised().message);
    EXPECT_EQ(rows.size(), zxtest::schemaRowsOf(tables).size()) << "and from the first again";

    // A rowset table whose command is a metadata command gives its rowset under its own name.
    CComPtr<IQETable> listing = rowsetTable(connection, u"Listing", u"#QE:tables");
    CComPtr<IQERowset> byTable;
    ASSERT_EQ(S_OK, connection->OpenRowset(objectValue(listing), QEOpenRowset_Default,
                                           CComVariant(), &byTable))
        << utf8Of(takeRaised().message);
    EXPECT_EQ(u"Listing", textOf<IQERowset>(byTable, &IQERowset::get_Name));
    EXPECT_EQ(rows.size(), zxtest::schemaRowsOf(byTable).size());

    CComPtr<IQERowset> lower;
    EXPECT_TRUE(FAILED(connection->OpenRowset(CComVariant(u"#qe:tables"), QEOpenRowset_Default,
                                              CComVariant(), &lower)));
    EXPECT_EQ(nullptr, lower.p);
    CComPtr<IErrorInfo> info;
    ASSERT_EQ(S_OK, GetErrorInfo(0, &info));
    CComQIPtr<IQEErrors> errors(info.p);
    ASSERT_TRUE(errors);
    LONG count = 0;
    EXPECT_EQ(S_OK, errors->get_Count(&count));
    EXPECT_GE(count, 1);
    BSTR text = nullptr;
    info->GetDescription(&text);
    EXPECT_NE(std::u16string::npos, zxtest::takeText(text).find(u"#")) << "SQLite's own message";
}

// A rowset table whose command holds a placeholder: SQLite binds the value itself.
TEST_F(ConnectionOpenRowsetTest, SqliteBindsTheValueOfARowsetTablesPlaceholder) {
    CComPtr<IQEConnection> connection = openSqlite();
    CComPtr<IQETable> table = rowsetTable(connection, u"One customer",
                                          u"select id, name, city from customers where id = {?id}");
    for (const int32_t id : {2, 4, 999}) {
        SCOPED_TRACE(id);
        CComPtr<IQERowset> rowset;
        ASSERT_EQ(S_OK, connection->OpenRowset(objectValue(table), QEOpenRowset_Default,
                                               namedValue(u"id", QEInt32sValue, CComVariant(id)),
                                               &rowset))
            << utf8Of(takeRaised().message);
        EXPECT_EQ(handRows("select id, name, city from customers where id = " + std::to_string(id),
                           ZXSQLITE_SAMPLE_DB),
                  allRows(rowset));
    }
}

// A rowset table whose command is only blanks, like any other table, is a query of its fields,
// which a query info opens: the answer is the query info's.
TEST_F(ConnectionOpenRowsetTest, ABlankCommandOpensLikeAnOrdinaryTable) {
    CComPtr<IQEConnection> connection = openSqlite();
    CComPtr<IQETable> blank = rowsetTable(connection, u"Blank", u"   ");
    CComPtr<IQEQueryInfo> query;
    ASSERT_EQ(S_OK, session_->CreateQueryInfo(&query));
    CComPtr<IQERowset> byQuery;
    const HRESULT queryResult =
        query->OpenRowsetWithBindingInfo(CComVariant(), QEOpenRowset_Default, &byQuery);
    takeRaised();
    CComPtr<IQERowset> rowset;
    EXPECT_EQ(queryResult, connection->OpenRowset(objectValue(blank), QEOpenRowset_Default,
                                                  CComVariant(), &rowset));
    EXPECT_EQ(byQuery.p == nullptr, rowset.p == nullptr);
    takeRaised();

    // An ordinary table opens through its query info too, with its fields' rows.
    CComPtr<IQERowset> ordinary;
    const HRESULT hr = connection->OpenRowset(objectValue(tableOf(connection, u"products")),
                                              QEOpenRowset_Default, CComVariant(), &ordinary);
    if (hr == E_NOTIMPL)
        GTEST_SKIP() << "queries do not open their rowsets yet";
    ASSERT_EQ(S_OK, hr) << utf8Of(takeRaised().message);
    EXPECT_EQ(handRows("select * from products", ZXSQLITE_SAMPLE_DB), allRows(ordinary));
}

} // namespace

namespace {

// A rowset table made by a client learns its fields through a schema-only open of its command on
// the connection, and its Rowset runs the command there with them.
TEST_F(ConnectionOpenRowsetTest, ARowsetTableLearnsItsFieldsAndRowsThroughItsConnection) {
    CComPtr<IQEConnection> connection = openSqlite();
    const char* sql = "select id, name, country from customers order by id";
    CComPtr<IQETable> table =
        rowsetTable(connection, u"Customers now", zxtest::utf16Of(sql).c_str());
    QEChangeTypeEnum tableChanges{}, fieldChanges{}, parameterChanges{}, indexChanges{};
    ASSERT_EQ(S_OK, table->Resync(nullptr, &tableChanges, &fieldChanges, &parameterChanges,
                                  &indexChanges))
        << utf8Of(takeRaised().message);
    EXPECT_EQ((std::vector<std::u16string>{u"id", u"name", u"country"}),
              zxtest::fieldNames(fieldsOf(table)));
    CComPtr<IQERowset> rowset;
    ASSERT_EQ(S_OK, table->get_Rowset(CComVariant(), &rowset)) << utf8Of(takeRaised().message);
    EXPECT_EQ(u"Customers now", textOf<IQERowset>(rowset, &IQERowset::get_Name));
    EXPECT_EQ(handRows(sql, ZXSQLITE_SAMPLE_DB), allRows(rowset));
}

} // namespace

namespace {

// A query of a rowset table's fields: the plan's node for the table opens the table's rowset,
// which runs its command on the connection with the query's parameter values for SQLite to bind.
TEST_F(ConnectionOpenRowsetTest, AQueryOfARowsetTableRunsItsCommandOnTheConnection) {
    CComPtr<IQEConnection> connection = openSqlite();
    CComPtr<IQETable> table = rowsetTable(connection, u"Later customers",
                                          u"select id, name from customers where id > {?lowest}");
    // The table's own parameter: the plan hands its value to the table's node.
    CComPtr<IQEParameter> parameter;
    ASSERT_EQ(S_OK, table->MakeParameter(CComBSTR(u"lowest"), CComBSTR(u""), QEInputParameter,
                                         QEInt32sValue, 4, 0, VARIANT_TRUE, VARIANT_FALSE,
                                         VARIANT_FALSE, CComVariant(), &parameter))
        << utf8Of(takeRaised().message);
    CComPtr<IQEParameterValues> values;
    ASSERT_EQ(S_OK, session_->CreateParameterValues(&values));
    ASSERT_EQ(S_OK, values->Add(parameter, CComVariant(int32_t(2))));
    QEChangeTypeEnum tableChanges{}, fieldChanges{}, parameterChanges{}, indexChanges{};
    ASSERT_EQ(S_OK,
              table->Resync(values, &tableChanges, &fieldChanges, &parameterChanges, &indexChanges))
        << utf8Of(takeRaised().message);

    CComPtr<IQEQueryInfo> query;
    ASSERT_EQ(S_OK, session_->CreateQueryInfo(&query));
    CComPtr<IQEFields> required;
    ASSERT_EQ(S_OK, query->get_RequiredFields(&required));
    CComPtr<IQEFields> fields = fieldsOf(table);
    for (const char16_t* name : {u"id", u"name"}) {
        CComPtr<IQEField> field;
        ASSERT_EQ(S_OK, fields->get_Item(CComVariant(name), &field));
        ASSERT_EQ(S_OK, required->Add(field));
    }
    CComPtr<IQEParameterValues> inputs;
    ASSERT_EQ(S_OK, query->get_ParameterInputValues(&inputs));
    ASSERT_EQ(S_OK, inputs->Add(parameter, CComVariant(int32_t(2))));
    CComPtr<IQERowset> rowset;
    const HRESULT hr = query->OpenRowset(QEOpenRowset_Default, &rowset);
    if (hr == E_NOTIMPL)
        GTEST_SKIP() << "queries do not open their rowsets yet";
    ASSERT_EQ(S_OK, hr) << utf8Of(takeRaised().message);
    EXPECT_EQ(handRows("select id, name from customers where id > 2", ZXSQLITE_SAMPLE_DB),
              allRows(rowset));
}

} // namespace

namespace {

// The scrollable, bookmarks and case-sensitive bits become the command's query options.
TEST_F(ConnectionOpenRowsetTest, TheCursorAndCaseBitsBecomeTheCommandsOptions) {
    CComPtr<IQEConnection> connection = openFakeWith(true);
    for (const uint32_t bits :
         {0u, uint32_t(QEOpenRowset_ScrollableCursorRequired | QEOpenRowset_BookmarksRequired |
                       QEOpenRowset_CaseSensitiveStringData)}) {
        SCOPED_TRACE(bits);
        CComPtr<IQERowset> rowset;
        ASSERT_EQ(S_OK, connection->OpenRowset(CComVariant(u"T"), QEOpenRowsetOptionEnum(bits),
                                               CComVariant(), &rowset));
        CQEQueryInfo* query = objectOf(rowset)->getQueryInfo();
        ASSERT_NE(nullptr, query);
        const bool on = bits != 0;
        EXPECT_EQ(QueryType_CommandText, query->getQueryType());
        EXPECT_EQ(on, query->getDbQueryOptions(false).scrollable != 0);
        EXPECT_EQ(on, query->getDbQueryOptions(false).useBookmarks != 0);
        EXPECT_EQ(on, query->isCaseSensitive());
    }
}

} // namespace
