// Table aliases: which requested aliases a table accepts (the registry's list of characters,
// else the driver's check, else the built-in set), the alias the connection gives a table it
// fetches, and the alias derived from a name.
#include "catalogtesting.h"

#include "configkeys.h"
#include "qetable.h"
#include "registryvalues.h"
#include "tablealias.h"

#include "atl/comobject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zxtest::textOf;

// The helpers return plain values or take plain parameters, so one table of cases can run against
// tables from different sources. The driver is scripted through fake_, and accepts is handed to
// expectAliases as a pointer because it is a protected member.
class TableAliasTest : public zxtest::CatalogTest {
protected:
    // The fake's alias check answers 0 with the text as the only valid alias.
    void driverNamesTheAlias(const char16_t* alias) {
        ZxFakeRule rule = FakeDriver::rule("DbCheckValidAlias");
        rule.actions = ZxFake_Text;
        rule.text = alias;
        // A failing ASSERT leaves only this helper, and the calling test would run on without the
        // rule.
        ASSERT_TRUE(fake_.addRule(rule));
    }
    static CComPtr<IQETable> makeTable(IQEConnection* connection, const char16_t* name) {
        CComBSTR text(name);
        CComBSTR empty(u"");
        CComPtr<IQETable> table;
        EXPECT_EQ(S_OK, connection->MakeTable(text, empty, text, empty, QETableType_BaseTable,
                                              VARIANT_TRUE, &table));
        return table;
    }
    // A table of no connection.
    CComPtr<IQETable> looseTable() {
        // Null for both the connection and the driver's record, so the alias check has no driver
        // to ask.
        CQETable* made = nullptr;
        EXPECT_EQ(S_OK, CQETable::CreateFromDriverInfo(&made, owner(), nullptr, nullptr));
        return CComPtr<IQETable>(made);
    }
    // Whether the table takes the alias; a refusal is E_INVALIDARG with message 240 naming it,
    // and the alias stays.
    static bool accepts(IQETable* table, const std::u16string& alias) {
        // Kept to show that a refused alias leaves the old one in place.
        const std::u16string before = textOf<IQETable>(table, &IQETable::get_Alias);
        // Built with an explicit length, so the characters arrive exactly as the case lists them,
        // control characters and the empty text included.
        CComBSTR text(UINT(alias.size()), alias.data());
        const HRESULT hr = table->put_Alias(text);
        // S_OK alone is not enough: the alias must read back unchanged. If the table stored
        // something else, the result would be false although nothing was raised.
        if (hr == S_OK)
            return textOf<IQETable>(table, &IQETable::get_Alias) == alias;
        EXPECT_EQ(E_INVALIDARG, hr);
        const zxtest::Raised raised = zxtest::takeRaised();
        EXPECT_EQ(E_INVALIDARG, raised.code);
        EXPECT_EQ(u"The alias requested '" + alias +
                      u"', contains a combination of characters which is not considered to be "
                      u"valid.",
                  raised.message);
        EXPECT_EQ(before, textOf<IQETable>(table, &IQETable::get_Alias)) << "the alias stays";
        return false;
    }
};

struct AliasCase {
    const char16_t* alias;
    bool accepted;
};

// A free function cannot name the fixture's protected accepts, so the tests pass it in. The trace
// names the alias at which a case fails.
void expectAliases(IQETable* table, const std::vector<AliasCase>& cases,
                   bool (*accepts)(IQETable*, const std::u16string&)) {
    for (const AliasCase& c : cases) {
        SCOPED_TRACE(zxtest::utf8Of(c.alias));
        EXPECT_EQ(c.accepted, accepts(table, c.alias));
    }
}

TEST_F(TableAliasTest, TheRegistrysListReplacesTheBuiltInSetAndTheDriversCheck) {
    CComPtr<IQEConnection> connection = openFake();
    CComPtr<IQETable> table = makeTable(connection, u"T");
    // With this rule the driver would refuse every alias tried below. That the cases still pass,
    // with a call count of 0, shows that the registry list is consulted in place of the driver.
    driverNamesTheAlias(u"NEVER");
    zxtest::setRegistryText(HKEY_LOCAL_MACHINE, kDatabaseKey, u"InvalidAliasCharList", u"#");
    // With "#" as the list, '-' and the blank are allowed although the built-in set refuses both.
    // Tab, line feed, carriage return and the empty alias are refused although the list does not
    // name them.
    expectAliases(table,
                  {{u"a-b", true},
                   {u"a b", true},
                   {u"a#b", false},
                   {u"a\tb", false},
                   {u"a\nb", false},
                   {u"a\rb", false},
                   {u"", false}},
                  accepts);
    EXPECT_EQ(0u, callCount("DbCheckValidAlias"));

    // Per user first, read at every check; an empty value or one too long counts as none.
    zxtest::setRegistryText(HKEY_CURRENT_USER, kDatabaseKey, u"InvalidAliasCharList", u"-");
    // The user's "-" replaces the machine's "#" and is not merged with it, so '#' becomes
    // acceptable. The same table object is used throughout, hence the value cannot have been
    // cached.
    expectAliases(table, {{u"a#b", true}, {u"a-b", false}}, accepts);
    // An empty user value falls through to the machine's list, and '#' is refused again.
    zxtest::setRegistryText(HKEY_CURRENT_USER, kDatabaseKey, u"InvalidAliasCharList", u"");
    expectAliases(table, {{u"a-b", true}, {u"a#b", false}}, accepts);
    // 199 characters is the longest list tried that still counts: 'x' is refused and the machine's
    // '#' is not. At 200 the value is ignored and 'x' passes.
    zxtest::setRegistryText(HKEY_CURRENT_USER, kDatabaseKey, u"InvalidAliasCharList",
                            std::u16string(199, u'x'));
    expectAliases(table, {{u"a#b", true}, {u"axb", false}}, accepts);
    zxtest::setRegistryText(HKEY_CURRENT_USER, kDatabaseKey, u"InvalidAliasCharList",
                            std::u16string(200, u'x'));
    expectAliases(table, {{u"axb", true}}, accepts);
}

TEST_F(TableAliasTest, WithoutAListOrADriverCheckTheBuiltInSetDecides) {
    // Blank, '-', '.' and '@' are in the built-in set. The apostrophe, semicolon, equals sign,
    // question mark, square brackets, accented letters and even the control character U+0001 are
    // not.
    const std::vector<AliasCase> cases = {
        {u"a b", false},          {u"a_b", true},    {u"a'b", true},    {u"a-b", false},
        {u"a.b", false},          {u"x;y=z?", true}, {u"[t]", true},    {u"a@b", false},
        {u"\u00e9t\u00e9", true}, {u"", false},      {u"\u0001", true},
    };
    {
        SCOPED_TRACE("a table of no connection");
        expectAliases(looseTable(), cases, accepts);
    }
    {
        SCOPED_TRACE("a driver without the check");
        CComPtr<IQEConnection> connection = openFake();
        // The driver answers that the check is not implemented, and that must lead to the built-in
        // set, not to an error for the caller.
        scriptResult("DbCheckValidAlias", 1, 0, DbErr_NotImplemented);
        expectAliases(makeTable(connection, u"T"), cases, accepts);
    }
    {
        SCOPED_TRACE("a connection without a driver");
        expectAliases(makeTable(connect(u""), u"T"), cases, accepts);
    }
}

TEST_F(TableAliasTest, ADriverThatNamesAnotherAliasRefusesTheRequestedOne) {
    CComPtr<IQEConnection> connection = openFake();
    CComPtr<IQETable> table = makeTable(connection, u"T");
    driverNamesTheAlias(u"MYALIAS");
    // The requested alias is compared with the driver's answer case by case, so "myalias" is
    // refused where the driver names "MYALIAS".
    expectAliases(table, {{u"myalias", false}, {u"MYALIAS", true}}, accepts);
    // Drops the rule and the calls counted so far. After it the driver accepts "any alias#",
    // although '#' and the blank are in the built-in set.
    fake_.reset();
    expectAliases(table, {{u"any alias#", true}, {u"", false}}, accepts);
    // Two aliases were tried since the reset but only one call was made: an empty alias is refused
    // before the driver is asked.
    EXPECT_EQ(1u, callCount("DbCheckValidAlias"));
    const std::vector<FakeDriver::Call> checks = fake_.callsTo("DbCheckValidAlias");
    EXPECT_EQ(u"any alias#", checks[0].text) << "the driver is asked with the requested alias";
}

TEST_F(TableAliasTest, SQLiteTakesAnyAliasButAnEmptyOne) {
    CComPtr<IQEConnection> connection = openSqlite();
    CComPtr<IQETable> orders = tableOf(connection, u"orders");
    // Blanks and double quotes are in the built-in set, so acceptance here shows that the driver's
    // answer decides.
    expectAliases(orders, {{u"o r d e r s", true}, {u"\"o\"", true}, {u"", false}}, accepts);
}

TEST_F(TableAliasTest, AFetchedTablesAliasIsItsNameAsTheDriverOrTheBuiltInRulesMakeIt) {
    addFakeTable(u"My Table");
    addFakeTable(u"Other Table");
    addFakeTable(u"Third Table");
    CComPtr<IQEConnection> connection = openFake();
    EXPECT_EQ(u"My Table", textOf<IQETable>(tableOf(connection, u"My Table"), &IQETable::get_Alias))
        << "a driver that accepts the name";
    // The first alias check was spent on "My Table", so the second one is scripted to be
    // unavailable. The name then goes through the built-in rules, which turn the blank into an
    // underscore.
    scriptResult("DbCheckValidAlias", 2, 1, DbErr_NotImplemented);
    EXPECT_EQ(u"Other_Table",
              textOf<IQETable>(tableOf(connection, u"Other Table"), &IQETable::get_Alias))
        << "a driver without the check";
    // When the driver names another alias for a fetched table, its text is taken over. For an
    // alias a caller requests, the same answer is a refusal.
    driverNamesTheAlias(u"T3");
    EXPECT_EQ(u"T3", textOf<IQETable>(tableOf(connection, u"Third Table"), &IQETable::get_Alias));
}

TEST_F(TableAliasTest, AValidAliasIsDerivedFromANameWithTheDriversCheckOrTheBuiltInSet) {
    CComPtr<IQEConnection> connection = openFake();
    CComPtr<IQETable> table = makeTable(connection, u"T");
    // getValidAlias belongs to the class and not to the interface, hence the cast.
    CQETable* object = static_cast<CQETable*>(table.p);
    EXPECT_EQ(u"a b", object->getValidAlias(u"a b").str()) << "the driver accepts it";
    scriptResult("DbCheckValidAlias", 1, 0, DbErr_NotImplemented);
    // The blank, the tab and both parentheses each become one underscore, with no merging of
    // neighbours: the tab and "(" give the double underscore in "my_odd__name_".
    EXPECT_EQ(u"my_odd__name_", object->getValidAlias(u"my odd\t(name)").str());
    EXPECT_EQ(u"", object->getValidAlias(u"").str());
    // Removes the scripted answer, so that the check is available again for the rule set next.
    fake_.reset();
    driverNamesTheAlias(u"D1");
    EXPECT_EQ(u"D1", object->getValidAlias(u"a b").str());
}

TEST(TableAliasRulesTest, TheBuiltInSetRefusesExactlyItsTwentyNineCharacters) {
    const std::u16string refused = u"\t\n\r !\"#$%&()*+,-./:<>@\\^`{|}~";
    ASSERT_EQ(29u, refused.size());
    // The counter is wider than 16 bits because a char16_t would wrap from 0xFFFF to 0 and the
    // loop would not end. ASSERT stops at the first wrong character instead of reporting
    // thousands.
    for (char32_t c = 0; c < 0x10000; ++c) {
        const bool expected = refused.find(char16_t(c)) == std::u16string::npos;
        ASSERT_EQ(expected, IsValidAliasChar(char16_t(c))) << uint32_t(c);
    }
    EXPECT_FALSE(IsValidAliasBuiltIn(u""));
    EXPECT_EQ(u"", MakeValidAlias(u"").str());
    // The leading blank, '-' and '.' become underscores and the apostrophe stays.
    EXPECT_EQ(u"_a_b_'c", MakeValidAlias(u" a-b.'c").str());
}

} // namespace
