// A driver module linked with the driver-support library keeps the library to itself, and
// releases records made by the engine's copy of it (both use the C heap).
#include "support_testing.h"

#include <dlfcn.h>

namespace {

TEST(SupportInModule, HelpersStayHiddenAndReleaseEngineRecords) {
    void* module = dlopen(ZXDB_SUPPORTTEST_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, module) << dlerror();
    for (const char* helper : {"CopyDbTableInfo", "FreeDbTableInfo", "SetDbAssertionHandler",
                               "MatchLikePattern", "DbLinkTreeNode_firstJoin"})
        EXPECT_EQ(nullptr, dlsym(module, helper)) << helper;

    auto freeTable = reinterpret_cast<PfnDbFreeTableInfo>(dlsym(module, "DbFreeTableInfo"));
    auto freeError = reinterpret_cast<PfnDbFreeErrorInfo>(dlsym(module, "DbFreeErrorInfo"));
    ASSERT_NE(nullptr, freeTable);
    ASSERT_NE(nullptr, freeError);
    auto* table = static_cast<DbTableInfo*>(std::malloc(sizeof(DbTableInfo)));
    InitDbTableInfo(table)->tableName = zxdbtest::heapText(u"Orders");
    EXPECT_EQ(DbResult{DbErr_NoError}, freeTable(table));
    const DbErrorInfo second(2, u"second");
    auto* chain = static_cast<DbErrorInfo*>(std::malloc(sizeof(DbErrorInfo)));
    CopyDbErrorInfo(chain, &second);
    EXPECT_EQ(DbResult{DbErr_NoError}, freeError(chain));
    dlclose(module);
}

} // namespace
