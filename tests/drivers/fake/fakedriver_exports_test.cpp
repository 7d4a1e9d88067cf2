// The builds of the fake export exactly their profile's entry points, plus the control
// functions; the copies under the engine's special names are separate modules.
#include "fakedrivertest.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

namespace {

// The entry-point table calls this macro once per entry. Only the name is used, turned into a
// string, so an entry added to the table joins every check below without an edit here.
#define ZXFAKE_TEST_NAME(number, name, ret, params) #name,
const std::vector<std::string> kEntryPointNames = {ZXDB_ENTRY_POINTS(ZXFAKE_TEST_NAME)};
#undef ZXFAKE_TEST_NAME

// A name that is not in the table is ignored by erase. A misspelt exclusion therefore leaves the
// real name in the expected set, and the comparison with the module's exports fails.
std::set<std::string> allBut(const std::set<std::string>& missing) {
    std::set<std::string> names(kEntryPointNames.begin(), kEntryPointNames.end());
    for (const auto& name : missing)
        names.erase(name);
    return names;
}

std::set<std::string> releases() {
    std::set<std::string> names;
    for (const auto& name : kEntryPointNames) {
        // With start position 0, rfind can match only at the beginning, which makes this a prefix
        // test.
        if (name.rfind("DbFree", 0) == 0)
            names.insert(name);
    }
    return names;
}

// The entry points the module itself defines (dladdr keeps a dependency's names out).
std::set<std::string> exportedEntryPoints(void* module, const std::string& path) {
    std::set<std::string> names;
    for (const auto& name : kEntryPointNames) {
        void* address = dlsym(module, name.c_str());
        Dl_info info{};
        // The paths are compared as text, so the caller must pass the same spelling it loaded the
        // module with; another spelling of the same file would give an empty set.
        if (address && dladdr(address, &info) && info.dli_fname &&
            std::string(info.dli_fname) == path)
            names.insert(name);
    }
    return names;
}

struct Profile {
    const char* file;
    std::set<std::string> exported;
};

TEST(FakeDriverExports, EachBuildExportsItsProfileAndTheControlFunctions) {
    const Profile profiles[] = {
        {"zxdb_fake.so", allBut({})},
        {"zxdb_fakenone.so", {}},
        {"zxdb_fakeold.so", allBut({"DbLogonServer2", "DbFetchLogonUIInfo2", "DbFetchTableInfoEx",
                                    "DbBindToFieldEx", "DbExecuteQueryEx"})},
        {"zxdb_fakenovariant.so", allBut({"DbReadVariantColumnValue"})},
        {"zxdb_fakenofree.so", allBut(releases())},
        {"zxdb_fakenocommand.so", allBut({"DbBuildCommand"})},
    };
    // Pins the prefix filter: if a release entry point were added or renamed, the set expected of
    // zxdb_fakenofree.so would otherwise change unnoticed.
    ASSERT_EQ(19u, releases().size());
    for (const Profile& profile : profiles) {
        SCOPED_TRACE(profile.file);
        const std::string path = fakeModulePath(profile.file);
        void* module = loadModule(path);
        ASSERT_NE(nullptr, module) << dlerror();
        // Equality of the sets catches an extra export as well as a missing one.
        EXPECT_EQ(profile.exported, exportedEntryPoints(module, path));
        EXPECT_TRUE(FakeDriver(module).valid());
    }
}

TEST(FakeDriverExports, BrokenBuildDoesNotLoad) {
    const std::string path = fakeModulePath("zxdb_fakebroken.so");
    // Shows that the file is there and readable, so that the null handle below means a failed load
    // and not a wrong path.
    ASSERT_EQ(0, access(path.c_str(), R_OK));
    EXPECT_EQ(nullptr, loadModule(path));
}

// The special names live only in their own folder, each a module with its own state.
TEST(FakeDriverExports, SpecialNamesAreSeparateFullBuildsOutsideTheDriverFolder) {
    void* plain = loadModule(fakeModulePath("zxdb_fake.so"));
    ASSERT_NE(nullptr, plain) << dlerror();
    FakeDriver plainFake(plain);
    // Empties the plain module's log before the loop, since the last check relies on it still
    // being empty.
    plainFake.reset();
    for (const char* name : {"zolvane", "netado", "beanlink", "xmlfeed", "qryfile", "cloudsales"}) {
        SCOPED_TRACE(name);
        const std::string file = std::string("zxdb_") + name + ".so";
        EXPECT_NE(0, access(fakeModulePath(file).c_str(), F_OK));
        const std::string path = std::string(ZXFAKE_SPECIAL_DIR) + "/" + file;
        void* module = loadModule(path);
        ASSERT_NE(nullptr, module) << dlerror();
        EXPECT_EQ(allBut({}), exportedEntryPoints(module, path));
        FakeDriver fake(module);
        ASSERT_TRUE(fake.valid());
        fake.reset();
        // Makes one logged call, which must appear in this module's log and not in the plain
        // module's.
        resolveEntryPoints(module).DbForceInitialize();
        EXPECT_EQ(1u, fake.calls().size());
    }
    EXPECT_TRUE(plainFake.calls().empty());
}

class FakeDriverUnusedEntryPoints : public FakeDriverTest {};

// The six the engine resolves but never calls answer 13 and record the call as a fault.
TEST_F(FakeDriverUnusedEntryPoints, CallsAreViolations) {
    // One pointer type serves all six because they share a signature without arguments.
    const std::vector<PfnDbUpdateSort> unused = {
        db.DbGetTableRelationships, db.DbFreeRelationshipInfoList, db.DbUpdateSort,
        db.DbGetChildRowsetInfo,    db.DbFreeChildRowsetInfoList,  db.DbForceTerminate};
    for (auto entryPoint : unused)
        EXPECT_EQ(uint32_t(DbErr_NotImplemented), entryPoint());
    EXPECT_EQ(6u, fake.stats().neverCalledCalls);
    ASSERT_EQ(6u, fake.violations().size());
    // Violations are listed in call order, so index 2 is the third entry of the list above,
    // DbUpdateSort.
    EXPECT_EQ("NEVER_CALLED DbUpdateSort was called", fake.violations()[2]);
}

} // namespace
