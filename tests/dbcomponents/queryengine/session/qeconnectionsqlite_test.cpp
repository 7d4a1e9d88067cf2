// A connection on zxdb_sqlite.so to the sample database, as a client makes one: the driver by
// name, a relative "Data File" found from the connection's CurrentDirectory, Open, what the
// driver says of itself and of what it can do, Close and release.
#include "connectionproperties.h"
#include "connectiontesting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using zxtest::ConnectionEvent;
using zxtest::EventRecorder;

// What the SQLite driver answers for each capability, in the order the connection builds
// them: booleans, numbers (VT_I4) and quote characters.
struct Expected {
    const char16_t* name;
    CComVariant value;
};

// The test walks this list and the connection's properties by the same index, so the order is part
// of the expectation. A capability inserted in the middle has to go into the same place here, or
// every later entry is compared with its neighbour.
std::vector<Expected> sqliteCapabilities() {
    const auto yes = CComVariant(true);
    const auto no = CComVariant(false);
    return {
        {u"Can Connect Async", no},
        {u"Can Open Data Files", yes},
        {u"Can Attach To Rowsets", no},
        {u"Can Use Connection Strings", yes},
        {u"DLL Resource Version", CComVariant(int32_t(0x00010000))},
        {u"Can Show Sql Query", yes},
        {u"Links Are Read Only", no},
        {u"Tables Are Table Joined", no},
        {u"External Indexes Are Supported", no},
        {u"Can Support Customized Query Builder", no},
        {u"Add link PushDown to filter", yes},
        {u"Use joined table cache", no},
        {u"Batch lookup size for cache join", CComVariant(int32_t(0))},
        {u"Can Push Down Sorting", yes},
        {u"Can Push Down Grouping", yes},
        {u"Can Push Down Selection", yes},
        {u"Can Push Down Select Is Null", yes},
        {u"Can Push Down Or Selections", yes},
        {u"Can Push Down Aggregation", yes},
        {u"Expressions Supported", yes},
        {u"Can Do Select Distinct", yes},
        {u"Can Execute Asynchronously", no},
        {u"Can Scroll Rowsets", yes},
        {u"Can Use Bookmarks", yes},
        // Inner, left, right and full outer joins and the cross join.
        {u"Supported Join Types", CComVariant(int32_t(47))},
        {u"Supported Link Types", CComVariant(int32_t(0x0FFF))},
        {u"Fetch Values Sequentially", no},
        {u"Can Execute Command", yes},
        {u"Apply Inner Joins First", no},
        {u"Sort Links By Join Type", no},
        {u"Sort Links By Level", no},
        {u"Avoid Cyclic Smart Links", no},
        {u"Avoid Many To One Smart Links", no},
        {u"Can Verify Lightly", no},
        {u"Can Handle Parameterized Command", yes},
        {u"Can Support External Joins", yes},
        {u"Push Down on Stored Procedures", no},
        {u"Quote Prefix", CComVariant(u"\"")},
        {u"Quote Suffix", CComVariant(u"\"")},
        {u"Quote Prefix2", CComVariant(u"[")},
        {u"Quote Suffix2", CComVariant(u"]")},
        {u"Quote Prefix3", CComVariant(u"`")},
        {u"Quote Suffix3", CComVariant(u"`")},
    };
}

// Works on the real driver and file, so these tests cover name lookup, path resolution and logon
// together. Each test starts from a closed connection and advises its recorder before Open, as
// events sent earlier would be missed.
class SqliteConnectionTest : public zxtest::DriverConnectionTest {
protected:
    // A closed connection on the SQLite driver whose "Data File" is the sample database's file
    // name, relative to the folder set as its CurrentDirectory.
    CComPtr<IQEConnection> sampleConnection() {
        // Given in capitals on purpose of the later check: get_DatabaseDLL answers in lower case,
        // so the name is matched and reported without regard to how the client wrote it.
        CComPtr<IQEConnection> connection = connect(u"ZXDB_SQLITE.DLL");
        const std::filesystem::path sample(ZXSQLITE_SAMPLE_DB);
        // The path is split in two, so that neither half finds the file alone: the folder goes to
        // the connection and the bare file name to the driver's logon property.
        CComBSTR folder(zxtest::utf16Of(sample.parent_path().string()));
        EXPECT_EQ(S_OK, connection->put_CurrentDirectory(folder));
        EXPECT_EQ(S_OK, setLogon(connection, u"Data File",
                                 CComVariant(zxtest::utf16Of(sample.filename().string()))));
        return connection;
    }
    // Reads any string property with this signature through a pointer to member, for example
    // &IQEConnection::get_DatabaseType, and checks the result code on the way.
    static std::u16string text(IQEConnection* connection,
                               HRESULT (STDMETHODCALLTYPE IQEConnection::*getter)(BSTR*)) {
        BSTR value = nullptr;
        EXPECT_EQ(S_OK, (connection->*getter)(&value));
        return zxtest::takeText(value);
    }
};

TEST_F(SqliteConnectionTest, OpensTheSampleDatabaseAndSaysWhatItCanDo) {
    CComPtr<IQEConnection> connection = sampleConnection();
    CComPtr<EventRecorder> events = EventRecorder::adviseOn(connection);
    ASSERT_EQ(S_OK, connection->Open(QEOpenConnection_Default))
        << zxtest::utf8Of(zxtest::takeRaised().message);
    // Starts at the opposite of the expected state, so a getter that writes nothing is noticed.
    QEConnectionStateEnum state = QEConnectionClosed;
    EXPECT_EQ(S_OK, connection->get_State(&state));
    EXPECT_EQ(QEConnectionOpen, state);
    // The event announcing the logon is recorded with -1, the one ending it with a status. Taking
    // the events also empties the recorder, so the check after Close sees just the closing pair.
    EXPECT_EQ(
        (std::vector<ConnectionEvent>{{"WillConnect", -1}, {"ConnectComplete", QEEventStatus_Ok}}),
        events->take());

    EXPECT_EQ(u"zxdb_sqlite.dll", text(connection, &IQEConnection::get_DatabaseDLL));
    EXPECT_EQ(u"SQLite", text(connection, &IQEConnection::get_DatabaseType));
    // The client gave a relative name, but the driver reports the full path. The expected path is
    // therefore normalised before the comparison.
    const std::filesystem::path sample =
        std::filesystem::weakly_canonical(std::filesystem::path(ZXSQLITE_SAMPLE_DB));
    EXPECT_EQ(zxtest::utf16Of(sample.string()), text(connection, &IQEConnection::get_ServerName))
        << "the driver's name of the data source";

    CComPtr<IQEProperties> properties;
    ASSERT_EQ(S_OK, connection->get_Properties(&properties));
    const std::vector<Expected> expected = sqliteCapabilities();
    LONG count = 0;
    ASSERT_EQ(S_OK, properties->get_Count(&count));
    // Must stop the test on a mismatch, because the loop below indexes the expected list up to the
    // count the connection reports.
    ASSERT_EQ(LONG(expected.size()), count);
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IQEProperty> property;
        ASSERT_EQ(S_OK, properties->get_Item(CComVariant(int32_t(i)), &property));
        BSTR name = nullptr;
        property->get_Name(&name);
        EXPECT_EQ(expected[size_t(i)].name, zxtest::takeText(name));
        CComVariant value;
        EXPECT_EQ(S_OK, property->get_Value(&value));
        EXPECT_EQ(zxtest::variantText(expected[size_t(i)].value), zxtest::variantText(value))
            << zxtest::utf8Of(expected[size_t(i)].name);
    }
    // The same answers read from the object behind the interface. They have to agree with the
    // property list, for example true for "Can Push Down Selection" and false for "Push Down on
    // Stored Procedures".
    CQEConnection* object = objectOf(connection);
    EXPECT_TRUE(object->canPushDownSelection());
    EXPECT_TRUE(object->canHandleParameterizedCommand());
    EXPECT_TRUE(object->addLinkPushDownToFilter());
    EXPECT_FALSE(object->canPushDownOnStoredProcedures());
    // Read by number this time, the result is the 47 listed under "Supported Join Types".
    EXPECT_EQ(47u, GetConnectionPropertyUInt(connection, 147, 0));

    EXPECT_EQ(S_OK, connection->Close());
    EXPECT_EQ(
        (std::vector<ConnectionEvent>{{"WillDisconnect", -1}, {"Disconnected", QEEventStatus_Ok}}),
        events->take());
    EXPECT_EQ(QEConnectionClosed, object->getState());
    // Closing also gives up the driver's server handle, so nothing of the first logon is left when
    // the connection opens again.
    EXPECT_EQ(nullptr, object->getDllServerHandle());
    // Reopened: the same driver and file.
    EXPECT_EQ(S_OK, connection->Open(QEOpenConnection_Default));
    EXPECT_EQ(S_OK, connection->Close());
}

TEST_F(SqliteConnectionTest, ADataFileThatIsNotThereIsTheDriversError) {
    CComPtr<IQEConnection> connection = sampleConnection();
    CComBSTR elsewhere(u"/nowhere");
    // Only the folder changes. The file name is relative, so it now points to a file that does not
    // exist.
    ASSERT_EQ(S_OK, connection->put_CurrentDirectory(elsewhere));
    CComPtr<EventRecorder> events = EventRecorder::adviseOn(connection);
    EXPECT_EQ(HRESULT(0x80049000u), connection->Open(QEOpenConnection_Default));
    EXPECT_NE(u"", zxtest::takeRaised().message) << "the driver's message";
    // A failed logon still ends with ConnectComplete, carrying the error status, so a sink that
    // saw WillConnect always gets its counterpart here.
    EXPECT_EQ((std::vector<ConnectionEvent>{{"WillConnect", -1},
                                            {"ConnectComplete", QEEventStatus_Error}}),
              events->take());
    // The failure puts the state back to closed and does not leave the connection half open.
    EXPECT_EQ(QEConnectionClosed, objectOf(connection)->getState());
}

TEST_F(SqliteConnectionTest, ReleasingAnOpenConnectionClosesIt) {
    for (bool sinkTakesAReference : {false, true}) {
        SCOPED_TRACE(sinkTakesAReference ? "sink taking a reference" : "plain sink");
        CComPtr<IQEConnection> connection = sampleConnection();
        CComPtr<EventRecorder> events = EventRecorder::adviseOn(connection);
        ASSERT_EQ(S_OK, connection->Open(QEOpenConnection_Default));
        // Drops the events of the logon, so that only those sent during the release are compared.
        events->take();
        if (sinkTakesAReference) {
            // The connection is already on its way out when this runs, so the pair takes the
            // reference count up and back to its end a second time. That must not start another
            // destruction; one closing pair of events is expected, as with the plain sink.
            events->hook = [](IQEConnection* dying) {
                dying->AddRef();
                dying->Release();
            };
        }
        // Gives up the test's reference without calling Close. The logoff and its events have to
        // come from the release itself.
        connection = nullptr;
        EXPECT_EQ((std::vector<ConnectionEvent>{{"WillDisconnect", -1},
                                                {"Disconnected", QEEventStatus_Ok}}),
                  events->take());
        EXPECT_FALSE(zxtest::takeRaised().present) << "logged off without an error";
        // The session must not keep an entry for a connection that no longer exists.
        EXPECT_TRUE(owner()->getConnections().empty());
    }
}

} // namespace
