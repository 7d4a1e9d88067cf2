// The driver-call wrappers, from one table of cases (wrappercases.h): arguments passed through,
// outputs cleared first, results copied and handed back through the driver's release entry
// points, the driver's failures with a copy of its error chain, 13 without the entry point, the
// older variants where the preferred ones are missing; then the wrappers' own rules.
#include "configkeys.h"
#include "wrappercases.h"

#include "registryvalues.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace dbdlltest;

// Calls the wrappers of DbDll against a scripted fake driver, then checks the result, the caller's
// outputs and the driver's own count of what it still has out. The instance names the driver as a
// .dll and the FakeDriver opens the matching .so; both reach the same library, so a rule set
// through one acts on calls made through the other. A driver reset drops rules, tables and call
// counts, so it comes before the rules of a case and not between the call and its checks. The
// first tests walk the shared case table, and the later ones each script a single wrapper's
// special rule. LogonTest adds the logon properties that its tests share.
constexpr uint32_t kFailure = 917;
// One link whose error code equals the scripted result; the native error 7 and the text let a test
// see that the whole link was copied, not just the code.
const ZxFakeError kFailureChain[] = {{kFailure, u"scripted failure", 7}};

class WrapperTest : public DriverLayerTest {
protected:
    // An initialised instance of the build.
    DbRefPtr<DbDll> instanceOf(const char16_t* driverFileName) {
        DbRefPtr<DbDll> instance = newInstance(driverFileName);
        ErrorChain err;
        // An EXPECT and not an ASSERT, because gtest's fatal assertions need a function that
        // returns void. A failed initialisation is therefore reported here, but the test goes on
        // with the instance it gets.
        EXPECT_EQ(DbErr_NoError, instance->verifyInitialized(err.out()));
        return instance;
    }

    // Starts a case from a known state. The reset comes first because it drops scripted rules
    // along with the counts, so a script added before it would be lost; rules of the case itself
    // are added after this call for the same reason.
    static void startCase(FakeDriver& driver, WrapperContext& c) {
        driver.reset();
        c.addScript();
    }

    // Checks the driver's ledger after a call: outstanding at 0 means that what the driver handed
    // out came back through its release entry points, and violations at 0 means that it noted no
    // misuse. The violations are printed so that a failure names its cause.
    static void expectClean(const FakeDriver& driver) {
        const ZxFakeStats stats = driver.stats();
        EXPECT_EQ(0u, stats.outstanding);
        EXPECT_EQ(0u, stats.violations) << ::testing::PrintToString(driver.violations());
    }
};

TEST_F(WrapperTest, SuccessCopiesWhatTheDriverReturnsAndHandsItBack) {
    FakeDriver driver = fake();
    driver.reset();
    DbRefPtr<DbDll> instance = instanceOf(u"zxdb_fake.dll");
    WrapperContext c(*instance, &driver);
    for (const WrapperCase& test : wrapperCases()) {
        SCOPED_TRACE(test.wrapper);
        startCase(driver, c);
        // Added after startCase, whose reset would otherwise remove the rule again.
        addSuccessRule(driver, test);
        ErrorChain err;
        EXPECT_EQ(DbErr_NoError, test.call(c, err.out(), Run::Success));
        EXPECT_EQ(nullptr, err.get());
        EXPECT_GE(countCalls(driver, test.entryPoint), 1u);
        // The module has both variants here, so a call to the older one would mean that the
        // wrapper chose wrongly. OlderVariantsAreCalledOnlyWithoutThePreferredOnes checks the
        // opposite choice.
        if (test.olderEntryPoint) {
            EXPECT_EQ(0u, countCalls(driver, test.olderEntryPoint));
        }
        if (test.release) {
            EXPECT_GE(countCalls(driver, test.release), 1u) << test.release;
        }
        expectClean(driver);
    }
}

TEST_F(WrapperTest, FailureGivesTheDriversCodeAndACopyOfItsChain) {
    FakeDriver driver = fake();
    driver.reset();
    DbRefPtr<DbDll> instance = instanceOf(u"zxdb_fake.dll");
    WrapperContext c(*instance, &driver);
    for (const WrapperCase& test : wrapperCases()) {
        SCOPED_TRACE(test.wrapper);
        startCase(driver, c);
        ZxFakeRule failure = FakeDriver::rule(test.entryPoint);
        // Calls are counted from the reset in startCase, so nth 1 with times 1 fails the first
        // call of the entry point and leaves later ones to the script.
        failure.nth = 1;
        failure.times = 1;
        failure.actions = ZxFake_Result;
        failure.result = kFailure;
        failure.nErrors = 1;
        failure.errors = kFailureChain;
        ASSERT_TRUE(driver.addRule(failure));
        ErrorChain err;
        EXPECT_EQ(kFailure, test.call(c, err.out(), Run::Failure));
        // Some rows are marked as giving no error information. For these the result must still be
        // the driver's 917, but the caller's chain stays null although the driver supplied one.
        if (test.errorInfo) {
            ASSERT_NE(nullptr, err.get());
            EXPECT_EQ(kFailure, err.get()->errorCode);
            EXPECT_EQ(u"scripted failure", err.message());
            EXPECT_EQ(7u, err.get()->nativeError);
            EXPECT_EQ(nullptr, err.get()->next);
        } else {
            EXPECT_EQ(nullptr, err.get());
        }
        // The driver's own chain went back to it, whether it was copied or not.
        EXPECT_EQ(0u, driver.stats().outstandingByKind[ZxFakeKind_ErrorInfo]);
        EXPECT_EQ(0u, driver.stats().violations) << ::testing::PrintToString(driver.violations());
    }
}

TEST_F(WrapperTest, EveryWrapperGives13WithoutItsEntryPoint) {
    DbRefPtr<DbDll> instance = instanceOf(u"zxdb_empty.dll");
    // There is no fake driver behind this context, so no script or rule is added and the calls are
    // judged by their result and the empty error chain alone.
    WrapperContext c(*instance, nullptr);
    for (const WrapperCase& test : wrapperCases()) {
        SCOPED_TRACE(test.wrapper);
        ErrorChain err;
        // The expected value comes from the row and not from a constant, so a wrapper's answer to
        // a missing entry point is stated in the case table.
        EXPECT_EQ(test.missingResult, test.call(c, err.out(), Run::Missing));
        EXPECT_EQ(nullptr, err.get());
    }
}

TEST_F(WrapperTest, OlderVariantsAreCalledOnlyWithoutThePreferredOnes) {
    FakeDriver driver = fake("zxdb_fakeold.so");
    driver.reset();
    DbRefPtr<DbDll> instance = instanceOf(u"zxdb_fakeold.dll");
    WrapperContext c(*instance, &driver);
    size_t variants = 0;
    for (const WrapperCase& test : wrapperCases()) {
        if (!test.olderEntryPoint)
            continue;
        SCOPED_TRACE(test.wrapper);
        ++variants;
        startCase(driver, c);
        ErrorChain err;
        EXPECT_EQ(DbErr_NoError, test.call(c, err.out(), Run::Success));
        // Exactly one call of the older variant and none of the preferred one: a wrapper that
        // tried both would fail here even if its result were right.
        EXPECT_EQ(1u, countCalls(driver, test.olderEntryPoint));
        EXPECT_EQ(0u, countCalls(driver, test.entryPoint));
        expectClean(driver);
    }
    // Guards the loop against passing because it skipped its rows. A row added or removed with an
    // older entry point changes this number.
    EXPECT_EQ(5u, variants);
}

// Without its release entry point the driver's data stays the driver's: the caller still gets
// its copy and the result.
TEST_F(WrapperTest, WithoutReleaseEntryPointsTheDriversDataStays) {
    FakeDriver driver = fake("zxdb_fakenofree.so");
    driver.reset();
    DbRefPtr<DbDll> instance = instanceOf(u"zxdb_fakenofree.dll");
    WrapperContext c(*instance, &driver);
    for (const WrapperCase& test : wrapperCases()) {
        if (!test.release)
            continue;
        SCOPED_TRACE(test.wrapper);
        startCase(driver, c);
        addSuccessRule(driver, test);
        ErrorChain err;
        EXPECT_EQ(DbErr_NoError, test.call(c, err.out(), Run::Success));
        // The reverse of expectClean: the wrapper has no way to hand the data back, so the driver
        // must still count it as out. A count of 0 would mean that the call gave the test nothing
        // to release.
        EXPECT_GT(driver.stats().outstanding, 0u);
    }
    startCase(driver, c);
    ZxFakeRule failure = FakeDriver::rule("DbFetchServerName");
    failure.actions = ZxFake_Result;
    failure.result = kFailure;
    failure.nErrors = 1;
    failure.errors = kFailureChain;
    ASSERT_TRUE(driver.addRule(failure));
    ErrorChain err;
    SWCharString name;
    EXPECT_EQ(kFailure, instance->fetchServerName(c.connection, name, err.out()));
    EXPECT_EQ(u"scripted failure", err.message());
    // The caller's message above comes from the copy; the driver's own error record is still out,
    // since this module has no entry point to take it back.
    EXPECT_EQ(1u, driver.stats().outstandingByKind[ZxFakeKind_ErrorInfo]);
}

// A chain of three links reaches the caller as a deep copy that outlives the driver's, which
// goes back to the driver once.
TEST_F(WrapperTest, ErrorChainIsCopiedDeeplyAndTheDriversIsFreedOnce) {
    FakeDriver driver = fake();
    driver.reset();
    DbRefPtr<DbDll> instance = instanceOf(u"zxdb_fake.dll");
    WrapperContext c(*instance, &driver);
    startCase(driver, c);
    // The links differ in what a copy could lose: 917 has text and a native error, 918 a native
    // error of 0, and 919 no text at all, which must stay null and not turn into an empty string.
    const ZxFakeError chain[] = {{917, u"disk failed", 42}, {918, u"inner", 0}, {919, nullptr, 7}};
    ZxFakeRule failure = FakeDriver::rule("DbFetchTableList");
    failure.actions = ZxFake_Result;
    failure.result = 917;
    failure.nErrors = 3;
    failure.errors = chain;
    ASSERT_TRUE(driver.addRule(failure));
    ErrorChain err;
    DbRecordList<DbTableInfo> tables;
    ASSERT_EQ(917u, instance->fetchTableList(c.connection, nullptr, nullptr, 0, tables, err.out()));
    // One call for three links: the chain goes back as a whole through its head. Releasing it link
    // by link would count 3 here.
    EXPECT_EQ(1u, countCalls(driver, "DbFreeErrorInfo"));
    EXPECT_EQ(0u, driver.stats().outstandingByKind[ZxFakeKind_ErrorInfo]);
    // The driver's records are poisoned now: the copy must not point into them.
    const DbErrorInfo* link = err.get();
    ASSERT_NE(nullptr, link);
    EXPECT_EQ(917u, link->errorCode);
    // Wrapped in a string so that the characters are compared and not the two pointers.
    EXPECT_EQ(std::u16string(u"disk failed"), link->message);
    EXPECT_EQ(42u, link->nativeError);
    link = link->next;
    ASSERT_NE(nullptr, link);
    EXPECT_EQ(918u, link->errorCode);
    EXPECT_EQ(std::u16string(u"inner"), link->message);
    link = link->next;
    ASSERT_NE(nullptr, link);
    EXPECT_EQ(919u, link->errorCode);
    EXPECT_EQ(nullptr, link->message);
    EXPECT_EQ(7u, link->nativeError);
    EXPECT_EQ(nullptr, link->next);
    EXPECT_EQ(0u, driver.stats().doubleFrees);
}

// A failure without error information leaves what the caller's out argument held.
TEST_F(WrapperTest, FailureWithoutChainLeavesTheOutArgumentAlone) {
    FakeDriver driver = fake();
    driver.reset();
    DbRefPtr<DbDll> instance = instanceOf(u"zxdb_fake.dll");
    ZxFakeRule failure = FakeDriver::rule("DbGetInfo");
    // No errors are set on this rule, so the driver fails with 917 and supplies no chain.
    failure.actions = ZxFake_Result;
    failure.result = 917;
    ASSERT_TRUE(driver.addRule(failure));
    DbErrorInfo* earlier = NewDbErrorInfo(1, u"earlier");
    // A plain pointer in place of ErrorChain, so that the test can put its own record in the out
    // argument and compare addresses afterwards. If the wrapper cleared the argument before the
    // call, as it does with other outputs, the caller would lose this record.
    DbErrorInfo* err = earlier;
    uint32_t value = 0;
    EXPECT_EQ(917u, instance->getInfo(nullptr, 1, &value, &err));
    EXPECT_EQ(earlier, err);
    // The pointer still holds the test's own record, which the test has to release itself.
    ReleaseDbErrorInfo(err);
}

TEST_F(WrapperTest, TableListFilterKeepsASingleTableAsItIs) {
    FakeDriver driver = fake();
    driver.reset();
    DbRefPtr<DbDll> instance = instanceOf(u"zxdb_fake.dll");
    WrapperContext c(*instance, &driver);
    DbTableListOptions none;
    none.includeBaseTables = none.includeViews = 0;
    struct Case {
        bool twoTables;
        const DbTableListOptions* options;
        size_t expected;
    };
    // Options that exclude every table: a list of two is filtered, a single table is kept; no
    // options keep every table.
    const Case cases[] = {{true, &none, 0}, {false, &none, 1}, {true, nullptr, 2}};
    for (const Case& test : cases) {
        // Removes the tables of the case before. Without it the second case would find two tables
        // in the driver instead of one, and the single-table rule would not be tried.
        driver.reset();
        ZxFakeTable orders{u"Orders", u"dbo.Orders", 0, 4, kOrderFields, 0, nullptr, 0, nullptr};
        ASSERT_TRUE(driver.addTable(orders));
        if (test.twoTables) {
            // The second table is a view, so that the list of two also holds something for
            // includeViews to drop.
            ZxFakeTable view{u"Recent", nullptr, QETableType_View, 4, kOrderFields, 0,
                             nullptr,   0,       nullptr};
            ASSERT_TRUE(driver.addTable(view));
        }
        DbRecordList<DbTableInfo> tables;
        ASSERT_EQ(DbErr_NoError, instance->fetchTableList(c.connection, test.options, nullptr, 0,
                                                          tables, nullptr));
        EXPECT_EQ(test.expected, tables.size());
        expectClean(driver);
    }
}

// A result of 1 is the driver's answer that the alias is refused, not a failure to explain. The
// rule supplies an error chain with it on purpose, and the caller must see the 1 but no chain.
TEST_F(WrapperTest, AliasRefusedByTheDriverComesWithoutErrorInformation) {
    FakeDriver driver = fake();
    driver.reset();
    DbRefPtr<DbDll> instance = instanceOf(u"zxdb_fake.dll");
    WrapperContext c(*instance, &driver);
    ZxFakeRule refused = FakeDriver::rule("DbCheckValidAlias");
    refused.actions = ZxFake_Result;
    refused.result = 1;
    refused.nErrors = 1;
    refused.errors = kFailureChain;
    ASSERT_TRUE(driver.addRule(refused));
    ErrorChain err;
    SWCharString alias;
    EXPECT_EQ(1u, instance->checkValidAlias(c.connection, &c.orders, alias, err.out()));
    EXPECT_EQ(nullptr, err.get());
    // Valid as proposed: no text.
    driver.reset();
    EXPECT_EQ(DbErr_NoError, instance->checkValidAlias(c.connection, &c.orders, alias, err.out()));
    EXPECT_TRUE(alias.isEmpty());
    expectClean(driver);
}

TEST_F(WrapperTest, ValueTextWithoutATextCountsAsNotImplemented) {
    FakeDriver driver = fake();
    driver.reset();
    DbRefPtr<DbDll> instance = instanceOf(u"zxdb_fake.dll");
    ZxFakeRule noText = FakeDriver::rule("DbConvertValueToString");
    // The driver's call succeeds but gives no text, and the wrapper turns that success into
    // DbErr_NotImplemented.
    noText.actions = ZxFake_NoText;
    ASSERT_TRUE(driver.addRule(noText));
    DbValue value;
    InitDbValue(&value, QEInt32sValue);
    // Filled beforehand to show that the output is cleared even when the call brings nothing.
    SWCharString text = u"stale";
    EXPECT_EQ(DbErr_NotImplemented, instance->convertValueToString(nullptr, &value, QEInt32sValue,
                                                                   0, false, text, nullptr));
    EXPECT_TRUE(text.isEmpty());
}

TEST_F(WrapperTest, LogonsMatchOnlyWhenTheDriverWritesOne) {
    FakeDriver driver = fake();
    driver.reset();
    DbRefPtr<DbDll> instance = instanceOf(u"zxdb_fake.dll");
    EXPECT_TRUE(instance->canMatchLogonInfo());
    DbPropertyCollection none{sizeof(DbPropertyCollection), 0, nullptr};
    DbLogonInfo logon{sizeof(DbLogonInfo), &none, nullptr, 0, 0, nullptr};
    // Of the three answers just 1 counts as a match; 2 shows that a non-zero value is not enough.
    for (uint32_t answer : {0u, 1u, 2u}) {
        driver.reset();
        ZxFakeRule rule = FakeDriver::rule("DbMatchLogonInfo");
        rule.actions = ZxFake_Answer;
        rule.answer = answer;
        ASSERT_TRUE(driver.addRule(rule));
        // Starts as the opposite of what is expected, so an output that was not written fails the
        // check. With answer 1 it starts false and must become true; with 0 and 2 it starts true
        // and must become false.
        bool match = answer != 1;
        EXPECT_EQ(DbErr_NoError,
                  instance->matchLogonInfo(&logon, &logon, u"", u"", nullptr, &match, nullptr));
        EXPECT_EQ(answer == 1, match);
    }
    // Without the entry point the engine compares logons itself, unless the driver cannot be
    // had at all.
    EXPECT_FALSE(instanceOf(u"zxdb_fakenone.dll")->canMatchLogonInfo());
    // Made with newInstance because instanceOf expects the initialisation to succeed, and this
    // driver cannot be loaded.
    EXPECT_TRUE(newInstance(u"zxdb_nowhere.dll")->canMatchLogonInfo());
    ClearFailedDriverModules();
}

// The callback's own value reaches the caller through the result argument, while marshalCallback
// returns its status separately: 21 gives 42 with DbErr_NoError.
uint32_t timesTwo(uint64_t argument) {
    return uint32_t(argument * 2);
}

TEST_F(WrapperTest, CallbacksRunOnTheCallersThreadWithoutAPool) {
    DbRefPtr<DbDll> instance = instanceOf(u"zxdb_fake.dll");
    uint32_t result = 0;
    EXPECT_EQ(DbErr_InvalidArgument, instance->marshalCallback(nullptr, 4, &result, nullptr));
    EXPECT_EQ(DbErr_NoError, instance->marshalCallback(&timesTwo, 21, &result, nullptr));
    EXPECT_EQ(42u, result);
}

// Logging on: the empty-password rule, the preferred entry point with the two locale ids, the
// updated logon information, and a driver that throws.
class LogonTest : public WrapperTest {
protected:
    // The driver member is opened by its initialiser, before SetUp runs, so it can be reset here.
    // Tests in this class add their rules after this point.
    void SetUp() override {
        WrapperTest::SetUp();
        driver.reset();
        InitDbPropertyCollection(&properties);
    }
    void TearDown() override {
        ClearDbPropertyCollection(&properties);
        WrapperTest::TearDown();
    }

    // Adds a copy of a password property to the shared collection. An empty text gives a property
    // with an empty value, which is not the same as having no password property: the
    // empty-password rule treats the two differently.
    void addPassword(const DbChar* text) {
        DbProperty password;
        InitDbProperty(&password);
        password.propertyName = const_cast<DbChar*>(u"Password");
        if (text)
            SetDbValueBuffer(password.value, QEStringValue, const_cast<DbChar*>(text), true);
        AddDbPropertyCopy(&properties, &password);
        // The name points to a literal that the property does not own, so it is taken out before
        // the property is freed. The collection keeps its own copy.
        password.propertyName = nullptr;
        FreeDbProperty(&password);
    }

    // Logs on with the shared properties and logs off again if a handle came back, so callers need
    // to look only at the result and the driver's call counts. A refused logon leaves the handle
    // null and there is nothing to log off.
    DbResult logonWith(DbDll& instance, const DbLogonOptions* options = nullptr) {
        DbLogonInfo logon{sizeof(DbLogonInfo), &properties, nullptr, 0, 0, nullptr};
        DbRecordPtr<DbLogonInfo> updated;
        DbConnectionHandle connection = nullptr;
        const DbResult result =
            instance.logonServer(&logon, updated, options, u"", &connection, nullptr);
        if (connection)
            instance.logoffServer(connection, nullptr);
        return result;
    }

    FakeDriver driver = fake();
    DbPropertyCollection properties;
};

TEST_F(LogonTest, EmptyPasswordIsRefusedOnlyWhenTheOptionSaysYes) {
    // One instance serves all the cases while the registry value changes between them, so the
    // expectations hold only if the option is read at each logon and not kept from an earlier one.
    DbRefPtr<DbDll> instance = instanceOf(u"zxdb_fake.dll");
    struct Case {
        const char16_t* option; // null: absent
        const DbChar* password; // null: no password property
        bool initializeOnly;
        DbResult expected;
    };
    // The option counts when it is the word Yes in any letter case, so "yES" refuses an empty
    // password and "Y" does not. Even with Yes, a logon that only initialises, one with a real
    // password and one without a password property all go through.
    const Case cases[] = {
        {u"Yes", u"", false, DbErr_LogonSkipped},  {u"yes", u"", false, DbErr_LogonSkipped},
        {u"yES", u"", false, DbErr_LogonSkipped},  {u"Yes", u"", true, DbErr_NoError},
        {u"Yes", u"secret", false, DbErr_NoError}, {u"Yes", nullptr, false, DbErr_NoError},
        {u"No", u"", false, DbErr_NoError},        {nullptr, u"", false, DbErr_NoError},
        {u"Y", u"", false, DbErr_NoError},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(::testing::Message()
                     << (test.option ? SWCharString(test.option).toUtf8() : "absent") << " "
                     << (test.password ? SWCharString(test.password).toUtf8() : "none") << " "
                     << test.initializeOnly);
        ClearDbPropertyCollection(&properties);
        if (test.password)
            addPassword(test.password);
        // The absent case needs the value deleted, because the case before it has written "No".
        if (test.option)
            zxtest::setRegistryText(HKEY_CURRENT_USER, kDatabaseKey, u"AvoidEmptyPasswordLogon",
                                    test.option);
        else
            zxtest::deleteRegistryValue(HKEY_CURRENT_USER, kDatabaseKey,
                                        u"AvoidEmptyPasswordLogon");
        DbLogonOptions options{
            sizeof(DbLogonOptions), 0, 0, DbFlag(test.initializeOnly ? 1 : 0), {0, 0, 0}};
        driver.reset();
        EXPECT_EQ(test.expected, logonWith(*instance, &options));
        // A refused logon must stop before the driver: 0 calls for DbErr_LogonSkipped, 1 for a
        // logon that goes through.
        EXPECT_EQ(test.expected == DbErr_NoError ? 1u : 0u, countCalls(driver, "DbLogonServer2"));
    }
}

TEST_F(LogonTest, SemanticLayerDriverIsExemptFromTheEmptyPasswordRule) {
    zxtest::setRegistryText(HKEY_CURRENT_USER, kDatabaseKey, u"AvoidEmptyPasswordLogon", u"Yes");
    addPassword(u"");
    InstanceSettings settings;
    settings.searchPath = specialFolder();
    DbRefPtr<DbDll> instance = newInstance(u"ZXDB_ZOLVANE.DLL", settings);
    // The method asks the negative, so false means that this is a semantic-layer driver. The
    // upper-case file name must be recognised too.
    EXPECT_FALSE(instance->isNotSemanticLayerDriver());
    FakeDriver zolvane = fakeIn(ZXFAKE_SPECIAL_DIR, "zxdb_zolvane.so");
    zolvane.reset();
    // No options are passed, so the initialise-only exception cannot be what lets the empty
    // password through.
    EXPECT_EQ(DbErr_NoError, logonWith(*instance));
    EXPECT_EQ(1u, countCalls(zolvane, "DbLogonServer2"));
}

TEST_F(LogonTest, PreferredLogonReceivesBothLocaleIds) {
    InstanceSettings settings;
    DbRefPtr<DbDll> instance = newInstance(u"zxdb_fake.dll", settings);
    // Two different ids, so that an exchange would show: index 0 must arrive as the first argument
    // and index 1 as the second.
    instance->setLocale(0, 1031);
    instance->setLocale(1, 1036);
    EXPECT_EQ(DbErr_NoError, logonWith(*instance));
    const auto calls = driver.callsTo("DbLogonServer2");
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(1031u, calls[0].arg1);
    EXPECT_EQ(1036u, calls[0].arg2);
    EXPECT_EQ(0u, countCalls(driver, "DbLogonServer"));
}

TEST_F(LogonTest, UpdatedLogonInformationIsCopiedAndHandedBack) {
    DbRefPtr<DbDll> instance = instanceOf(u"zxdb_fake.dll");
    ZxFakeRule updated = FakeDriver::rule("DbLogonServer2");
    // The driver declares a record of 30 bytes, yet the copy must report 40. The wrapper therefore
    // gives the copy a size of its own and still carries over the logon properties.
    updated.recordSize = 30;
    ASSERT_TRUE(driver.addRule(updated));
    DbLogonInfo logon{sizeof(DbLogonInfo), &properties, nullptr, 0, 0, nullptr};
    DbRecordPtr<DbLogonInfo> out;
    DbConnectionHandle connection = nullptr;
    ASSERT_EQ(DbErr_NoError,
              instance->logonServer(&logon, out, nullptr, u"", &connection, nullptr));
    ASSERT_NE(nullptr, out.get());
    EXPECT_EQ(40u, out->size);
    EXPECT_NE(nullptr, out->logonProperties);
    EXPECT_EQ(1u, countCalls(driver, "DbFreeLogonInfo"));
    instance->logoffServer(connection, nullptr);
    EXPECT_EQ(0u, driver.stats().outstanding);
}

TEST_F(LogonTest, AnExceptionFromTheDriversLogonGives11AndNoHandle) {
    DbRefPtr<DbDll> instance = instanceOf(u"zxdb_fake.dll");
    ZxFakeRule thrower = FakeDriver::rule("DbLogonServer2");
    thrower.actions = ZxFake_Throw;
    ASSERT_TRUE(driver.addRule(thrower));
    DbLogonInfo logon{sizeof(DbLogonInfo), &properties, nullptr, 0, 0, nullptr};
    DbRecordPtr<DbLogonInfo> out;
    // Any non-null value will do: it shows that the wrapper clears the handle when the logon
    // throws, so the caller is not left with something that looks like a connection.
    DbConnectionHandle connection = &logon;
    EXPECT_EQ(DbErr_Unexpected,
              instance->logonServer(&logon, out, nullptr, u"", &connection, nullptr));
    EXPECT_EQ(nullptr, connection);
    // Nothing a driver throws goes further than its call, whichever call it is.
    ZxFakeRule throwsInfo = FakeDriver::rule("DbGetInfo");
    throwsInfo.actions = ZxFake_Throw;
    ASSERT_TRUE(driver.addRule(throwsInfo));
    uint32_t value = 0;
    EXPECT_EQ(DbErr_Unexpected, instance->getInfo(nullptr, 1, &value, nullptr));
}

// Before the first handle exists the driver is asked, on the calling thread, whether this logon
// can be served from any thread; its answer moves the instance.
TEST_F(LogonTest, ThreadSafeConnectionCheckComesBeforeTheFirstHandle) {
    // Set before the instance exists, because its initialisation already asks. The first value
    // makes the instance start as not thread-safe, and the second lets a single connection be made
    // so.
    driver.setThreadSafety(0, 1);
    DbRefPtr<DbDll> instance = instanceOf(u"zxdb_fake.dll");
    EXPECT_FALSE(instance->getIsThreadSafe());
    driver.reset();
    // The reset has just dropped the setting, and the logon below needs the same answer.
    driver.setThreadSafety(0, 1);
    EXPECT_EQ(DbErr_NoError, logonWith(*instance));
    EXPECT_EQ(1u, countCalls(driver, "DbCanMakeThreadSafeConnection"));
    EXPECT_TRUE(instance->getIsThreadSafe());
    EXPECT_EQ(0u, driver.stats().perThreadMismatches);

    // A connection that already has its handle is not asked.
    DbLogonInfo logon{sizeof(DbLogonInfo), &properties, nullptr, 0, 0, nullptr};
    DbRecordPtr<DbLogonInfo> out;
    DbConnectionHandle pending = nullptr;
    ZxFakeRule still = FakeDriver::rule("DbLogonServer2");
    // The logon through logonWith was the first call since the reset, so the second is the one
    // below, which answers still running but leaves a handle. The third call, made with that
    // handle, completes the logon.
    still.nth = 2;
    still.times = 1;
    still.actions = ZxFake_Result;
    still.result = DbErr_StillRunning;
    ASSERT_TRUE(driver.addRule(still));
    EXPECT_EQ(DbErr_StillRunning,
              instance->logonServer(&logon, out, nullptr, u"", &pending, nullptr));
    ASSERT_NE(nullptr, pending);
    EXPECT_EQ(DbErr_NoError, instance->logonServer(&logon, out, nullptr, u"", &pending, nullptr));
    // One question for the logon through logonWith and one for the first call with a null handle.
    // The repeated call already had its handle and adds none, so three logon calls give 2.
    EXPECT_EQ(2u, countCalls(driver, "DbCanMakeThreadSafeConnection"));
    instance->logoffServer(pending, nullptr);

    // Nor is an instance that pools records, or one whose session's ThreadSafe Mode is off.
    for (bool pooling : {true, false}) {
        InstanceSettings settings;
        // The first round pools 10 records with the driver thread on; the second has no pool and
        // the driver thread off. Either setting alone has to suppress the question.
        settings.recordPoolSize = pooling ? 10 : 0;
        settings.useDriverThread = pooling;
        DbRefPtr<DbDll> other = newInstance(u"zxdb_fake.dll", settings);
        driver.reset();
        EXPECT_EQ(DbErr_NoError, logonWith(*other));
        EXPECT_EQ(0u, countCalls(driver, "DbCanMakeThreadSafeConnection"));
    }
}

// For the bean data-source and XML drivers "QMTOKEN" and "QMUSER", in any letter case, become
// return-column parameters of pointer type; other drivers keep them as they are.
TEST_F(WrapperTest, TokenParametersOfBeanLinkAndXmlFeedBecomeReturnColumns) {
    // The lower-case "qmuser" checks that letter case does not matter, and "Region" is the control
    // that must stay an input parameter for all three drivers.
    const ZxFakeParameter parameters[] = {{u"qmuser", QEInputParameter, QEStringValue, 20},
                                          {u"QMTOKEN", QEInputParameter, QEStringValue, 20},
                                          {u"Region", QEInputParameter, QEStringValue, 20}};
    struct Case {
        const char16_t* driverFileName;
        const char* folder;
        const char* file;
        bool rewritten;
    };
    // The first two drivers are recognised by file name, one of them written in upper case; the
    // last shows the same parameters passing through unchanged.
    const Case cases[] = {{u"zxdb_beanlink.dll", ZXFAKE_SPECIAL_DIR, "zxdb_beanlink.so", true},
                          {u"ZXDB_XMLFEED.DLL", ZXFAKE_SPECIAL_DIR, "zxdb_xmlfeed.so", true},
                          {u"zxdb_fake.dll", ZXFAKE_MODULE_DIR, "zxdb_fake.so", false}};
    for (const Case& test : cases) {
        SCOPED_TRACE(SWCharString(test.driverFileName).toUtf8());
        InstanceSettings settings;
        settings.searchPath = utf16(test.folder);
        DbRefPtr<DbDll> instance = newInstance(test.driverFileName, settings);
        EXPECT_EQ(test.rewritten, instance->isBeanLinkOrXmlFeedDriver());
        FakeDriver driver = fakeIn(test.folder, test.file);
        driver.reset();
        driver.setConnectionParameters({parameters[0], parameters[1], parameters[2]});
        DbPropertyCollection none{sizeof(DbPropertyCollection), 0, nullptr};
        DbLogonInfo logon{sizeof(DbLogonInfo), &none, nullptr, 0, 0, nullptr};
        DbConnectionHandle connection = nullptr;
        DbRecordPtr<DbLogonInfo> out;
        ASSERT_EQ(DbErr_NoError,
                  instance->logonServer(&logon, out, nullptr, u"", &connection, nullptr));
        // The connection's parameters and a table's.
        ZxFakeTable report{u"Report", nullptr, 0, 1, kOrderFields, 0, nullptr, 3, parameters};
        ASSERT_TRUE(driver.addTable(report));
        DbTableInfo table{};
        table.size = sizeof(DbTableInfo);
        table.tableName = const_cast<DbChar*>(u"Report");
        table.qualifiedName = const_cast<DbChar*>(u"Report");
        table.tableType = QETableType_BaseTable;
        DbRecordList<DbParameter> lists[2];
        ASSERT_EQ(DbErr_NoError,
                  instance->getConnectionParameters(connection, nullptr, lists[0], nullptr));
        ASSERT_EQ(DbErr_NoError,
                  instance->fetchTableParameters(connection, &table, lists[1], nullptr));
        for (const auto& list : lists) {
            ASSERT_EQ(3u, list.size());
            // The first two entries are the token parameters. Their direction and value type have
            // to change together: input and string become return column and pointer, or both stay
            // as the driver gave them.
            for (size_t i = 0; i < 2; ++i) {
                EXPECT_EQ(test.rewritten ? uint32_t(QEReturnColumnParameter)
                                         : uint32_t(QEInputParameter),
                          list[i]->direction);
                EXPECT_EQ(test.rewritten ? uint32_t(QEPointerValue) : uint32_t(QEStringValue),
                          list[i]->valueType);
            }
            EXPECT_EQ(uint32_t(QEInputParameter), list[2]->direction);
        }
        instance->logoffServer(connection, nullptr);
        // Comes after the logoff, so that what belongs to the connection has gone back before the
        // driver's records are counted.
        expectClean(driver);
    }
}

} // namespace
