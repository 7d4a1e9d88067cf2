// The string-table manager: created by the module's attach for the module name "zxqe", serving
// the module's string table (here exported by the test program) by id and language.
#include "enginemodule.h"
#include "resdllmgr.h"
#include "sessionlock.h"

#include "nqlib/sresmanager.h"

#include <gtest/gtest.h>

namespace {

using NQLib500::SWCharString;

TEST(ResDllManager, AttachCreatesTheManagerAndTheSessionLockAndDetachRemovesThem) {
    ASSERT_EQ(nullptr, g_ResDllManager);
    ASSERT_EQ(nullptr, SessionLock);
    {
        zxtest::EngineModule module;
        ASSERT_TRUE(module.attached());
        ASSERT_NE(nullptr, g_ResDllManager);
        EXPECT_TRUE(g_ResDllManager->hasCollection());
        EXPECT_NE(nullptr, SessionLock);
    }
    EXPECT_EQ(nullptr, g_ResDllManager);
    EXPECT_EQ(nullptr, SessionLock);
}

TEST(ResDllManager, ASecondAttachIsUndoneByTheOneDetach) {
    HINSTANCE instance = nullptr;
    {
        zxtest::EngineModule module;
        instance = module.instance();
        ASSERT_TRUE(DllMain(instance, DLL_PROCESS_ATTACH, nullptr));
    }
    // The utility library's resource manager is terminated again: it hands out nothing.
    EXPECT_EQ(nullptr, NQLib500::SResManager::GetCollection(u"zxqe", u"", instance));
}

struct LoadCase {
    uint32_t id;
    const char16_t* languageTag;
    const char* expected;
};

TEST(ResDllManager, ServesTextsByIdAndLanguage) {
    zxtest::EngineModule module;
    ASSERT_NE(nullptr, g_ResDllManager);
    const LoadCase cases[] = {
        {132, u"", "Query Engine Version"}, // no tag: 1033
        {132, u"en-US", "Query Engine Version"},
        {132, u"EN-us", "Query Engine Version"},
        {132, u"de-DE", "Query Engine Version"}, // a language the table lacks: 1033
        {132, u"xx-YY", "Query Engine Version"}, // an unknown tag: 1033
        {1030, u"fr-FR", "Logon to underlying database failed"},
        {288, u"", ""}, // not used
        {99999, u"en-US", ""},
    };
    for (const LoadCase& c : cases) {
        SWCharString text(u"left over");
        g_ResDllManager->loadString(text, c.id, c.languageTag);
        EXPECT_EQ(c.expected, text.toUtf8())
            << c.id << " in " << SWCharString(c.languageTag).toUtf8();
    }
}

TEST(ResDllManager, WithoutACollectionTextsAreEmpty) {
    ResDllManager manager;
    EXPECT_FALSE(manager.hasCollection());
    SWCharString text(u"left over");
    manager.loadString(text, 132, u"");
    EXPECT_TRUE(text.isEmpty());
}

} // namespace
