// The module table: one module per driver name whatever its letter case or extension, failed
// loads remembered until they are cleared, names that are not plain file names refused, entry
// points resolved by name, and the per-thread initialisation counts.
#include "dbdlltesting.h"
#include "drivername.h"

#include "atl/comptr.h"
#include "tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace {

using namespace dbdlltest;

class DriverModuleTest : public DriverLayerTest {
protected:
    DbResult get(const SWCharString& name, DbRefPtr<DbDllModule>& module, ErrorChain& err,
                 const SWCharString& searchPath = driverFolder()) {
        return GetDriverModule(name, searchPath, u"en-US", module, err.out());
    }
};

TEST(DriverName, OneKeyForEveryFormOfAName) {
    for (const char16_t* name :
         {u"zxdb_x.dll", u"ZXDB_X.DLL", u"zxdb_x.so", u"zxdb_X.So", u"zxdb_x",
          u"/opt/drivers/zxdb_x.so", u"C:\\drivers\\ZXDB_X.dll"}) {
        SCOPED_TRACE(SWCharString(name).toUtf8());
        EXPECT_EQ(u"zxdb_x", DriverNameKey(name));
    }
    EXPECT_EQ(u"zxdb_x.txt", DriverNameKey(u"zxdb_x.txt"));
    EXPECT_TRUE(IsDriverNamed(u"ZXDB_ZOLVANE.DLL", u"zxdb_zolvane"));
    EXPECT_FALSE(IsDriverNamed(u"zxdb_zolvane2.dll", u"zxdb_zolvane"));
}

TEST_F(DriverModuleTest, OneModuleForNamesThatDifferInCaseOrExtension) {
    DbRefPtr<DbDllModule> first, second;
    ErrorChain err;
    ASSERT_EQ(DbErr_NoError, get(u"zxdb_fake.dll", first, err));
    ASSERT_NE(nullptr, first.get());
    for (const char16_t* name : {u"ZXDB_FAKE.DLL", u"zxdb_fake.so", u"Zxdb_Fake"}) {
        SCOPED_TRACE(SWCharString(name).toUtf8());
        ASSERT_EQ(DbErr_NoError, get(name, second, err));
        EXPECT_EQ(first.get(), second.get());
    }
    EXPECT_EQ(nullptr, err.get());
    EXPECT_EQ(u"zxdb_fake.dll", first->getDllName());
    EXPECT_NE(nullptr, first->getModuleHandle());
    EXPECT_NE(nullptr, first->pfnDbExecuteQueryEx);
    EXPECT_NE(nullptr, first->pfnDbForceInitialize);
}

TEST_F(DriverModuleTest, EntryPointsAreResolvedByNameAndNoneIsRequired) {
    DbRefPtr<DbDllModule> old, empty;
    ErrorChain err;
    ASSERT_EQ(DbErr_NoError, get(u"zxdb_fakeold.dll", old, err));
    EXPECT_EQ(nullptr, old->pfnDbExecuteQueryEx);
    EXPECT_NE(nullptr, old->pfnDbExecuteQuery);
    EXPECT_EQ(nullptr, old->pfnDbLogonServer2);
    EXPECT_NE(nullptr, old->pfnDbLogonServer);

    ASSERT_EQ(DbErr_NoError, get(u"zxdb_empty.dll", empty, err));
#define ZX_TEST_EXPECT_MISSING(number, name, ret, params) EXPECT_EQ(nullptr, empty->pfn##name);
    ZXDB_ENTRY_POINTS(ZX_TEST_EXPECT_MISSING)
#undef ZX_TEST_EXPECT_MISSING
}

// A failed load is remembered: the name is not looked for again, even once the file is there,
// until the failures are cleared (as the session does when told of a new driver).
TEST_F(DriverModuleTest, FailedLoadIsRememberedUntilCleared) {
    zxtest::TempFolder folder;
    const SWCharString searchPath = utf16(folder.path());
    DbRefPtr<DbDllModule> module;
    ErrorChain err;
    EXPECT_EQ(DbErr_ModuleNotLoaded, get(u"zxdb_late.dll", module, err, searchPath));
    EXPECT_EQ(nullptr, module.get());
    ASSERT_NE(nullptr, err.get());
    EXPECT_EQ(uint32_t(DbErr_ModuleNotLoaded), err.get()->errorCode);
    EXPECT_EQ(notLoadedMessage(u"zxdb_late.dll"), err.message());

    std::filesystem::create_symlink(std::string(ZXFAKE_MODULE_DIR) + "/zxdb_fake.so",
                                    folder.file("zxdb_late.so"));
    err.reset();
    EXPECT_EQ(DbErr_ModuleNotLoaded, get(u"ZXDB_LATE.DLL", module, err, searchPath));
    EXPECT_EQ(notLoadedMessage(u"ZXDB_LATE.DLL"), err.message());

    EXPECT_EQ(DbErr_NoError, ClearFailedDriverModules());
    err.reset();
    EXPECT_EQ(DbErr_NoError, get(u"zxdb_late.dll", module, err, searchPath));
    EXPECT_NE(nullptr, module.get());
    EXPECT_EQ(nullptr, err.get());
}

TEST_F(DriverModuleTest, SessionClearsFailedLoadsWhenANewDriverIsInstalled) {
    zxtest::TempFolder folder;
    const SWCharString searchPath = utf16(folder.path());
    DbRefPtr<DbDllModule> module;
    ErrorChain err;
    EXPECT_EQ(DbErr_ModuleNotLoaded, get(u"zxdb_newer.dll", module, err, searchPath));
    std::filesystem::create_symlink(std::string(ZXFAKE_MODULE_DIR) + "/zxdb_fake.so",
                                    folder.file("zxdb_newer.so"));
    CComPtr<IQESession2> session;
    ASSERT_EQ(S_OK, CQESession::CreateInstance(&session));
    EXPECT_EQ(S_OK, session->NewDatabaseDllInstalled());
    EXPECT_EQ(DbErr_NoError, get(u"zxdb_newer.dll", module, err, searchPath));
}

// A name is a file name looked up on the search path: one that holds a folder, a NUL, or is "."
// or "..", is refused before the table is consulted and is not remembered.
TEST_F(DriverModuleTest, NamesThatAreNotPlainFileNamesAreRefused) {
    const std::u16string withNul(u"zxdb_fakenovariant.dll\0.so", 26);
    const SWCharString refused[] = {u"../bin/zxdb_fakenovariant.dll",
                                    u"sub/zxdb_fakenovariant.dll",
                                    u"sub\\zxdb_fakenovariant.dll",
                                    utf16(ZXFAKE_MODULE_DIR) + u"/zxdb_fakenovariant.so",
                                    withNul,
                                    u".",
                                    u"..",
                                    u""};
    for (const SWCharString& name : refused) {
        SCOPED_TRACE(name.toUtf8());
        DbRefPtr<DbDllModule> module;
        ErrorChain err;
        EXPECT_EQ(DbErr_ModuleNotLoaded, get(name, module, err));
        EXPECT_EQ(nullptr, module.get());
        ASSERT_NE(nullptr, err.get());
        SWCharString shown = name;
        shown.replace(u'\0', u'\uFFFD');
        EXPECT_EQ(notLoadedMessage(shown.str()), err.message());
        // Not recorded as a failed load of the plain name.
        err.reset();
        EXPECT_EQ(DbErr_NoError, get(u"zxdb_fakenovariant.dll", module, err));
    }
}

TEST_F(DriverModuleTest, AFileThatIsNotAModuleDoesNotLoad) {
    DbRefPtr<DbDllModule> module;
    ErrorChain err;
    EXPECT_EQ(DbErr_ModuleNotLoaded, get(u"zxdb_fakebroken.dll", module, err));
    EXPECT_EQ(notLoadedMessage(u"zxdb_fakebroken.dll"), err.message());
    ClearFailedDriverModules();
}

TEST_F(DriverModuleTest, TheModuleGoesWithItsLastReferenceAndComesBackOnTheNextRequest) {
    DbRefPtr<DbDllModule> module;
    ErrorChain err;
    ASSERT_EQ(DbErr_NoError, get(u"zxdb_fakenofree.dll", module, err));
    const HMODULE handle = module->getModuleHandle();
    ReleaseDriverModule(module);
    EXPECT_EQ(nullptr, module.get());
    ASSERT_EQ(DbErr_NoError, get(u"zxdb_fakenofree.dll", module, err));
    // The library itself stayed loaded.
    EXPECT_EQ(handle, module->getModuleHandle());
}

// InitPerThread runs for a thread's first count and UninitPerThread when its last one goes; a
// release from a thread without a count is refused.
TEST_F(DriverModuleTest, PerThreadInitialisationIsCountedPerThread) {
    DbRefPtr<DbDllModule> module;
    ErrorChain err;
    ASSERT_EQ(DbErr_NoError, get(u"zxdb_fake.dll", module, err));
    FakeDriver driver = fake();
    driver.reset();
    EXPECT_EQ(DbErr_NoError, module->initPerThread());
    EXPECT_EQ(DbErr_NoError, module->initPerThread());
    DbResult elsewhere = DbErr_NoError;
    std::thread([&] { elsewhere = module->uninitPerThread(); }).join();
    EXPECT_EQ(DbErr_Unexpected, elsewhere);
    EXPECT_EQ(DbErr_NoError, module->uninitPerThread());
    EXPECT_EQ(0u, countCalls(driver, "UninitPerThread"));
    EXPECT_EQ(DbErr_NoError, module->uninitPerThread());
    EXPECT_EQ(1u, countCalls(driver, "InitPerThread"));
    EXPECT_EQ(1u, countCalls(driver, "UninitPerThread"));
    EXPECT_EQ(DbErr_Unexpected, module->uninitPerThread());
    EXPECT_EQ(0u, driver.stats().violations) << ::testing::PrintToString(driver.violations());
}

} // namespace
