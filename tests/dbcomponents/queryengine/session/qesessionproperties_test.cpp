// The session's properties through IQESession: the six standard ones a session is made with,
// the defaults its readers fall back on, and the installed driver modules that the search path
// and the client's enabled/disabled setting give.
#include "qeproperties.h"
#include "qesession.h"
#include "qeversion.h"
#include "raisedtesting.h"
#include "sessiontesting.h"
#include "searchpath.h"
#include "sessionproperties.h"
#include "tempfolder.h"

#include "atl/combstr.h"
#include "atl/commodule.h"
#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "nqlib/sfilesys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using NQLib500::SWCharString;
using zxtest::takeRaised;

// Checks how a session keeps its properties and what it makes of them. The fixtures work on
// session_ from the shared session test base in two ways: through the property collection a client
// sees, and through owner(), whose readers turn the same properties into plain values. The driver
// tests add a tree of module files, point the search path property at it in SetUp and read the
// resulting names through list(). Setting a property therefore has to come before the reader call
// that is meant to see it.
constexpr HRESULT kChangeRefused = HRESULT(0x80049006u);

// Asks the session for its collection at each use instead of keeping one in the fixture. The
// session hands out the same object each time, so a chained call such as properties()->Add changes
// what the next call sees.
class SessionPropertiesTest : public zxtest::SessionTest {
protected:
    CComPtr<IQEProperties> properties() {
        CComPtr<IQEProperties> held;
        // An EXPECT, because the ASSERT macros return without a value and cannot stand in a
        // function that returns one. When the call fails the test goes on with the pointer as it
        // was left.
        EXPECT_EQ(S_OK, session_->get_Properties(&held));
        return held;
    }
    // A property a client adds to the session.
    void addClientProperty(const char16_t* name, QEValueTypeEnum type, const CComVariant& value) {
        CComPtr<IQEProperty> property;
        // A failed ASSERT leaves this helper alone, not the test that called it: the failure is
        // recorded, and the test goes on without the property.
        ASSERT_EQ(S_OK, session_->CreateProperty(&property));
        ASSERT_EQ(S_OK, property->put_Name(CComBSTR(name)));
        ASSERT_EQ(S_OK, property->put_DataType(type));
        ASSERT_EQ(S_OK, property->put_Value(value));
        ASSERT_EQ(S_OK, properties()->Add(property));
    }

};

TEST_F(SessionPropertiesTest, ASessionHasTheSixStandardProperties) {
    SWCharString searchPath;
    // Worked out at run time from the module instance, since the path depends on where the module
    // lies and cannot be a literal here.
    GetDefaultSearchPath(searchPath, g_AtlModule.GetModuleInstance());
    struct Standard {
        const char16_t* name;
        const char16_t* description;
        QEValueTypeEnum type;
        CComVariant value;
        LONG attributes;
    };
    // The rows stand in the order of the collection, as row i is compared with item i. Attributes
    // are compared as whole sums, so one bit too many fails as well: 2 | 16 is 18, with 4 it is
    // 22, and with 1 and 4 it is 23.
    const Standard expected[] = {
        {u"Runtime Location", u"Description for Runtime Location property.", QEInt32sValue,
         CComVariant(int32_t(0)), 2 | 16 | 4},
        {u"Query Engine Version", u"Description for Query Engine Version", QEStringValue,
         CComVariant(GetQEVersionString().view()), 2 | 16 | 1 | 4},
        {u"DLL Search Path", u"Description for DllSearchPath", QEStringValue,
         CComVariant(searchPath.view()), 2 | 16},
        {u"Record Pool Size", u"Description for Record Pooling Size", QEInt32sValue,
         CComVariant(int32_t(0)), 2 | 16},
        {u"ThreadSafe Mode", u"Description for ThreadSafe Mode", QEBooleanValue,
         CComVariant(true), 2 | 16},
        {u"Temp Path", u"Description for Temp Path", QEStringValue,
         CComVariant(NQLib500::SFileSys::getTempDirname().view()), 2 | 16},
    };
    CComPtr<IQEProperties> held = properties();
    LONG count = 0;
    ASSERT_EQ(S_OK, held->get_Count(&count));
    // Has to stop the test on a mismatch, because count then bounds the loop that indexes
    // expected.
    ASSERT_EQ(LONG(std::size(expected)), count);
    for (LONG i = 0; i < count; ++i) {
        const Standard& standard = expected[i];
        SCOPED_TRACE(SWCharString(standard.name).toUtf8());
        CComPtr<IQEProperty> property;
        // An integer variant selects by position; a text variant, as in the next test, selects by
        // name.
        ASSERT_EQ(S_OK, held->get_Item(CComVariant(int32_t(i)), &property));
        CComBSTR text;
        property->get_Name(&text);
        EXPECT_EQ(standard.name, text.view());
        property->get_LocalizedName(&text);
        EXPECT_EQ(standard.name, text.view()) << "the session's language is 1033";
        property->get_Description(&text);
        EXPECT_EQ(standard.description, text.view());
        // Starts at a type that no row expects, so a getter that fails without writing shows up in
        // the comparison. The 0 for attributes below works the same way.
        QEValueTypeEnum type = QEUnknownValue;
        property->get_DataType(&type);
        EXPECT_EQ(standard.type, type);
        CComVariant value;
        ASSERT_EQ(S_OK, property->get_Value(&value));
        // The variant types are compared on their own because VarCmp converts between types: an
        // integer 0 and a floating-point 0 would compare equal.
        EXPECT_EQ(standard.value.vt, value.vt);
        EXPECT_EQ(VARCMP_EQ, VarCmp(&value, const_cast<CComVariant*>(&standard.value), 1033, 0));
        LONG attributes = 0;
        property->get_Attributes(&attributes);
        EXPECT_EQ(standard.attributes, attributes);
    }

    CComPtr<IQEProperties> again = properties();
    // Compares object identity, not contents: a second collection with equal properties would fail
    // here.
    EXPECT_TRUE(again.IsEqualObject(held)) << "made once";
    EXPECT_EQ(E_POINTER, session_->get_Properties(nullptr));
}

TEST_F(SessionPropertiesTest, StandardPropertiesRefuseWhatTheirAttributesForbid) {
    // This is the one standard property with bit 1 in its attributes (23 against 18 or 22), and
    // the one whose value cannot be set; the next test sets the other five.
    EXPECT_EQ(kChangeRefused,
              zxtest::setSessionProperty(session_, u"Query Engine Version", CComVariant(u"1")));
    EXPECT_EQ(kChangeRefused, takeRaised().code);
    CComPtr<IQEProperty> pool;
    // The name is found whatever its case: the property is called "Record Pool Size".
    ASSERT_EQ(S_OK, properties()->get_Item(CComVariant(u"record pool size"), &pool));
    EXPECT_EQ(kChangeRefused, pool->put_Name(CComBSTR(u"Pool")));
    EXPECT_EQ(kChangeRefused, pool->put_DataType(QEStringValue));
    // Removing a standard property by name is refused with a code of its own, while RemoveAll in
    // the next test succeeds.
    EXPECT_EQ(HRESULT(0x80049009u), properties()->Remove(CComVariant(u"Record Pool Size")));
}

TEST_F(SessionPropertiesTest, ReadersFallBackOnTheirDefaults) {
    // Read before anything is changed, to compare with once the property is empty and again once
    // it is gone.
    const SWCharString defaultSearchPath = owner()->getDllSearchPath();
    ASSERT_EQ(S_OK, zxtest::setSessionProperty(session_, u"Record Pool Size",
                                                CComVariant(int32_t(8))));
    ASSERT_EQ(S_OK, zxtest::setSessionProperty(session_, u"Runtime Location",
                                                CComVariant(int32_t(1))));
    ASSERT_EQ(S_OK, zxtest::setSessionProperty(session_, u"ThreadSafe Mode", CComVariant(false)));
    ASSERT_EQ(S_OK, zxtest::setSessionProperty(session_, u"DLL Search Path", CComVariant(u"/x")));
    ASSERT_EQ(S_OK, zxtest::setSessionProperty(session_, u"Temp Path", CComVariant(u"/t")));
    EXPECT_EQ(8u, owner()->getRecordPoolSize());
    EXPECT_EQ(1, owner()->getRuntimeLocation());
    EXPECT_FALSE(owner()->getThreadSafeMode());
    EXPECT_EQ(u"/x", owner()->getDllSearchPath());
    // The reader adds the closing separator: "/t" was set and "/t/" comes back.
    EXPECT_EQ(u"/t/", owner()->getTempPath());

    // Values that do not convert to the property's type leave it empty.
    EXPECT_TRUE(FAILED(zxtest::setSessionProperty(session_, u"Record Pool Size",
                                                   CComVariant(u"many"))));
    // The size was 8 before the refused value, so 0 shows that the failed call cleared the old
    // value and the reader gave its default.
    EXPECT_EQ(0u, owner()->getRecordPoolSize());
    EXPECT_TRUE(FAILED(
        zxtest::setSessionProperty(session_, u"ThreadSafe Mode", CComVariant(u"perhaps"))));
    // The mode was set to false above, so true can only be the default and not the value kept.
    EXPECT_TRUE(owner()->getThreadSafeMode());
    // Empty text is accepted as a value, yet the reader treats it like no path and returns the
    // default.
    ASSERT_EQ(S_OK, zxtest::setSessionProperty(session_, u"DLL Search Path", CComVariant(u"")));
    EXPECT_EQ(defaultSearchPath, owner()->getDllSearchPath());

    // Without the properties.
    ASSERT_EQ(S_OK, properties()->RemoveAll());
    EXPECT_EQ(0, owner()->getRuntimeLocation());
    EXPECT_EQ(defaultSearchPath, owner()->getDllSearchPath());
    EXPECT_EQ(NQLib500::SFileSys::getTempDirname(), owner()->getTempPath());
    // Both outputs start with the opposite of the expected result, which shows that the reader
    // resets them and does not just leave them alone.
    std::vector<SWCharString> names{u"left over"};
    bool onlyThese = true;
    owner()->getEnabledDisabledDrivers(names, onlyThese);
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(onlyThese);
}

// A tree of driver modules (empty files: listing does not load them).
class InstalledDriversTest : public SessionPropertiesTest {
protected:
    // The base SetUp comes first because the property is set on session_ at the end.
    void SetUp() override {
        SessionPropertiesTest::SetUp();
        // Names that belong in a list stand beside names that do not: notadriver.so lacks the
        // prefix, zxdb_res_x.so is a resource module, and zxdb_dbtwo.so shows up among the older
        // modules only. zxdb_gamma.dll shows that both extensions count.
        for (const char* name : {"zxdb_beta.so", "ZXDB_Alpha.so", "zxdb_res_x.so",
                                 "zxdb_dbtwo.so", "notadriver.so", "zxdb_gamma.dll"})
            touch(first_, name);
        // zxdb_alpha.so repeats ZXDB_Alpha.so of the first folder in another case, and the two
        // must be listed as one.
        for (const char* name : {"zxdb_alpha.so", "zxdb_aardvark.so", "zxdb_hrqlegacy.so"})
            touch(second_, name);
        // The path begins with a folder that is not created and names the first folder twice, so
        // listing has to pass over the one and not double the other.
        const std::string searchPath =
            temp_.file("missing") + ";" + first_ + ";" + second_ + ";" + first_;
        ASSERT_EQ(S_OK, zxtest::setSessionProperty(
                            session_, u"DLL Search Path",
                            CComVariant(SWCharString::fromUtf8(searchPath).view())));
    }

    // Creates the folder on first use, then a file of one zero byte.
    void touch(const std::string& folder, const char* name) {
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/" + name).put('\0');
    }

    std::vector<std::u16string> list(bool excludeOlder) {
        std::vector<SWCharString> names;
        EXPECT_EQ(S_OK, owner()->getDatabaseDllList(names, excludeOlder));
        std::vector<std::u16string> result;
        for (const SWCharString& name : names)
            result.push_back(name.str());
        return result;
    }

    // Has to stay declared before the two paths, whose initializers call it; members are
    // initialized in order of declaration.
    zxtest::TempFolder temp_;
    std::string first_ = temp_.file("second-by-name");
    std::string second_ = temp_.file("first-by-name");
};

TEST_F(InstalledDriversTest, EveryInstalledModuleOnceInNameOrder) {
    EXPECT_EQ((std::vector<std::u16string>{u"zxdb_aardvark.dll", u"zxdb_alpha.dll",
                                           u"zxdb_beta.dll", u"zxdb_gamma.dll"}),
              list(true))
        << "no resource module, no older module, a module of two folders once";
    // The flag switches between two separate lists and does not widen the first: none of the four
    // names above comes back here. Names are given in lower case with .dll, whatever the file is
    // called.
    EXPECT_EQ((std::vector<std::u16string>{u"zxdb_dbtwo.dll", u"zxdb_hrqlegacy.dll"}),
              list(false))
        << "only the older modules";
}

TEST_F(InstalledDriversTest, TheClientsSettingEnablesOrDisablesModules) {
    struct Case {
        const char* what;
        const char16_t* listed;
        bool onlyThese;
        bool excludeOlder;
        std::vector<std::u16string> expected;
    };
    // Listed names match without regard to case or extension, and one that is not installed adds
    // nothing. The setting works within the list that excludeOlder picks: with zxdb_dbtwo.dll and
    // zxdb_beta.dll enabled and older modules asked for, only zxdb_dbtwo.dll comes back.
    const Case cases[] = {
        {"listed modules are disabled", u"ZXDB_BETA.DLL;zxdb_aardvark.dll", false, true,
         {u"zxdb_alpha.dll", u"zxdb_gamma.dll"}},
        {"only listed modules are enabled", u"ZXDB_BETA.DLL;zxdb_aardvark.dll", true, true,
         {u"zxdb_aardvark.dll", u"zxdb_beta.dll"}},
        {"names in any form", u"Zxdb_Alpha;zxdb_gamma.so;zxdb_nothere.dll", true, true,
         {u"zxdb_alpha.dll", u"zxdb_gamma.dll"}},
        {"an enabled older module", u"zxdb_dbtwo.dll;zxdb_beta.dll", true, false,
         {u"zxdb_dbtwo.dll"}},
        {"a disabled older module", u"zxdb_hrqlegacy.dll", false, false, {u"zxdb_dbtwo.dll"}},
        {"a resource module stays out", u"zxdb_res_x.dll", true, true, {}},
    };
    // A new session has neither of these properties, so they are added once here and each case
    // then only changes their values.
    addClientProperty(u"Enabled/Disabled DLLs", QEStringValue, CComVariant(u""));
    addClientProperty(u"Can disable DLL by default", QEBooleanValue, CComVariant(false));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(S_OK, zxtest::setSessionProperty(session_, u"Enabled/Disabled DLLs",
                                                    CComVariant(c.listed)));
        // Decides how the listed names are read: false takes them out of the list, true leaves
        // only them. Both properties are set in each case, so nothing carries over from the one
        // before.
        ASSERT_EQ(S_OK, zxtest::setSessionProperty(session_, u"Can disable DLL by default",
                                                    CComVariant(c.onlyThese)));
        EXPECT_EQ(c.expected, list(c.excludeOlder));
    }
}

} // namespace
