// How a connection chooses its driver: by the name a client gives (normalised, older names
// replaced), from the logon property "Database DLL", or by asking the installed drivers of the
// search path which can open the "Data File" best; and a driver module that is missing at first
// and installed later.
#include "connectiontesting.h"
#include "qeproperties.h"
#include "tempfolder.h"

#include "zxdb_shared/zxdb_capabilities.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Given when a property is set that may not change in the present state, such as the driver while
// the connection is open.
constexpr HRESULT kReadOnly = HRESULT(0x80049006u);
// Covers two cases, no driver chosen and a chosen driver that does not load. Only the message
// tells them apart.
constexpr HRESULT kNoDriver = HRESULT(0x80049005u);

// The name goes into the text as the connection reports it: the normalised one for a module that
// does not load, the given one for a name that is refused outright.
std::u16string notLoadedMessage(const std::u16string& name) {
    return u"The database connector '" + name +
           u"' could not be loaded. The correct version of the database client for this "
           u"database type might not be installed.";
}

class ConnectionDriverTest : public zxtest::DriverConnectionTest {
protected:
    // Reading the name is not passive. While no driver is chosen it makes the connection look for
    // one in its logon properties, so several tests below use this call to start the search.
    static std::u16string databaseDll(IQEConnection* connection) {
        BSTR name = nullptr;
        EXPECT_EQ(S_OK, connection->get_DatabaseDLL(&name));
        return zxtest::takeText(name);
    }
    // Expects S_OK also where the driver cannot tell its type: the client then gets an empty text,
    // and the reason is only in the raised error.
    static std::u16string databaseType(IQEConnection* connection) {
        BSTR type = nullptr;
        EXPECT_EQ(S_OK, connection->get_DatabaseType(&type));
        return zxtest::takeText(type);
    }
    // Allocates by length, because a BSTR made from a plain pointer would end at the first NUL and
    // the test of such names would never hand one over.
    static HRESULT putDatabaseDll(IQEConnection* connection, std::u16string_view name) {
        BSTR text = SysAllocStringLen(name.data(), UINT(name.size()));
        const HRESULT hr = connection->put_DatabaseDLL(text);
        SysFreeString(text);
        return hr;
    }
    // The search path of the session's new driver instances.
    void searchIn(const std::string& folder) {
        ASSERT_EQ(S_OK, zxtest::setSessionProperty(session_, u"DLL Search Path",
                                                   CComVariant(zxtest::utf16Of(folder))));
    }
    // A link in the folder under the module name, to a build of the test drivers.
    static void link(const zxtest::TempFolder& folder, const std::string& name,
                     const std::string& target) {
        // Throws if the link cannot be made, for example because the name is already taken in the
        // folder, so each name can be linked only once per folder.
        std::filesystem::create_symlink(std::string(ZXFAKE_MODULE_DIR) + "/" + target,
                                        folder.file(name));
    }
};

TEST_F(ConnectionDriverTest, TheNameIsNormalised) {
    struct Case {
        std::u16string given;
        std::u16string held;
    };
    // Whatever was given, the held name is in lower case, starts with "zxdb_" and ends in ".dll",
    // even where the module is a ".so". For example "/opt/drivers/ZXDB_Sample.SO" loses its
    // folders, is put in lower case and has its ending replaced, giving "zxdb_sample.dll". An
    // empty name stays empty and gets neither prefix nor ending.
    const Case cases[] = {
        {u"C:\\Drivers\\ZXDB_Sample.DLL", u"zxdb_sample.dll"},
        {u"Sample", u"zxdb_sample.dll"},
        {u"sample.dll", u"zxdb_sample.dll"},
        {u"zxdb_sample.so", u"zxdb_sample.dll"},
        {u"/opt/drivers/ZXDB_Sample.SO", u"zxdb_sample.dll"},
        {u"zxdb_dbtwo", u"zxdb_dbtwocli.dll"},
        {u"ZXDB_HRQLEGACY.DLL", u"zxdb_hrquery.dll"},
        // Reduced at the last separator of either kind: nothing leads the loader elsewhere.
        {u"a/../../x", u"zxdb_x.dll"},
        {u"..\\..\\lib/zxdb_y", u"zxdb_y.dll"},
        {u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(zxtest::utf8Of(c.given));
        // A new connection for each case, so that a name kept from the case before cannot pass for
        // the result.
        CComPtr<IQEConnection> connection = connect(nullptr);
        EXPECT_EQ(S_OK, putDatabaseDll(connection, c.given));
        EXPECT_EQ(c.held, databaseDll(connection));
        // Reading an empty name can leave an error raised, which must not be taken for one of the
        // next case.
        zxtest::takeRaised();
    }
    // The module itself is loaded on first use only.
    EXPECT_TRUE(fake_.calls().empty());
}

TEST_F(ConnectionDriverTest, ANameHoldingANulIsRefused) {
    CComPtr<IQEConnection> connection = connect();
    // The length is given because the constructor would otherwise stop at the NUL: 9 characters
    // before it, the NUL itself and 11 after it make 21.
    const std::u16string withNul(u"zxdb_fake\0/../../evil", 21);
    EXPECT_EQ(kNoDriver, putDatabaseDll(connection, withNul));
    const zxtest::Raised raised = zxtest::takeRaised();
    EXPECT_EQ(kNoDriver, raised.code);
    // The message holds the whole text with U+FFFD in place of the NUL. The name was therefore
    // refused as given, before it was cut at its last separator.
    EXPECT_EQ(notLoadedMessage(u"zxdb_fake\uFFFD/../../evil"), raised.message);
    EXPECT_EQ(u"zxdb_fake.dll", databaseDll(connection)) << "nothing changed";
}

TEST_F(ConnectionDriverTest, TheHeldDriverStaysWhenGivenAgainInAnotherSpelling) {
    CComPtr<IQEConnection> connection = connect();
    CQEConnection* object = objectOf(connection);
    CComPtr<IQEProperties> capabilities;
    // Held through the loop, so that the capabilities object stays alive and its address can be
    // compared with what the connection keeps.
    ASSERT_EQ(S_OK, connection->get_Properties(&capabilities));
    EXPECT_EQ(u"Fake", databaseType(connection));
    DbDll* instance = object->getDbDll();
    for (const char16_t* spelling :
         {u"zxdb_fake.dll", u"/x/ZXDB_FAKE.DLL", u"zxdb_fake.so", u"ZXDB_FAKE", u"Fake"}) {
        // Each spelling normalises to the name already held. Setting it must therefore be a no-op:
        // dropping and reloading the driver would lose the capabilities the client may have
        // changed.
        SCOPED_TRACE(zxtest::utf8Of(spelling));
        EXPECT_EQ(S_OK, putDatabaseDll(connection, spelling));
        EXPECT_EQ(instance, object->getDbDll());
        EXPECT_EQ(static_cast<CQEProperties*>(capabilities.p), object->peekCapabilityProperties());
        EXPECT_EQ(u"Fake", databaseType(connection));
    }
    // The type was read six times, once before the loop and once for each of the five spellings. A
    // driver that had been replaced would have been asked again.
    EXPECT_EQ(1u, fake_.callsTo("DbFetchDatabaseType").size()) << "the type is kept";

    // Another driver: a new instance; the capabilities and type of the old one go. (The old
    // instance is freed, so the new one may take its address: the module tells them apart.)
    EXPECT_EQ(S_OK, putDatabaseDll(connection, u"zxdb_fakenone"));
    ASSERT_NE(nullptr, object->getDbDll());
    EXPECT_NE(std::u16string::npos,
              std::u16string_view(object->getDbDll()->getDllName().c_str()).find(u"fakenone"));
    // The client's own reference keeps the old capabilities object alive, but the connection no
    // longer hands it out for the new driver.
    EXPECT_EQ(nullptr, object->peekCapabilityProperties());
    EXPECT_EQ(u"", databaseType(connection)) << "a driver without DbFetchDatabaseType";
    EXPECT_EQ(E_NOTIMPL, zxtest::takeRaised().code);

    // An empty name lets the driver go.
    EXPECT_EQ(S_OK, putDatabaseDll(connection, u""));
    EXPECT_EQ(nullptr, object->getDbDll());
    EXPECT_EQ(u"", databaseDll(connection));
}

TEST_F(ConnectionDriverTest, TheDriverCannotChangeWhileOpen) {
    CComPtr<IQEConnection> connection = connect();
    ASSERT_EQ(S_OK, connection->Open(QEOpenConnection_Default));
    // Kept to show that the refused change leaves the very same instance in place, along with its
    // name, the capabilities and the open state checked below.
    DbDll* instance = objectOf(connection)->getDbDll();
    EXPECT_EQ(kReadOnly, putDatabaseDll(connection, u"zxdb_fakenone"));
    const zxtest::Raised raised = zxtest::takeRaised();
    EXPECT_EQ(kReadOnly, raised.code);
    EXPECT_EQ(u"This property is currently in a read-only state and cannot be modified.",
              raised.message);
    EXPECT_EQ(instance, objectOf(connection)->getDbDll());
    EXPECT_EQ(u"zxdb_fake.dll", databaseDll(connection));
    EXPECT_NE(nullptr, objectOf(connection)->peekCapabilityProperties());
    EXPECT_EQ(QEConnectionOpen, objectOf(connection)->getState());
}

TEST_F(ConnectionDriverTest, TheLogonPropertyDatabaseDllChoosesTheDriver) {
    CComPtr<IQEConnection> connection = connect(nullptr);
    EXPECT_EQ(u"", databaseDll(connection)) << "no logon properties: none";
    // The read itself succeeded with an empty name. The failure of the search is visible only in
    // the raised error.
    EXPECT_EQ(E_FAIL, zxtest::takeRaised().code);
    ASSERT_EQ(S_OK, setLogon(connection, u"Server", CComVariant(u"s1")));
    // A name from the logon goes through the same normalisation as one set by the client, so
    // "ZXDB_Fake" is held as "zxdb_fake.dll".
    ASSERT_EQ(S_OK, setLogon(connection, u"Database DLL", CComVariant(u"ZXDB_Fake")));
    EXPECT_EQ(u"zxdb_fake.dll", databaseDll(connection));

    // The first connection chose its driver when its name was read. This one is opened without
    // such a read, so Open has to make the choice itself.
    CComPtr<IQEConnection> opened = connect(nullptr);
    ASSERT_EQ(S_OK, setLogon(opened, u"Database DLL", CComVariant(u"zxdb_fake.so")));
    ASSERT_EQ(S_OK, setLogon(opened, u"Server", CComVariant(u"s2")));
    EXPECT_EQ(S_OK, opened->Open(QEOpenConnection_Default));
    EXPECT_EQ(u"zxdb_fake.dll", databaseDll(opened));
    const auto logons = fake_.callsTo("DbLogonServer2");
    ASSERT_EQ(1u, logons.size());
    // "Database DLL" is meant for the connection and is taken out of what the driver gets,
    // although it was the first property set.
    EXPECT_EQ(u"Server=s2", logons[0].text) << "the driver is not told which module it is";
}

TEST_F(ConnectionDriverTest, TheInstalledDriverThatOpensTheDataFileBestIsChosen) {
    zxtest::TempFolder folder;
    // In name order: three fakes, a file that does not load, a fake whose probe fails and a
    // module without entry points (it cannot even say whether it opens files).
    for (const char* name : {"zxdb_pa.so", "zxdb_pb.so", "zxdb_pc.so", "zxdb_pe.so"})
        link(folder, name, "zxdb_fake.so");
    link(folder, "zxdb_pd.so", "zxdb_fakebroken.so");
    link(folder, "zxdb_pf.so", "zxdb_fakenone.so");
    searchIn(folder.path());

    struct Case {
        const char* name;
        // The probe's answer of each fake in order (a, b, c, e); a score of -1 is a failure.
        std::vector<int64_t> scores;
        // What each fake answers to "Can Open Data Files".
        std::vector<uint32_t> canOpen;
        // Empty where no driver may be chosen, and the test then goes on to check that Open fails.
        std::u16string chosen;
    };
    const Case cases[] = {
        {"the highest score wins", {10, 30, 20, -1}, {1, 1, 1, 1}, u"zxdb_pb.dll"},
        {"a tie goes to the earlier name", {30, 30, 10, 0}, {1, 1, 1, 1}, u"zxdb_pa.dll"},
        {"a failing probe is passed over", {1, 2, 3, -1}, {1, 1, 1, 1}, u"zxdb_pc.dll"},
        {"a driver that cannot open files is not asked", {5, 7}, {1, 0, 1, 0}, u"zxdb_pc.dll"},
        {"0 never wins", {0, 0, 0, 0}, {1, 1, 1, 1}, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the rules and the recorded calls of the case before, so that the call numbers
        // below count from 1 again.
        fake_.reset();
        // The drivers are asked in name order, so the call number stands for the fake. The module
        // that does not load and the one without entry points make no call and take no number.
        for (uint32_t i = 0; i < c.canOpen.size(); ++i)
            scriptAnswer("DbGetInfo", i + 1, 1, c.canOpen[i]);
        // These numbers count probes, not drivers. With {5, 7} and {1, 0, 1, 0} the second fake is
        // never probed, so 5 is the answer of zxdb_pa and 7 that of zxdb_pc, which wins.
        for (uint32_t i = 0; i < c.scores.size(); ++i) {
            if (c.scores[i] < 0)
                scriptResult("DbCanOpenDataFile", i + 1, 1, 917);
            else
                scriptAnswer("DbCanOpenDataFile", i + 1, 1, uint32_t(c.scores[i]));
        }
        CComPtr<IQEConnection> connection = connect(nullptr);
        ASSERT_EQ(S_OK, setLogon(connection, u"Data File", CComVariant(u"orders.db")));
        // This read runs the whole search. A later driver replaces the best so far only with a
        // higher score, so of 30, 30, 10 and 0 the first 30 stays, and a score of 0 never beats
        // having no driver.
        EXPECT_EQ(c.chosen, databaseDll(connection));
        const auto asked = fake_.callsTo("DbGetInfo");
        // Four of the six modules: the one that does not load and the one without entry points are
        // skipped without ending the search.
        ASSERT_EQ(4u, asked.size()) << "every fake that loads is asked";
        for (const auto& call : asked) {
            EXPECT_EQ(uint32_t(DbInfo_CanOpenDataFiles), call.arg1);
            EXPECT_EQ(0u, call.handle) << "before any logon";
        }
        const auto probes = fake_.callsTo("DbCanOpenDataFile");
        // As many probes as scripted scores: a driver that answers 0 to the first question is not
        // probed, while a failing probe counts as made.
        EXPECT_EQ(c.scores.size(), probes.size());
        for (const auto& probe : probes) {
            EXPECT_EQ(u"orders.db", probe.text);
        }
        if (c.chosen.empty()) {
            // Finding no driver is no error while the name is read. It becomes one when the
            // connection is opened, with the message for a missing choice and not the one for a
            // failed load.
            EXPECT_EQ(kNoDriver, connection->Open(QEOpenConnection_Default));
            EXPECT_EQ(u"No database connector has been specified.", zxtest::takeRaised().message);
        }
        zxtest::takeRaised();
    }
}

TEST_F(ConnectionDriverTest, TheInstalledDriverThatAttachesToARowsetBestIsChosen) {
    zxtest::TempFolder folder;
    for (const char* name : {"zxdb_ra.so", "zxdb_rb.so", "zxdb_rc.so"})
        link(folder, name, "zxdb_fake.so");
    searchIn(folder.path());
    for (uint32_t i = 1; i <= 3; ++i)
        scriptAnswer("DbGetInfo", i, 1, 1);
    // The last two tie at 9, so the earlier name, zxdb_rb, has to win, as it would for data files.
    const uint32_t scores[] = {5, 9, 9};
    for (uint32_t i = 0; i < 3; ++i)
        scriptAnswer("DbCanAttachToRowset", i + 1, 1, scores[i]);
    CComPtr<IQEConnection> connection = connect(nullptr);
    // A rowset is not part of the logon, so this search is started by its own call with the rowset
    // information. The chosen driver is then held like any other.
    EXPECT_EQ(S_OK, objectOf(connection)->findDriverForRowset(CComVariant(int32_t(7))));
    EXPECT_EQ(u"zxdb_rb.dll", databaseDll(connection));
    for (const auto& call : fake_.callsTo("DbGetInfo"))
        EXPECT_EQ(uint32_t(DbInfo_CanAttachToRowsets), call.arg1);
    const auto probes = fake_.callsTo("DbCanAttachToRowset");
    // The third driver is probed too, although the second had already reached the highest score:
    // the search does not stop early.
    ASSERT_EQ(3u, probes.size());
    EXPECT_EQ(uint32_t(VT_I4), probes[0].arg1) << "the rowset information as given";
}

TEST_F(ConnectionDriverTest, AModuleMissingAtOpenLoadsOnceInstalled) {
    zxtest::TempFolder folder;
    searchIn(folder.path());
    // Giving the name of a module that is not there succeeds, because nothing is loaded yet. The
    // failure shows at Open.
    CComPtr<IQEConnection> connection = connect(u"zxdb_later");
    EXPECT_EQ(kNoDriver, connection->Open(QEOpenConnection_Default));
    zxtest::Raised raised = zxtest::takeRaised();
    EXPECT_EQ(kNoDriver, raised.code);
    EXPECT_EQ(notLoadedMessage(u"zxdb_later.dll"), raised.message);

    link(folder, "zxdb_later.so", "zxdb_fake.so");
    // The module is in the folder by now, but the session does not try the file again on its own.
    // A repeated Open costs no new search and gives the same message.
    EXPECT_EQ(kNoDriver, connection->Open(QEOpenConnection_Default))
        << "the failed load is remembered";
    EXPECT_EQ(notLoadedMessage(u"zxdb_later.dll"), zxtest::takeRaised().message);
    EXPECT_TRUE(fake_.callsTo("DbLogonServer2").empty());

    // Tells the session to forget its failed loads. The same connection can then be opened without
    // being given the name again.
    EXPECT_EQ(S_OK, session_->NewDatabaseDllInstalled());
    EXPECT_EQ(S_OK, connection->Open(QEOpenConnection_Default));
    EXPECT_EQ(QEConnectionOpen, objectOf(connection)->getState());
    EXPECT_EQ(1u, fake_.callsTo("DbLogonServer2").size());
}

} // namespace
