// Driver instances: initialisation on demand, the keep-alive instance of each driver name, the
// threading decision, the failures that leave an instance without a module, and the session's
// side (its settings, its service callback, Tidy and the shut-down of the last session).
#include "dbdlltesting.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "childchecks.h"
#include "childprocess.h"
#include "configkeys.h"
#include "qelogging.h"
#include "nqlib/sfilesys.h"
#include "recordinglogger.h"
#include "registryvalues.h"
#include "sessionproperties.h"
#include "win/registry.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace dbdlltest;

class DbDllTest : public DriverLayerTest {
protected:
    void SetUp() override {
        DriverLayerTest::SetUp();
        driver.reset();
        start = driver.stats();
    }

    // The position in the log of each call to the entry point.
    std::vector<uint32_t> sequenceOf(const char* entryPoint) const {
        std::vector<uint32_t> positions;
        for (const auto& call : driver.callsTo(entryPoint))
            positions.push_back(call.sequence);
        return positions;
    }

    // Nothing of the driver's is left over, its initialisations are undone, no rule broken.
    void expectBalanced() const {
        const ZxFakeStats stats = driver.stats();
        EXPECT_EQ(start.initializeCount, stats.initializeCount);
        EXPECT_EQ(start.perThreadInits, stats.perThreadInits);
        EXPECT_EQ(0u, stats.outstanding);
        EXPECT_EQ(0u, stats.violations) << ::testing::PrintToString(driver.violations());
    }

    FakeDriver driver = fake();
    ZxFakeStats start{};
};

TEST_F(DbDllTest, ForceInitializeRunsBeforeEachInitialize) {
    InstanceSettings settings;
    settings.runtimeLocation = 3;
    DbRefPtr<DbDll> instance = newInstance(u"zxdb_fake.dll", settings);
    EXPECT_FALSE(instance->isInitialized());
    ErrorChain err;
    ASSERT_EQ(DbErr_NoError, instance->verifyInitialized(err.out()));
    EXPECT_TRUE(instance->isInitialized());
    ASSERT_NE(nullptr, instance->getModule());

    // The instance and then its keep-alive instance.
    const auto force = sequenceOf("DbForceInitialize");
    const auto init = sequenceOf("DbInitialize");
    ASSERT_EQ(2u, force.size());
    ASSERT_EQ(2u, init.size());
    EXPECT_LT(force[0], init[0]);
    EXPECT_LT(init[0], force[1]);
    EXPECT_LT(force[1], init[1]);
    const auto calls = driver.callsTo("DbInitialize");
    EXPECT_EQ(driverFolder().str() + u"\n/tmp/", calls[0].text);
    EXPECT_EQ(1u, calls[0].arg1) << "ThreadSafe Mode";
    EXPECT_EQ(3u, calls[0].arg2) << "Runtime Location";
    EXPECT_GE(countCalls(driver, "IsThreadSafe"), 1u);

    // Initialised once: later calls do not initialise again.
    uint32_t value = 0;
    driver.setInfo(12, 5);
    EXPECT_EQ(DbErr_NoError, instance->getInfo(nullptr, 12, &value, err.out()));
    EXPECT_EQ(5u, value);
    EXPECT_EQ(2u, countCalls(driver, "DbInitialize"));
    instance.reset();
    DeleteKeepAliveDbDlls();
    EXPECT_EQ(2u, countCalls(driver, "DbTerminate"));
    expectBalanced();
}

// The first instance of a name that initialises leaves one keep-alive instance; instances of
// the same driver under other spellings of its name leave none; the keep-alive instance itself
// makes none; deleting it terminates its driver.
TEST_F(DbDllTest, OneKeepAliveInstancePerDriverUntilTidy) {
    // The session first, as in the engine: its driver thread pool serves every instance.
    CComPtr<IQESession2> session;
    ASSERT_EQ(S_OK, CQESession::CreateInstance(&session));
    DbRefPtr<DbDll> first = newInstance(u"zxdb_fake.dll");
    DbRefPtr<DbDll> second = newInstance(u"ZXDB_FAKE.SO");
    ErrorChain err;
    ASSERT_EQ(DbErr_NoError, first->verifyInitialized(err.out()));
    ASSERT_EQ(DbErr_NoError, second->verifyInitialized(err.out()));
    EXPECT_EQ(first->getModule(), second->getModule());
    EXPECT_EQ(1u, CountKeepAliveDbDlls());
    const DbDll* keepAlive = FindKeepAliveDbDll(u"zxdb_fake");
    ASSERT_NE(nullptr, keepAlive);
    EXPECT_TRUE(keepAlive->isKeepAlive());
    EXPECT_TRUE(keepAlive->isInitialized());
    EXPECT_EQ(first->getModule(), keepAlive->getModule());
    EXPECT_FALSE(first->isKeepAlive());
    EXPECT_EQ(3u, countCalls(driver, "DbInitialize"));
    EXPECT_EQ(start.initializeCount + 3, driver.stats().initializeCount);

    EXPECT_EQ(S_OK, session->Tidy());
    EXPECT_EQ(0u, CountKeepAliveDbDlls());
    EXPECT_EQ(1u, countCalls(driver, "DbTerminate"));

    // The next initialisation of the driver makes a new one.
    DbRefPtr<DbDll> third = newInstance(u"zxdb_fake");
    ASSERT_EQ(DbErr_NoError, third->verifyInitialized(err.out()));
    EXPECT_EQ(1u, CountKeepAliveDbDlls());
    first.reset();
    second.reset();
    third.reset();
    EXPECT_EQ(4u, countCalls(driver, "DbTerminate"));
    EXPECT_EQ(S_OK, session->Tidy());
    session = nullptr;
    expectBalanced();
}

// The last session's shut-down destroys the keep-alive instances, each terminating its driver.
TEST_F(DbDllTest, LastSessionShutDownDestroysTheKeepAliveInstances) {
    CComPtr<IQESession2> session;
    ASSERT_EQ(S_OK, CQESession::CreateInstance(&session));
    CQESession* object = static_cast<CQESession*>(session.p);
    ASSERT_EQ(S_OK, zxtest::setSessionProperty(session, u"DLL Search Path",
                                                CComVariant(driverFolder().view())));
    DbRefPtr<DbDll> instance(object->createDbDll(u"zxdb_fake.dll"));
    ASSERT_NE(nullptr, instance.get());
    ErrorChain err;
    ASSERT_EQ(DbErr_NoError, instance->verifyInitialized(err.out()));
    instance.reset();
    EXPECT_EQ(1u, CountKeepAliveDbDlls());
    EXPECT_EQ(1u, countCalls(driver, "DbTerminate"));
    session = nullptr;
    EXPECT_EQ(0u, CountKeepAliveDbDlls());
    EXPECT_EQ(2u, countCalls(driver, "DbTerminate"));
    expectBalanced();
}

TEST_F(DbDllTest, DriverWithoutInitializeIsUsableWithoutAKeepAliveInstance) {
    for (const char16_t* name : {u"zxdb_empty.dll", u"zxdb_fakenone.dll"}) {
        SCOPED_TRACE(SWCharString(name).toUtf8());
        DbRefPtr<DbDll> instance = newInstance(name);
        ErrorChain err;
        EXPECT_EQ(DbErr_NoError, instance->verifyInitialized(err.out()));
        EXPECT_NE(nullptr, instance->getModule());
        EXPECT_EQ(0u, CountKeepAliveDbDlls());
        // Without IsThreadSafe the driver is not thread-safe.
        EXPECT_FALSE(instance->getIsThreadSafe());
        uint32_t value = 0;
        EXPECT_EQ(DbErr_NotImplemented, instance->getInfo(nullptr, 1, &value, err.out()));
    }
}

// A failed initialisation leaves the instance without a module: later calls report the driver
// as not loaded without calling it, until the instance is reset.
TEST_F(DbDllTest, FailedInitializationIsNotRetriedUntilReset) {
    const ZxFakeError chain[] = {{917, u"no licence", 3}};
    ZxFakeRule failure = FakeDriver::rule("DbInitialize");
    failure.nth = 1;
    failure.times = 1;
    failure.actions = ZxFake_Result;
    failure.result = 917;
    failure.nErrors = 1;
    failure.errors = chain;
    ASSERT_TRUE(driver.addRule(failure));

    DbRefPtr<DbDll> instance = newInstance(u"zxdb_fake.dll");
    ErrorChain err;
    EXPECT_EQ(917u, instance->verifyInitialized(err.out()));
    EXPECT_EQ(u"no licence", err.message());
    EXPECT_TRUE(instance->isInitialized());
    EXPECT_EQ(nullptr, instance->getModule());
    EXPECT_EQ(0u, CountKeepAliveDbDlls());
    // The thread's initialisation went with the module.
    EXPECT_EQ(countCalls(driver, "InitPerThread"), countCalls(driver, "UninitPerThread"));

    err.reset();
    uint32_t value = 7;
    EXPECT_EQ(DbErr_ModuleNotLoaded, instance->getInfo(nullptr, 1, &value, err.out()));
    EXPECT_EQ(notLoadedMessage(u"zxdb_fake.dll"), err.message());
    SWCharString type;
    EXPECT_EQ(DbErr_ModuleNotLoaded, instance->fetchDatabaseType(type, err.out()));
    // Wrappers that do not initialise find no module.
    EXPECT_EQ(DbErr_ModuleNotLoaded, instance->closeRowset(nullptr, nullptr));
    EXPECT_EQ(1u, countCalls(driver, "DbInitialize"));
    EXPECT_EQ(0u, countCalls(driver, "DbGetInfo"));

    EXPECT_EQ(DbErr_NoError, instance->resetIfNotLoaded());
    err.reset();
    EXPECT_EQ(DbErr_NoError, instance->verifyInitialized(err.out()));
    EXPECT_EQ(nullptr, err.get());
    EXPECT_EQ(1u, CountKeepAliveDbDlls());
    // Reset does nothing to an instance that holds its module.
    EXPECT_EQ(DbErr_NoError, instance->resetIfNotLoaded());
    EXPECT_NE(nullptr, instance->getModule());
    instance.reset();
    DeleteKeepAliveDbDlls();
    expectBalanced();
}

TEST_F(DbDllTest, AModuleThatDoesNotLoadGivesTheMessageInTheProductLanguage) {
    DbRefPtr<DbDll> instance = newInstance(u"zxdb_nowhere.dll");
    ErrorChain err;
    EXPECT_EQ(DbErr_ModuleNotLoaded, instance->verifyInitialized(err.out()));
    EXPECT_EQ(notLoadedMessage(u"zxdb_nowhere.dll"), err.message());
    err.reset();
    EXPECT_EQ(DbErr_ModuleNotLoaded, instance->verifyInitialized(err.out()));
    EXPECT_EQ(notLoadedMessage(u"zxdb_nowhere.dll"), err.message());
    // Without an out argument the code comes alone.
    EXPECT_EQ(DbErr_ModuleNotLoaded, instance->verifyInitialized(nullptr));
    ClearFailedDriverModules();
}

TEST_F(DbDllTest, ThreadSafeModeDecidesWhoseAnswerCounts) {
    struct Case {
        bool threadSafeMode;
        int32_t driverAnswer;
        bool threadSafe;
        size_t asked;
        uint32_t modeWord;
    };
    const Case cases[] = {{true, 0, false, 1, 1}, {true, 1, true, 1, 1}, {false, 0, true, 0, 0}};
    for (const Case& test : cases) {
        SCOPED_TRACE(::testing::Message() << test.threadSafeMode << " " << test.driverAnswer);
        driver.reset();
        driver.setThreadSafety(test.driverAnswer);
        InstanceSettings settings;
        settings.useDriverThread = test.threadSafeMode;
        DbRefPtr<DbDll> instance = newInstance(u"zxdb_fake.dll", settings);
        ErrorChain err;
        ASSERT_EQ(DbErr_NoError, instance->verifyInitialized(err.out()));
        EXPECT_EQ(test.threadSafe, instance->getIsThreadSafe());
        // The instance and its keep-alive instance ask alike.
        EXPECT_EQ(2 * test.asked, countCalls(driver, "IsThreadSafe"));
        EXPECT_EQ(test.modeWord, driver.callsTo("DbInitialize").at(0).arg1);
        // Without a thread pool no instance has a driver thread.
        EXPECT_EQ(0u, instance->getDriverThreadId());
        EXPECT_FALSE(instance->needsMarshalling());
        instance.reset();
        DeleteKeepAliveDbDlls();
    }
}

TEST_F(DbDllTest, LocalesByIndex) {
    DbRefPtr<DbDll> instance = newInstance(u"zxdb_fake.dll");
    EXPECT_EQ(u"en-US", instance->getLanguageId());
    instance->setLocale(0, 1031);
    EXPECT_EQ(u"de-DE", instance->getLanguageId());
    instance->setLocale(3, 1036);
    instance->setLocale(uint32_t(-1), 1036);
    EXPECT_EQ(u"de-DE", instance->getLanguageId());
    instance->setLocale(1, 1040);

    DbRecordPtr<DbLogonInfo> logon;
    ErrorChain err;
    ASSERT_EQ(DbErr_NoError, instance->fetchLogonUIInfo(nullptr, nullptr, u"", logon, err.out()));
    const auto calls = driver.callsTo("DbFetchLogonUIInfo2");
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(1031u, calls[0].arg1);
    EXPECT_EQ(1040u, calls[0].arg2);
}

TEST_F(DbDllTest, SameDriverComparesFileNamesWithoutFolderOrExtension) {
    DbRefPtr<DbDll> instance = newInstance(u"zxdb_fake.dll");
    EXPECT_TRUE(instance->isSameDriver(u"/opt/drivers/ZXDB_FAKE.SO"));
    EXPECT_TRUE(instance->isSameDriver(u"C:\\drivers\\zxdb_fake.dll"));
    EXPECT_TRUE(instance->isSameDriver(u"zxdb_fake"));
    EXPECT_FALSE(instance->isSameDriver(u"zxdb_fake2.dll"));
    EXPECT_FALSE(instance->isSameDriver(u"/zxdb_fake/zxdb_other.so"));
}

TEST_F(DbDllTest, DriverServiceCallbackAnswersItsCodes) {
    uint64_t value = 77;
    EXPECT_EQ(0u, CQESession::driverServiceCallback(DbService_EngineVersion, &value));
    EXPECT_EQ(uint64_t(13) << 16, value);
    for (uint32_t code : {uint32_t(DbService_DteObject), uint32_t(DbService_DteProject)}) {
        value = 77;
        EXPECT_EQ(0u, CQESession::driverServiceCallback(code, &value));
        EXPECT_EQ(0u, value) << "no host object";
    }
    for (uint32_t code : {0u, 4u, 100u}) {
        value = 77;
        EXPECT_EQ(uint32_t(DbService_UnknownRequest),
                  CQESession::driverServiceCallback(code, &value));
        EXPECT_EQ(77u, value);
    }
}

// The session makes its connections' instances with the settings of its properties at that
// moment, and hands the driver its callback.
TEST_F(DbDllTest, SessionMakesInstancesWithItsProperties) {
    CComPtr<IQESession2> session;
    ASSERT_EQ(S_OK, CQESession::CreateInstance(&session));
    CQESession* object = static_cast<CQESession*>(session.p);
    const auto set = [&](const char16_t* name, const CComVariant& value) {
        return zxtest::setSessionProperty(session, name, value);
    };

    const SWCharString programFolder = driverFolder() + u'/';
    EXPECT_EQ(programFolder + u';' + programFolder.view(), object->getDllSearchPath());
    EXPECT_TRUE(object->getTempPath().endsWith(u"/"));
    EXPECT_TRUE(object->getThreadSafeMode());
    EXPECT_EQ(0, object->getRuntimeLocation());
    EXPECT_EQ(0u, object->getRecordPoolSize());
    ASSERT_EQ(S_OK, set(u"Record Pool Size", CComVariant(int32_t(-5))));
    EXPECT_EQ(0u, object->getRecordPoolSize());
    {
        DbRefPtr<DbDll> instance(object->createDbDll(u"zxdb_fake.dll"));
        ASSERT_NE(nullptr, instance.get());
        EXPECT_EQ(0u, instance->getRecordPoolSize()) << "-5 is no record pool";
        EXPECT_FALSE(instance->useRecordPooling());
    }

    ASSERT_EQ(S_OK, set(u"DLL Search Path", CComVariant(u"/nowhere;" + driverFolder().str())));
    ASSERT_EQ(S_OK, set(u"Temp Path", CComVariant(u"/var/tmp/zx")));
    // Without ThreadSafe Mode the driver counts as thread-safe, and each instance that pools
    // records is served by a worker of its own: the fake must not object to several threads.
    driver.setThreadSafety(1);
    ASSERT_EQ(S_OK, set(u"ThreadSafe Mode", CComVariant(false)));
    ASSERT_EQ(S_OK, set(u"Runtime Location", CComVariant(int32_t(QERuntimeLocation_Server))));
    ASSERT_EQ(S_OK, set(u"Record Pool Size", CComVariant(int32_t(50))));
    DbRefPtr<DbDll> instance(object->createDbDll(u"zxdb_fake.dll"));
    ASSERT_NE(nullptr, instance.get());
    EXPECT_EQ(u"zxdb_fake.dll", instance->getDllName());
    EXPECT_EQ(50u, instance->getRecordPoolSize());
    EXPECT_TRUE(instance->useRecordPooling());
    ErrorChain err;
    ASSERT_EQ(DbErr_NoError, instance->verifyInitialized(err.out()));
    const auto init = driver.callsTo("DbInitialize");
    ASSERT_FALSE(init.empty());
    EXPECT_EQ(u"/nowhere;" + driverFolder().str() + u"\n/var/tmp/zx/", init[0].text)
        << "the search path, then the temporary folder with its trailing separator";
    EXPECT_EQ(0u, init[0].arg1);
    EXPECT_EQ(2u, init[0].arg2);
    instance.reset();

    // Without its properties a session's instances get the defaults.
    CComPtr<IQEProperties> properties;
    ASSERT_EQ(S_OK, session->get_Properties(&properties));
    ASSERT_EQ(S_OK, properties->RemoveAll());
    EXPECT_EQ(programFolder + u';' + programFolder.view(), object->getDllSearchPath());
    EXPECT_TRUE(object->getThreadSafeMode());
    EXPECT_EQ(0, object->getRuntimeLocation());
    EXPECT_EQ(0u, object->getRecordPoolSize());
    EXPECT_EQ(NQLib500::SFileSys::getTempDirname(), object->getTempPath());
    properties = nullptr;
    session = nullptr;
    expectBalanced();
}

// Logs the framework check of the ADO.NET driver: 13 and a log line without the .NET Framework
// 4 key, then 700 on later calls; with the key the driver loads.
ZX_TEST_CHILD(netFrameworkCheck) {
    zxtest::ChildChecks checks;
    zxtest::RecordingLogger recorder;
    recorder.setLevel(20);
    zxtest::setRegistryText(HKEY_LOCAL_MACHINE, kReportsKey, kCommonFilesValue,
                            utf16(zxtest::RecordingLogger::folder()).str());
    zxtest::EngineModule module;
    LoadLogger(-1, 0);
    ZX_CHILD_CHECK(checks, IsLoggerLoaded());
    recorder.take();
    InstanceSettings settings;
    settings.searchPath = specialFolder();
    {
        DbRefPtr<DbDll> instance = newInstance(u"ZXDB_NETADO.DLL", settings);
        ErrorChain err;
        ZX_CHILD_CHECK(checks, instance->verifyInitialized(err.out()) == DbErr_NotImplemented);
        ZX_CHILD_CHECK(checks, err.get() == nullptr);
        ZX_CHILD_CHECK(checks, instance->getModule() == nullptr);
        const auto records = recorder.take();
        ZX_CHILD_CHECK(checks, records.size() == 1 &&
                                   records[0].text == "As .Net Framework 4.0 or above is not "
                                                      "installed, the ADO.NET will not be valide" &&
                                   records[0].level == 20 && records[0].sourceFile == "dbdll");
        ZX_CHILD_CHECK(checks, instance->verifyInitialized(err.out()) == DbErr_ModuleNotLoaded);
    }
    HKEY key = nullptr;
    ZX_CHILD_CHECK(checks,
                   RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                                   u"SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4", 0, nullptr,
                                   0, KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS);
    RegCloseKey(key);
    {
        DbRefPtr<DbDll> instance = newInstance(u"zxdb_netado.dll", settings);
        ErrorChain err;
        ZX_CHILD_CHECK(checks, instance->verifyInitialized(err.out()) == DbErr_NoError);
        const auto records = recorder.take();
        ZX_CHILD_CHECK(checks, std::any_of(records.begin(), records.end(), [](const auto& r) {
                           return r.text == "Net Framework 4.0 or above is installed";
                       }));
    }
    DeleteKeepAliveDbDlls();
    UnloadLogger();
    return checks.failures();
}

TEST(DbDllNetFramework, ADONetDriverNeedsTheFramework4Key) {
    zxtest::ChildProcess child("netFrameworkCheck");
    EXPECT_EQ(0, child.wait());
}

} // namespace
