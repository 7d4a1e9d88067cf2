// Deciding about connections: whether two reach the same data source with the same logon (the
// driver compares, and only a driver that can), the capabilities preset from a saved report's
// connection information, the capabilities for a query, and the light checks.
#include "connectiontesting.h"

#include "idatadefpropertybag.h"
#include "ikzxconnectioninfo.h"
#include "ikzxorbitanesessionmanager.h"
#include "mockcatalog.h"
#include "qemessage.h"
#include "standintesting.h"
#include "tempfolder.h"

#include <filesystem>

namespace {

// The attributes expected of a preset capability unless its row in a test's list gives others. In
// the list below only capability 154 does, by adding QEPropAttribute_DoNotPersist.
constexpr LONG kPreset =
    QEPropAttribute_ReadOnlyValue | QEPropAttribute_ReadOnlyMembers | QEPropAttribute_SystemProperty;

using ::testing::_;
using ::testing::NiceMock;

// What MatchesConnection is expected to return, and to raise as error information, once
// DbMatchLogonInfo has been scripted to fail with 200.
constexpr HRESULT kDriverCode200 = HRESULT(0x80049000u);

// Most tests on this fixture ask a connection a question and then read the call log in fake_, so
// they see both the answer and whether the driver was needed for it.
class MatchingTest : public zxtest::DriverConnectionTest {
protected:
    void SetUp() override {
        DriverConnectionTest::SetUp();
        zxtest::registerStandIns();
    }
    VARIANT_BOOL matches(IQEConnection* connection, IQEConnection* other,
                         QEMatchConnectionOptionEnum options = QEMatchConnection_Default,
                         HRESULT expected = S_OK) {
        // Starts as VARIANT_TRUE so that a call which never writes its answer cannot pass for "no
        // match". With a failing expected code this also shows that the failure itself writes
        // VARIANT_FALSE.
        VARIANT_BOOL result = VARIANT_TRUE;
        EXPECT_EQ(expected, connection->MatchesConnection(other, options, &result));
        return result;
    }
    // The names and values of the collection, in order ("name=value;;...").
    static std::u16string listing(IQEProperties* properties) {
        // Comparing two such texts compares names, values and order at once, but not the
        // attributes, which the preset test reads one by one.
        BSTR text = nullptr;
        EXPECT_EQ(S_OK, properties->ToString(&text));
        return zxtest::takeText(text);
    }
    // Reading is not neutral. On a connection that has not been preset, the first read takes the
    // capabilities from the driver, and a later SetProperties then changes nothing. A test that
    // wants the preset values must call SetProperties before this.
    static CComPtr<IQEProperties> propertiesOf(IQEConnection* connection) {
        CComPtr<IQEProperties> properties;
        EXPECT_EQ(S_OK, connection->get_Properties(&properties));
        return properties;
    }
};

// ---- Matching --------------------------------------------------------------------------------

TEST_F(MatchingTest, TheDriverComparesTheLogonsWithTheOption) {
    CComPtr<IQEConnection> first = connect();
    CComPtr<IQEConnection> second = connect();
    // Both logons get the same server, so the first two questions are answered with a match. Only
    // the later change of the second one to "t" turns the third answer round.
    for (IQEConnection* connection : {first.p, second.p})
        ASSERT_EQ(S_OK, setLogon(connection, u"Server", CComVariant(u"s")));
    EXPECT_EQ(VARIANT_TRUE, matches(first, second, QEMatchConnection_MatchAuthentication));
    EXPECT_EQ(VARIANT_TRUE, matches(first, second, QEMatchConnection_Default));
    ASSERT_EQ(S_OK, setLogon(second, u"Server", CComVariant(u"t")));
    EXPECT_EQ(VARIANT_FALSE, matches(first, second));

    // The log keeps the order of the questions: entry 0 is the one with the match-authentication
    // option, entry 1 the default one, entry 2 the one after the server changed. The option
    // reaches the driver as 1 or 0 in arg1.
    const auto calls = fake_.callsTo("DbMatchLogonInfo");
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ(1u, calls[0].arg1) << "the match-authentication option";
    EXPECT_EQ(0u, calls[1].arg1);
    EXPECT_EQ(u"Server=s | Server=t", calls[2].text) << "without \"Database DLL\"";
    EXPECT_EQ(0u, calls[0].logonObject) << "no session manager";
}

TEST_F(MatchingTest, BothLogonsCarryTheirOwnBytesAndTheSessionManager) {
    auto manager = zxtest::createStandIn<IKZXOrbitaneSessionManager>(CLSID_ZxStandInSessionManager);
    // The manager is given to the session and to neither connection, yet it has to turn up in the
    // logon that the driver receives.
    ASSERT_EQ(S_OK, session_->put_OrbitaneSessionManager(manager));
    CComPtr<IQEConnection> first = connect();
    CComPtr<IQEConnection> second = connect();
    // Two bytes whose content plays no part, since only their length is checked. Once vt and
    // parray are set, the CComVariant owns the array and destroys it at the end of the test, so
    // there is no separate SafeArrayDestroy.
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, 2);
    CComVariant bytes;
    bytes.vt = VT_ARRAY | VT_UI1;
    bytes.parray = array;
    ASSERT_EQ(S_OK, first->put_BinaryLogonData(bytes));
    // Only the first connection has binary logon data, and the fake driver still reports a match.
    // The test is about what is handed over, not about how the driver weighs it.
    EXPECT_EQ(VARIANT_TRUE, matches(first, second));
    const auto calls = fake_.callsTo("DbMatchLogonInfo");
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(2u, calls[0].logonBinaryLength);
    EXPECT_EQ(1u, calls[0].logonBinaryOwned) << "a copy of the record's own";
    // The log holds the object as a 64-bit number, so the pointer is first cast to IUnknown and
    // then widened to compare like with like.
    EXPECT_EQ(uint64_t(uintptr_t(static_cast<IUnknown*>(manager.p))), calls[0].logonObject);
}

TEST_F(MatchingTest, OnlyTheSameDriverIsAskedWhateverItsSpelling) {
    CComPtr<IQEConnection> first = connect();
    CComPtr<IQEConnection> other = connect(u"zxdb_sqlite.dll");
    EXPECT_EQ(VARIANT_FALSE, matches(first, other)) << "another driver";
    // Here the connection without a driver is the one being asked, whereas the case before put the
    // differing driver on the other side.
    CComPtr<IQEConnection> none = connect(u"");
    EXPECT_EQ(VARIANT_FALSE, matches(none, first)) << "no driver";
    // The log is still empty, which shows that both refusals were decided by the connection
    // itself. The single call counted at the end of the test relies on this too.
    EXPECT_TRUE(fake_.callsTo("DbMatchLogonInfo").empty());

    // The same connection, seen through a face that names its driver with a folder and in
    // capitals.
    CComPtr<IQEConnection> second = connect();
    // Everything the comparison needs except the driver name is passed on to a real connection, so
    // the spelling of that name is the only difference. The lambdas hold a reference to second,
    // which is declared earlier and therefore outlives the mock.
    CComPtr<NiceMock<zxtest::MockConnection>> spelled(new NiceMock<zxtest::MockConnection>);
    ON_CALL(*spelled, get_DatabaseDLL(_)).WillByDefault([](BSTR* name) {
        *name = SysAllocString(u"/x/ZXDB_FAKE.DLL");
        return S_OK;
    });
    ON_CALL(*spelled, get_LogonProperties(_)).WillByDefault([&](IQEProperties** properties) {
        return second->get_LogonProperties(properties);
    });
    ON_CALL(*spelled, get_CurrentDirectory(_)).WillByDefault([&](BSTR* folder) {
        return second->get_CurrentDirectory(folder);
    });
    ON_CALL(*spelled, get_BinaryLogonData(_)).WillByDefault([&](VARIANT* data) {
        return second->get_BinaryLogonData(data);
    });
    // "/x/ZXDB_FAKE.DLL" has to count as the first connection's driver, so neither the folder nor
    // the case may take part in comparing the names.
    EXPECT_EQ(VARIANT_TRUE, matches(first, spelled));
    EXPECT_EQ(1u, fake_.callsTo("DbMatchLogonInfo").size());
}

TEST_F(MatchingTest, AHiddenConnectionNeverMatchesAgain) {
    CComPtr<IQEConnection> first = connect();
    CComPtr<IQEConnection> second = connect();
    ASSERT_EQ(S_OK, first->put_Hidden(VARIANT_TRUE));
    EXPECT_EQ(VARIANT_FALSE, matches(first, second));
    // Hiding leaves a lasting mark: clearing the flag does not bring matching back for this
    // connection.
    ASSERT_EQ(S_OK, first->put_Hidden(VARIANT_FALSE));
    EXPECT_EQ(VARIANT_FALSE, matches(first, second)) << "shown again";
    // Must stay ahead of the next question, which does reach the driver and would add an entry to
    // the log.
    EXPECT_TRUE(fake_.callsTo("DbMatchLogonInfo").empty());
    // The mark counts only on the connection being asked. A hidden one can still be matched when
    // it is passed as the other.
    EXPECT_EQ(VARIANT_TRUE, matches(second, first)) << "the other one still asks its driver";
}

TEST_F(MatchingTest, ADriverThatCannotCompareMatchesNothingWithoutACall) {
    // A second fake module with a call log of its own. The test opens it under its .so name while
    // the connections name a .dll. Both lead to the same module, as the DbInitialize entry at the
    // end confirms.
    const FakeDriver noMatch = zxtest::fakeDriver("zxdb_fakenomatch.so");
    ASSERT_TRUE(noMatch.valid());
    // Starts the log afresh, so that the entries checked below come from this test's connections.
    noMatch.reset();
    CComPtr<IQEConnection> first = connect(u"zxdb_fakenomatch.dll");
    CComPtr<IQEConnection> second = connect(u"zxdb_fakenomatch.dll");
    EXPECT_EQ(VARIANT_FALSE, matches(first, second));
    EXPECT_TRUE(noMatch.callsTo("DbMatchLogonInfo").empty());
    // Without this check the missing DbMatchLogonInfo call could just as well mean that the driver
    // never loaded.
    EXPECT_FALSE(noMatch.callsTo("DbInitialize").empty()) << "the driver was asked to load";
}

TEST_F(MatchingTest, ADriverErrorIsRaisedAndNullArgumentsRefused) {
    CComPtr<IQEConnection> first = connect();
    CComPtr<IQEConnection> second = connect();
    // The script is set after both connections exist and before the question, so the failure lands
    // on the comparison.
    scriptResult("DbMatchLogonInfo", 1, 1, 200);
    EXPECT_EQ(VARIANT_FALSE, matches(first, second, QEMatchConnection_Default, kDriverCode200));
    EXPECT_EQ(kDriverCode200, zxtest::takeRaised().code);

    // These calls bypass matches(), which always passes a place for the result and so could not
    // try the null one.
    VARIANT_BOOL result = VARIANT_TRUE;
    EXPECT_EQ(E_POINTER, first->MatchesConnection(nullptr, QEMatchConnection_Default, &result));
    EXPECT_EQ(E_POINTER, first->MatchesConnection(second, QEMatchConnection_Default, nullptr));
}

// Puts the same question to the SQLite driver instead of the fake, so the answers come from a
// driver's own comparison of data files.
class SqliteMatchingTest : public MatchingTest {
protected:
    // Names one file in two ways. With a folder, the folder becomes the current directory and the
    // logon holds the bare file name: "/data/a.db" with "/data" gives "a.db". With null, the logon
    // holds the whole path and the current directory is left alone.
    CComPtr<IQEConnection> sqliteOn(const std::filesystem::path& file, const char* folder) {
        CComPtr<IQEConnection> connection = connect(u"zxdb_sqlite.dll");
        if (folder) {
            EXPECT_EQ(S_OK, connection->put_CurrentDirectory(CComBSTR(zxtest::utf16Of(folder))));
            EXPECT_EQ(S_OK, setLogon(connection, u"Data File",
                                     CComVariant(zxtest::utf16Of(file.filename().string()))));
        } else {
            EXPECT_EQ(S_OK,
                      setLogon(connection, u"Data File", CComVariant(zxtest::utf16Of(file))));
        }
        return connection;
    }
};

TEST_F(SqliteMatchingTest, TwoConnectionsToOneFileMatchAndToTwoFilesNot) {
    const std::filesystem::path sample(ZXSQLITE_SAMPLE_DB);
    CComPtr<IQEConnection> relative = sqliteOn(sample, sample.parent_path().string().c_str());
    CComPtr<IQEConnection> absolute = sqliteOn(sample, nullptr);
    // The logon texts differ, one a bare name and one a full path. They can match only if the
    // driver resolves the bare name against that connection's own directory.
    EXPECT_EQ(VARIANT_TRUE, matches(relative, absolute)) << "the folders reach the driver";

    zxtest::TempFolder folder;
    const std::filesystem::path copy = folder.file("copy.sqlite");
    // The copy has the same content under another path, so a match would mean that content was
    // compared instead of the file's identity.
    std::filesystem::copy_file(sample, copy);
    CComPtr<IQEConnection> other = sqliteOn(copy, nullptr);
    EXPECT_EQ(VARIANT_FALSE, matches(absolute, other));
}

// ---- Presetting from a saved report's connection information ---------------------------------

class PresetTest : public MatchingTest {
protected:
    // A connection information whose attributes hold the nested bag (none when null).
    CComPtr<IKZXConnectionInfo> connectionInfo(IUnknown* nested) {
        // Builds the nesting that SetProperties walks: the information holds an attributes bag,
        // and that holds the saved capabilities as an object under "QE_QEProperties". A null
        // argument leaves the entry out while the attributes bag is still there.
        auto info = zxtest::createStandIn<IKZXConnectionInfo>(CLSID_KZXConnectionInfo);
        auto attributes = zxtest::createStandIn<IDataDefPropertyBag>(CLSID_DataDefPropertyBag);
        if (nested) {
            EXPECT_EQ(S_OK, attributes->PutObjectValue(CComBSTR(u"QE_QEProperties"), nested));
        }
        EXPECT_EQ(S_OK, info->putref_Attributes(attributes));
        return info;
    }
    // Saved capabilities are keyed by their message text, not by number, so the tests load the
    // names from the same messages that the connection's properties are compared with.
    static CComBSTR nameOf(uint32_t id) { return CComBSTR(LoadQEMessage(id, nullptr).view()); }
};

TEST_F(PresetTest, TheSavedCapabilitiesComeInTheirOrderAndForm) {
    auto saved = zxtest::createStandIn<IDataDefPropertyBag>(CLSID_DataDefPropertyBag);
    // Four saved values are to come through, and all the other capabilities fall back to defaults.
    // The one saved as the text "15" must arrive as the integer 15.
    ASSERT_EQ(S_OK, saved->PutBooleanValue(nameOf(216), VARIANT_TRUE));
    ASSERT_EQ(S_OK, saved->PutVariantValue(nameOf(154), CComVariant(int32_t(7))));
    ASSERT_EQ(S_OK, saved->PutVariantValue(nameOf(147), CComVariant(u"15")));
    ASSERT_EQ(S_OK, saved->PutStringValue(nameOf(148), CComBSTR(u"[")));
    // Saved like the others but absent from the expected list. If it were taken over, the count
    // check would fail.
    ASSERT_EQ(S_OK, saved->PutBooleanValue(nameOf(295), VARIANT_TRUE)) << "never preset";
    CComPtr<IKZXConnectionInfo> info = connectionInfo(saved);

    CComPtr<IQEConnection> connection = connect();
    ASSERT_EQ(S_OK, connection->SetProperties(info));
    CComPtr<IQEProperties> properties = propertiesOf(connection);

    struct Expected {
        uint32_t id;
        std::string value; // variantText of the value
        LONG attributes;
    };
    // The order of the add calls is part of the expectation, because entry i is compared with item
    // i of the collection. They add up to 41 entries.
    std::vector<Expected> expected;
    const auto add = [&](std::initializer_list<uint32_t> ids, const std::string& value,
                         LONG attributes = kPreset) {
        for (uint32_t id : ids)
            expected.push_back({id, value, attributes});
    };
    // The number before the colon is the variant type: 11 is VT_BOOL, 3 is VT_I4 and 8 is VT_BSTR.
    // So "11:-1" is VARIANT_TRUE.
    add({216}, "11:-1");
    add({143, 238, 144}, "11:0");
    add({154}, "3:7", kPreset | QEPropAttribute_DoNotPersist);
    add({250, 262, 264, 266, 134, 135, 136, 137, 138, 139, 140, 141, 142, 145, 146}, "11:0");
    add({147}, "3:15");
    // A number that was not saved comes out as 0, just as the strings that were not saved come out
    // empty further down.
    add({176}, "3:0");
    add({236, 248, 252, 268, 270, 273, 275, 277}, "11:0");
    add({148}, "8:\"[\"");
    add({151, 149, 152, 150, 153}, "8:\"\"");
    add({1013, 1019, 293}, "11:0");
    // Not among the saved values and true all the same, so the default is not false for every
    // boolean.
    add({1024}, "11:-1");
    add({1026}, "11:0");

    LONG count = 0;
    ASSERT_EQ(S_OK, properties->get_Count(&count));
    // An assertion and not an expectation, so that the loop never asks for an item beyond the end.
    ASSERT_EQ(LONG(expected.size()), count);
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("capability " + std::to_string(expected[i].id));
        CComPtr<IQEProperty> property;
        // Items are fetched by position, counted from 0. The variant has to be an integer, since a
        // string would be a lookup by name.
        ASSERT_EQ(S_OK, properties->get_Item(CComVariant(int32_t(i)), &property));
        BSTR name = nullptr;
        property->get_Name(&name);
        EXPECT_EQ(LoadQEMessage(expected[i].id, nullptr).str(), zxtest::takeText(name));
        CComVariant value;
        ASSERT_EQ(S_OK, property->get_Value(&value));
        EXPECT_EQ(expected[i].value, zxtest::variantText(value));
        LONG attributes = 0;
        property->get_Attributes(&attributes);
        EXPECT_EQ(expected[i].attributes, attributes);
    }
}

TEST_F(PresetTest, WhatCannotBeReadLeavesTheCapabilitiesEmpty) {
    {
        SCOPED_TRACE("no nested bag");
        CComPtr<IQEConnection> connection = connect();
        // The missing entry is reported, yet the count below is 0: the connection keeps an empty
        // collection and does not go to the driver for another.
        EXPECT_EQ(DISP_E_BADINDEX, connection->SetProperties(connectionInfo(nullptr)));
        LONG count = -1;
        ASSERT_EQ(S_OK, propertiesOf(connection)->get_Count(&count));
        EXPECT_EQ(0, count);
    }
    {
        SCOPED_TRACE("the nested object is no bag");
        CComPtr<IQEConnection> connection = connect();
        auto notABag = zxtest::createStandIn(CLSID_ZxStandInUserInfo);
        // Unlike a missing entry, an object of the wrong kind is no failure: the call succeeds and
        // the collection is again empty.
        EXPECT_EQ(S_OK, connection->SetProperties(connectionInfo(notABag)));
        LONG count = -1;
        ASSERT_EQ(S_OK, propertiesOf(connection)->get_Count(&count));
        EXPECT_EQ(0, count);
    }
    {
        SCOPED_TRACE("the attributes fail");
        CComPtr<IQEConnection> connection = connect();
        CComPtr<IKZXConnectionInfo> info = connectionInfo(nullptr);
        // Makes the read of the attributes fail, and that same code is to come back from
        // SetProperties unchanged.
        zxtest::setStandInResult(info, u"get_Attributes", E_ACCESSDENIED);
        EXPECT_EQ(E_ACCESSDENIED, connection->SetProperties(info));
    }
    CComPtr<IQEConnection> connection = connect();
    EXPECT_EQ(E_POINTER, connection->SetProperties(nullptr));
}

TEST_F(PresetTest, PresettingComesBeforeTheDriverAndTheLogonReplacesIt) {
    auto saved = zxtest::createStandIn<IDataDefPropertyBag>(CLSID_DataDefPropertyBag);
    ASSERT_EQ(S_OK, saved->PutBooleanValue(nameOf(136), VARIANT_TRUE));
    CComPtr<IKZXConnectionInfo> info = connectionInfo(saved);

    CComPtr<IQEConnection> read = connect();
    // This read is what makes the connection take its capabilities from the driver, and so what
    // makes the preset after it come too late.
    const std::u16string fromDriver = listing(propertiesOf(read));
    EXPECT_EQ(S_OK, read->SetProperties(info));
    EXPECT_EQ(fromDriver, listing(propertiesOf(read))) << "read already: nothing changes";

    CComPtr<IQEConnection> preset = connect();
    ASSERT_EQ(S_OK, preset->SetProperties(info));
    // Shows that the preset took hold. Otherwise the equality after opening would prove nothing.
    EXPECT_NE(fromDriver, listing(propertiesOf(preset)));
    ASSERT_EQ(S_OK, preset->Open(QEOpenConnection_Default));
    ASSERT_EQ(S_OK, read->Open(QEOpenConnection_Default));
    // The two opened connections are compared with each other, not with fromDriver, so the test
    // does not depend on a logon leaving the driver's capabilities as they were.
    EXPECT_EQ(listing(propertiesOf(read)), listing(propertiesOf(preset)))
        << "the logon rebuilds them all from the driver";
}

// ---- Properties for a query and the light checks ---------------------------------------------

TEST_F(MatchingTest, PropertiesForNoQueryAreACopyOfTheCapabilities) {
    CComPtr<IQEConnection> connection = connect();
    CComPtr<IQEProperties> copy;
    // The object's own method takes a null query as "no query", while get_PropertiesForQuery on
    // the interface refuses null, as the end of this test checks.
    ASSERT_EQ(S_OK, objectOf(connection)->getPropertiesForQuery(nullptr, &copy));
    CComPtr<IQEProperties> properties = propertiesOf(connection);
    EXPECT_NE(static_cast<IUnknown*>(copy.p), static_cast<IUnknown*>(properties.p));
    const std::u16string original = listing(properties);
    EXPECT_EQ(original, listing(copy));
    ASSERT_EQ(S_OK, zxtest::addProperty(copy, session_, u"Extra", CComVariant(u"x")));
    EXPECT_EQ(original, listing(properties)) << "the copy changes apart from them";

    EXPECT_EQ(E_POINTER, connection->get_PropertiesForQuery(nullptr, &copy));
}

TEST_F(MatchingTest, TheDriverModuleIsAvailableWhenItLoads) {
    struct Case {
        const char16_t* driver;
        HRESULT result;
        QEDataSourceAvailabilityEnum dll;
    };
    // A driver that cannot be loaded is an ordinary answer, so the call succeeds. Only a
    // connection without a driver name fails, and even then the answer for the DLL is written.
    const Case cases[] = {
        {u"zxdb_fake.dll", S_OK, QEDataSourceAvailable},
        {u"zxdb_missing.dll", S_OK, QEDataSourceNotAvailable},
        {u"", E_UNEXPECTED, QEDataSourceNotAvailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(zxtest::utf8Of(c.driver));
        CComPtr<IQEConnection> connection = connect(c.driver);
        // Minus one is none of the expected answers, so both values are seen to be written on
        // every path, the failing one included.
        auto dll = QEDataSourceAvailabilityEnum(-1);
        auto server = QEDataSourceAvailabilityEnum(-1);
        EXPECT_EQ(c.result, connection->CheckDataSourceAvailability(&dll, &server));
        EXPECT_EQ(c.dll, dll);
        EXPECT_EQ(QEDataSourceAvailabilityUnknown, server);
        // Null is refused with E_INVALIDARG here, not with E_POINTER as elsewhere. It holds for
        // the empty driver name as well, so the arguments are checked before the name is.
        EXPECT_EQ(E_INVALIDARG, connection->CheckDataSourceAvailability(nullptr, &server));
        EXPECT_EQ(E_INVALIDARG, connection->CheckDataSourceAvailability(&dll, nullptr));
    }
}

TEST_F(MatchingTest, ChangesAreAlwaysReported) {
    CComPtr<IQEConnection> connection = connect();
    // Starts as the opposite of the expected answer, so the call has to write it.
    VARIANT_BOOL changed = VARIANT_FALSE;
    EXPECT_EQ(S_OK, connection->CheckForChanges(nullptr, &changed));
    EXPECT_EQ(VARIANT_TRUE, changed);
    EXPECT_EQ(E_POINTER, connection->CheckForChanges(nullptr, nullptr));
}

} // namespace
