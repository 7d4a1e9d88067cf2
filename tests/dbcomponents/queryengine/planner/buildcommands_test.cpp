// BuildCommands as a client calls it: the command texts of a whole query, planned afresh, on
// the SQLite driver (one file, and two files that make two nodes) and on builds of the fake.
#include "buildcommandstesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace zxtest;

// Ends the server line and each command text in the display form; the expected texts below are put
// together with it.
const std::u16string kLineEnd = u"\r\n";

// A single node comes back as a plain string, not an array of one, and the display flag makes no
// difference to its text.
TEST_F(BuildCommandsTest, OneNodeGivesOneTextWithoutAServerLine) {
    CComPtr<IQEQueryInfo> query = oneTableQuery();
    for (VARIANT_BOOL forDisplay : {VARIANT_TRUE, VARIANT_FALSE}) {
        VARTYPE type = VT_EMPTY;
        const auto texts = commandsOf(query, forDisplay, &type);
        EXPECT_EQ(VT_BSTR, type);
        EXPECT_EQ(std::vector<std::u16string>{
                      u"SELECT \"customers\".\"name\" AS \"name\", \"customers\".\"city\" AS "
                      u"\"city\" FROM \"main\".\"customers\" AS \"customers\"\r\n"},
                  texts);
    }
}

// The parent node shows the condition with the link's operator; the child selects its rows by
// the parent's value, a parameter named by the parent's server and field, with the operator
// seen from the child.
TEST_F(BuildCommandsTest, TwoNodesShowTheirServersAndTheExternalJoin) {
    // The child's condition is the parent's mirrored: customers.id < regions.customer_id becomes
    // customer_id > parameter. The operators that include equality are written as a negation, so
    // <= turns into NOT (customer_id < parameter), and != is negated likewise. The added IS NOT
    // NULL makes a null field plainly false instead of leaving the negation unknown.
    const struct {
        QELinkOperatorEnum linkOperator;
        const char16_t* parentText;
        const char16_t* childWhere; // %1 for the parameter
    } cases[] = {
        {QEEqualLink, u"=", u"\"regions\".\"customer_id\" = %1"},
        {QENotEqualLink, u"!=",
         u"(\"regions\".\"customer_id\" IS NOT NULL AND NOT (\"regions\".\"customer_id\" = %1))"},
        {QELessThanLink, u"<", u"\"regions\".\"customer_id\" > %1"},
        {QELessThanOrEqualLink, u"<=",
         u"(\"regions\".\"customer_id\" IS NOT NULL AND NOT (\"regions\".\"customer_id\" < %1))"},
        {QEGreaterThanLink, u">", u"\"regions\".\"customer_id\" < %1"},
        {QEGreaterThanOrEqualLink, u">=",
         u"(\"regions\".\"customer_id\" IS NOT NULL AND NOT (\"regions\".\"customer_id\" > %1))"},
    };
    const std::u16string server = serverOf(sample_);
    const std::u16string otherServer = serverOf(other_);
    ASSERT_FALSE(server.empty());
    // With equal names the texts could not show which node belongs to which server, and the check
    // would prove little.
    ASSERT_NE(server, otherServer);
    // For a server named S this gives {?S: customers.id}, the form in which a value from the other
    // node appears in a command.
    const std::u16string parameter = u"{?" + server + u": customers.id}";
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8Of(c.parentText));
        CComPtr<IQEQueryInfo> query = twoConnectionQuery(c.linkOperator);
        // A copy per case, because the placeholder is replaced in place. Each pattern must contain
        // %1: if it were missing, replace would throw.
        std::u16string where = c.childWhere;
        where.replace(where.find(u"%1"), 2, parameter);
        VARTYPE type = VT_EMPTY;
        // The parent comes first, and its join condition stands on a line of its own. The child's
        // selection continues its command on the same line, since it is part of the SQL sent to
        // that server.
        EXPECT_EQ((std::vector<std::u16string>{
                      server + kLineEnd + kCustomersCommand + kLineEnd + u" EXTERNAL JOIN " +
                          u"customers.id" + c.parentText + u"{?" + otherServer +
                          u": regions.customer_id}" + kLineEnd,
                      otherServer + kLineEnd + kRegionsCommand + u" WHERE " + where + kLineEnd}),
                  commandsOf(query, VARIANT_TRUE, &type));
        EXPECT_EQ(VT_ARRAY | VT_BSTR, type);
    }
}

TEST_F(BuildCommandsTest, AChildThatCannotSelectShowsTheConditionFromItsSide) {
    // Must precede the planning below: once the second connection is narrowed, its command gets no
    // WHERE and the link condition is shown as text instead.
    narrow(other_, 136, 157);
    CComPtr<IQEQueryInfo> query = twoConnectionQuery(QELessThanLink);
    const std::u16string server = serverOf(sample_);
    const std::u16string otherServer = serverOf(other_);
    // Both nodes now carry an EXTERNAL JOIN line for the same link. The parent shows customers.id<
    // and the child regions.customer_id>, each with the other side as the parameter.
    EXPECT_EQ((std::vector<std::u16string>{
                  server + kLineEnd + kCustomersCommand + kLineEnd +
                      u" EXTERNAL JOIN customers.id<{?" + otherServer + u": regions.customer_id}" +
                      kLineEnd,
                  otherServer + kLineEnd + kRegionsCommand + kLineEnd +
                      u" EXTERNAL JOIN regions.customer_id>{?" + server + u": customers.id}" +
                      kLineEnd}),
              commandsOf(query, VARIANT_TRUE));
}

TEST_F(BuildCommandsTest, TheDisplayRequestGoesToTheDriver) {
    addFakeTable(u"A", {{u"Id", QEInt32sValue}});
    CComPtr<IQEConnection> fake = openFake();
    CComPtr<IQEQueryInfo> query = newQuery();
    addAll(collection(query, &IQEQueryInfo::get_RequiredFields),
           {fieldOf(tableOf(fake, u"A"), u"Id")});
    // The display form is the engine's, whatever the driver is asked.
    for (VARIANT_BOOL forDisplay : {VARIANT_FALSE, VARIANT_TRUE})
        EXPECT_EQ(std::vector<std::u16string>{u"TABLES[A]; FIELDS[A.Id:4]\r\n"},
                  commandsOf(query, forDisplay));
    // Two entries prove that the driver is asked again for each request and no earlier text is
    // reused. The flag arrives as 0 or 1, although VARIANT_TRUE itself is -1.
    std::vector<uint32_t> flags;
    for (const auto& call : fake_.callsTo("DbBuildCommand"))
        flags.push_back(call.arg1);
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), flags);
}

TEST_F(BuildCommandsTest, ADriverWithoutCommandsGivesOneEmptyText) {
    // Fills the driver with table A before the connection is opened, and keeps the handle whose
    // call log is read at the end.
    FakeDriver noCommand = noCommandFake();
    CComPtr<IQEConnection> connection = connect(u"zxdb_fakenocommand.dll");
    ASSERT_EQ(S_OK, connection->Open(QEOpenConnection_Default)) << utf8Of(takeRaised().message);
    CComPtr<IQEQueryInfo> query = newQuery();
    addAll(collection(query, &IQEQueryInfo::get_RequiredFields),
           {fieldOf(tableOf(connection, u"A"), u"Id")});
    VARTYPE type = VT_EMPTY;
    // The result is a success with an empty string, without even the line end that follows a real
    // command.
    EXPECT_EQ(std::vector<std::u16string>{u""}, commandsOf(query, VARIANT_TRUE, &type));
    EXPECT_EQ(VT_BSTR, type);
    // The engine must notice the absent function beforehand and not attempt the call.
    EXPECT_EQ(0u, noCommand.callsTo("DbBuildCommand").size());
}

TEST_F(BuildCommandsTest, AQueryWithoutTablesHasNoTextAndTheOutPointerIsNeeded) {
    CComPtr<IQEQueryInfo> query = newQuery();
    // Starts with a number so that the VT_EMPTY check shows the failing call cleared the result,
    // which an empty variant could not show.
    CComVariant commands(int32_t(7));
    EXPECT_EQ(E_FAIL, query->BuildCommands(VARIANT_TRUE, &commands));
    EXPECT_EQ(VT_EMPTY, commands.vt);
    // Removes the first failure's error, so the code read after the next call is that call's own.
    takeRaised();
    EXPECT_EQ(E_POINTER, query->BuildCommands(VARIANT_TRUE, nullptr));
    EXPECT_EQ(E_POINTER, takeRaised().code);
}

} // namespace
