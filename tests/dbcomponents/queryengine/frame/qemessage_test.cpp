// Messages of the string table and the filling of their placeholders.
#include "enginemodule.h"
#include "qebase.h"
#include "qemessage.h"
#include "qesession.h"

#include "atl/comptr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using NQLib500::SWCharString;

// One row of the table: arguments[0] goes to %1, arguments[1] to %2 and so on. The text in what
// names the row when its check fails.
struct FormatCase {
    const char* what;
    std::u16string message;
    std::vector<std::u16string> arguments;
    std::u16string expected;
};

// The %10 rows carry ten arguments, a to j, so %1 takes a and %10 takes j: "%1|%10" becomes "a|j".
// Replacing %1 without looking at the digit after it would give "a|a0".
const FormatCase kFormatCases[] = {
    {"no arguments leave the text", u"a %1 b", {}, u"a %1 b"},
    {"one argument", u"name '%1' taken", {u"abc"}, u"name 'abc' taken"},
    {"only the first occurrence", u"%1 and %1", {u"x"}, u"x and %1"},
    {"%2 before %1", u"%2 then %1", {u"first", u"second"}, u"second then first"},
    {"an empty argument", u"[%1]", {u""}, u"[]"},
    {"%10 is not %1 followed by 0",
     u"%1|%10",
     {u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h", u"i", u"j"},
     u"a|j"},
    {"%10 before %1",
     u"%10|%1",
     {u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h", u"i", u"j"},
     u"j|a"},
    // An argument is text, not a template: a placeholder inside it stays as it is.
    {"an argument holding a placeholder", u"%2 / %1", {u"one", u"50%1 off"}, u"50%1 off / one"},
    {"a missing placeholder", u"only %1", {u"x", u"y"}, u"only x"},
    {"non-ASCII text", u"\u00e9%1\u2713", {u"\u00fc"}, u"\u00e9\u00fc\u2713"},
};

TEST(FormatMessageArguments, PutsEachArgumentInItsPlaceholder) {
    for (const FormatCase& c : kFormatCases) {
        // The filling changes its first argument in place, so each row works on its own copy of
        // the template.
        SWCharString message(c.message);
        std::vector<SWCharString> arguments(c.arguments.begin(), c.arguments.end());
        FormatMessageArguments(message, arguments);
        EXPECT_EQ(c.expected, message.str()) << c.what;
    }
    SWCharString single(u"'%1'");
    FormatMessageArgument(single, SWCharString(u"it"));
    EXPECT_EQ(u"'it'", single.str());
}

class LoadQEMessageTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so no message is looked up without
    // the attached module.
    void SetUp() override { ASSERT_TRUE(module_.attached()); }
    zxtest::EngineModule module_;
};

TEST_F(LoadQEMessageTest, LoadsInTheOwnersLanguageOrTheDefault) {
    // The text comes back with %1 still in it; loading and filling are separate steps.
    EXPECT_EQ(u"This object or one with the name '%1' already exists in the collection.",
              LoadQEMessage(126, nullptr).str());
    EXPECT_TRUE(LoadQEMessage(0, nullptr).isEmpty());
    EXPECT_TRUE(LoadQEMessage(99999, nullptr).isEmpty()) << "an id the table lacks";

    CComPtr<IQESession2> session;
    ASSERT_EQ(S_OK, CQESession::CreateInstance(&session));
    const CQESession* owner = static_cast<CQESession*>(session.p);
    // Two empty strings would be equal as well, so the next check makes sure that there is a text
    // at all.
    EXPECT_EQ(LoadQEMessage(122, nullptr).str(), LoadQEMessage(122, owner).str());
    EXPECT_FALSE(LoadQEMessage(122, owner).isEmpty());
}

// An engine object of a session, as far as messages go.
class MessageUser final : public QEBase {
public:
    explicit MessageUser(CQESession* session) : QEBase(session, false) {}
};

TEST_F(LoadQEMessageTest, AnObjectLoadsInItsSessionsLanguageOnRequest) {
    CComPtr<IQESession2> session;
    ASSERT_EQ(S_OK, CQESession::CreateInstance(&session));
    const MessageUser user(static_cast<CQESession*>(session.p));
    SWCharString inSession;
    SWCharString inDefault;
    user.loadQEMessage(inSession, 181, true);
    user.loadQEMessage(inDefault, 181, false);
    EXPECT_EQ(u"The specified item cannot be removed from the collection.", inSession.str());
    EXPECT_EQ(inSession.str(), inDefault.str());
    // inDefault still holds the text of 181 here. Its being empty afterwards shows that an id
    // without a text overwrites the output instead of leaving the old message.
    user.loadQEMessage(inDefault, 0, false);
    EXPECT_TRUE(inDefault.isEmpty());
}

} // namespace
