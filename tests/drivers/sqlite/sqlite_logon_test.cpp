// Logon and logoff of the SQLite driver, and the refusals: a missing "Data File", a missing or
// non-SQLite file, URI names, values that are not understood; read-only by default, never
// creating a file unless asked; server name, data-file probe scores, logon matching, the logon
// dialog's properties, capabilities and the thread-safety answers.
#include "handsql.h"
#include "sqlitedriver.h"
#include "tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace sqlitetest;

namespace {

// One row of the refusal table. The properties are set in order on a default Logon, and
// messagePart is a fragment the logon message must contain, so the rest of the wording may change
// freely.
struct RefusedLogon {
    const char* name;
    std::vector<std::pair<std::u16string, std::u16string>> properties;
    const char* messagePart;
};

// GoogleTest builds a new fixture for each test, so each has its own folder object and several
// tests can use a name such as copy.sqlite.
class SqliteLogonTest : public ::testing::Test {
protected:
    // The driver's functions are called through pointers that can be null, as ModuleServices
    // shows. A failed assertion here keeps GoogleTest from running the test body, so no test goes
    // on to log on through a null pointer.
    void SetUp() override { ASSERT_NE(nullptr, driver().DbLogonServer2); }

    // Binary mode keeps line ends from being translated, so the file holds exactly the given
    // bytes. The temporary stream is closed at the end of its statement, before the path is
    // returned. Empty content still creates a file of zero length.
    std::string writeFile(const std::string& name, const std::string& content) {
        std::string path = folder.file(name);
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    // Connections are locals of the test bodies, so they are gone before this member is destroyed.
    zxtest::TempFolder folder;
};

TEST_F(SqliteLogonTest, LogsOnToTheSampleAndOff) {
    Connection connection;
    ASSERT_TRUE(connection.ok()) << u8(connection.logonOutcome().message);
    DbChar* name = nullptr;
    DbErrorInfo* chain = nullptr;
    ASSERT_EQ(DbErr_NoError, driver().DbFetchServerName(connection.handle(), &name, &chain));
    // The server name is expected as the canonical path of the data file. The sample path is made
    // canonical too, so a relative spelling or a symbolic link in it doesn't matter.
    EXPECT_EQ(std::filesystem::canonical(samplePath()).string(), u8(name));
    // A fetched string belongs to the caller and goes back through the driver's own DbFreeString.
    EXPECT_EQ(DbErr_NoError, driver().DbFreeString(name));
}

// Every refusal has the same shape: code 200 and a chain of exactly one error. Only the message
// tells the cases apart.
TEST_F(SqliteLogonTest, RefusesWhatItCannotOpen) {
    std::string missing = folder.file("missing.sqlite");
    // The name has a database extension but the content is text, so the refusal has to come from
    // reading the file.
    std::string text = writeFile("notes.sqlite", "These are notes, not a database.\n");
    std::string empty = writeFile("empty.db", "");
    // The "create" row leaves "Read Only" unset, so it is the read-only default that collides with
    // "Create". The timeouts "soon" and "-5" share one message: a negative number counts as no
    // number.
    const RefusedLogon cases[] = {
        {"no data file", {}, "'Data File' is missing"},
        {"blank data file", {{u"Data File", u"  "}}, "'Data File' is missing"},
        {"missing file", {{u"Data File", u16(missing)}}, "does not exist"},
        {"missing file, create on a read-only logon",
         {{u"Data File", u16(missing)}, {u"Create", u"Yes"}},
         "read-only logon cannot create"},
        {"text file", {{u"Data File", u16(text)}}, "is not an SQLite database"},
        {"empty file", {{u"Data File", u16(empty)}}, "is empty"},
        {"folder", {{u"Data File", u16(folder.path())}}, "is not an SQLite database"},
        {"URI name", {{u"Data File", u"file:" + u16(samplePath()) + u"?mode=rw"}}, "URI"},
        {"URI name in capitals", {{u"Data File", u"FILE:sample.db"}}, "URI"},
        {"read only not a flag",
         {{u"Data File", u16(samplePath())}, {u"Read Only", u"maybe"}},
         "'Read Only' must be Yes or No"},
        {"busy timeout not a number",
         {{u"Data File", u16(samplePath())}, {u"Busy Timeout", u"soon"}},
         "'Busy Timeout' must be a number"},
        {"negative busy timeout",
         {{u"Data File", u16(samplePath())}, {u"Busy Timeout", u"-5"}},
         "'Busy Timeout' must be a number"},
    };
    for (const RefusedLogon& refused : cases) {
        SCOPED_TRACE(refused.name);
        // A fresh logon for each row, so properties of an earlier row can't leak into the next.
        Logon logon;
        for (auto& [name, value] : refused.properties)
            logon.set(name, value);
        Connection connection(logon);
        EXPECT_FALSE(connection.ok());
        EXPECT_EQ(200u, connection.logonOutcome().code);
        EXPECT_EQ(1u, connection.logonOutcome().links);
        EXPECT_NE(std::string::npos,
                  u8(connection.logonOutcome().message).find(refused.messagePart))
            << u8(connection.logonOutcome().message);
    }
    // Checked after the loop because two rows name this path, one of them with "Create" set to
    // Yes. Neither may leave a file behind.
    EXPECT_FALSE(std::filesystem::exists(missing)) << "a refused logon creates no file";
    // SQLite itself accepts a file of zero length as a new, empty database, so this refusal is a
    // rule of the driver. The size must still be 0 afterwards.
    EXPECT_EQ(0u, std::filesystem::file_size(empty)) << "a refused logon writes nothing";
}

TEST_F(SqliteLogonTest, CreatesAFileOnlyWhenAsked) {
    std::string path = folder.file("new.sqlite");
    {
        // The block ends the rowset and the connection before the file is read by hand below.
        Logon logon(path);
        // Both properties are needed: "Create" alone is refused, since a logon is read-only by
        // default.
        logon.set(u"Create", u"Yes").set(u"Read Only", u"No");
        Connection connection(logon);
        ASSERT_TRUE(connection.ok()) << u8(connection.logonOutcome().message);
        Rowset created = commandRowset(connection, u"CREATE TABLE t (x INTEGER)");
        ASSERT_TRUE(created.ok()) << u8(created.outcome().message);
        // A statement without result rows reports success as the end of data on its first read.
        EXPECT_EQ(DbErr_EndOfData, created.read(DbRead_First).code);
    }
    // Read from the file itself and not through the driver. A count of 0, rather than an error
    // about a missing table, shows that the CREATE TABLE reached the file.
    EXPECT_EQ((Rows{{"0"}}), handRows("SELECT count(*) FROM t", path));
}

TEST_F(SqliteLogonTest, ReadOnlyByDefaultRefusesWrites) {
    std::string path = folder.file("copy.sqlite");
    // The test works on a copy, so the shared sample stays intact even if a write gets through.
    std::filesystem::copy_file(samplePath(), path);
    auto before = std::filesystem::last_write_time(path);
    std::string vacuumed = folder.file("vacuumed.sqlite");
    {
        // Braces matter here: with parentheses, C++ would read this line as the declaration of a
        // function taking a Logon named path.
        Connection connection{Logon(path)};
        ASSERT_TRUE(connection.ok());
        // The last two commands don't change the data file: a temporary table lives in SQLite's
        // separate temp database, and VACUUM INTO writes another file. Opening the file read-only
        // would not be enough to stop them, yet they must be refused like the rest.
        for (const std::u16string& write :
             {std::u16string(u"DELETE FROM orders"),
              std::u16string(u"UPDATE customers SET name = 'x'"),
              std::u16string(u"CREATE TABLE t (x)"), std::u16string(u"DROP TABLE order_lines"),
              std::u16string(u"CREATE TEMP TABLE t (x)"),
              u"VACUUM INTO '" + u16(vacuumed) + u"'"}) {
            SCOPED_TRACE(u8(write));
            Rowset rowset = commandRowset(connection, write.c_str());
            // The refusal is already there when the rowset is opened; no read is needed to bring
            // it out.
            EXPECT_EQ(DbErr_InvalidArgument, rowset.outcome().code);
            EXPECT_NE(std::string::npos, u8(rowset.outcome().message).find("read-only"))
                << u8(rowset.outcome().message);
        }
        // Reading, and attaching another database to read it, are no writes.
        Rowset reading = commandRowset(connection, u"SELECT count(*) FROM customers");
        EXPECT_EQ((Rows{{"6"}}), reading.rows({QEInt32sValue}));
    }
    EXPECT_FALSE(std::filesystem::exists(vacuumed));
    // All 8 orders are still there, counted by hand once the connection is closed, so the DELETE
    // had no effect.
    EXPECT_EQ((Rows{{"8"}}), handRows("SELECT count(*) FROM orders", path));
    EXPECT_EQ(before, std::filesystem::last_write_time(path));
}

// Command text may attach another database, under the rules of the logon: no "file:" name
// (written in any letter case, or computed), and on a read-only logon the attached file is
// read-only too. The attached database is a qualifier of the catalog.
TEST_F(SqliteLogonTest, AttachingFollowsTheLogonsRules) {
    const std::string aux = folder.file("aux.sqlite");
    handExecute("CREATE TABLE parts (id INTEGER PRIMARY KEY, label TEXT);"
                "INSERT INTO parts VALUES (1, 'bolt');",
                aux);
    // Taken after the table is filled by hand, so that any later change of the time would come
    // from the driver.
    const auto before = std::filesystem::last_write_time(aux);
    Connection connection{Logon(samplePath())};
    ASSERT_TRUE(connection.ok());

    const std::u16string path = u16(aux);
    // The last command builds its name from 'fi' and 'le:', so "file:" never appears in the text
    // and a plain search of the command would miss it. The others cover lower case, capitals with
    // a mode, and a shared in-memory name.
    for (const std::u16string& refused :
         {u"ATTACH 'file:" + path + u"' AS a", u"ATTACH DATABASE 'FILE:" + path + u"?mode=rw' AS a",
          std::u16string(u"ATTACH 'file:scratch?mode=memory&cache=shared' AS a"),
          u"ATTACH 'fi' || 'le:" + path + u"' AS a"}) {
        SCOPED_TRACE(u8(refused));
        Rowset rowset = commandRowset(connection, refused.c_str());
        EXPECT_FALSE(rowset.ok());
        // "not authorized" is SQLite's wording when an authorizer callback denies an action.
        EXPECT_NE(std::string::npos, u8(rowset.outcome().message).find("not authorized"))
            << u8(rowset.outcome().message);
    }

    Rowset attached = commandRowset(connection, (u"ATTACH '" + path + u"' AS aux").c_str());
    ASSERT_TRUE(attached.ok()) << u8(attached.outcome().message);
    // The attach has to be carried out before the commands below can name aux, so the statement is
    // read to its end first.
    ASSERT_EQ(DbErr_EndOfData, attached.read(DbRead_First).code);
    // Each write names the attached database explicitly, so it is aux and not the sample that has
    // to turn out read-only.
    for (const char16_t* write :
         {u"INSERT INTO aux.parts VALUES (2, 'nut')", u"UPDATE aux.parts SET label = 'x'",
          u"DROP TABLE aux.parts", u"CREATE TABLE aux.more (x)"}) {
        SCOPED_TRACE(u8(write));
        Rowset rowset = commandRowset(connection, write);
        EXPECT_FALSE(rowset.ok());
        EXPECT_NE(std::string::npos, u8(rowset.outcome().message).find("read-only"))
            << u8(rowset.outcome().message);
    }
    Rowset reading = commandRowset(connection, u"SELECT label FROM aux.parts");
    EXPECT_EQ((Rows{{"bolt"}}), reading.rows({QEStringValue}));

    DbTableQualifier** qualifiers = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(DbErr_NoError, driver().DbFetchTableQualifiers(connection.handle(), nullptr, nullptr,
                                                             &qualifiers, &count, nullptr));
    // The names are copied into strings first, because the qualifiers are freed before the
    // comparison. The free call needs the same count the fetch returned.
    std::vector<std::string> names;
    for (uint32_t i = 0; i < count; ++i)
        names.push_back(u8(qualifiers[i]->qualifierName));
    EXPECT_EQ(DbErr_NoError, driver().DbFreeTableQualifiers(count, qualifiers));
    // The order counts: the logon's own database comes first, the attached one after it under the
    // alias from the ATTACH command.
    EXPECT_EQ((std::vector<std::string>{"main", "aux"}), names);

    // One row is left: the 'nut' insert added nothing, and the table was not dropped.
    EXPECT_EQ((Rows{{"1"}}), handRows("SELECT count(*) FROM parts", aux));
    EXPECT_EQ(before, std::filesystem::last_write_time(aux));
}

TEST_F(SqliteLogonTest, WritableLogonWritesAndEnforcesForeignKeys) {
    std::string path = folder.file("copy.sqlite");
    std::filesystem::copy_file(samplePath(), path);
    Logon logon(path);
    logon.set(u"Read Only", u"No");
    Connection connection(logon);
    ASSERT_TRUE(connection.ok());
    Rowset orphan =
        commandRowset(connection, u"INSERT INTO orders (id, customer_id) VALUES (9, 99)");
    // Opening the rowset succeeds even though the row breaks a foreign key. The error appears on
    // the first read, so a caller that checks only the open would miss it.
    ASSERT_TRUE(orphan.ok());
    Outcome refused = orphan.read(DbRead_First);
    EXPECT_NE(DbErr_NoError, refused.code);
    // SQLite normally leaves foreign keys unenforced until a connection turns them on, so this
    // message shows that they are on for this logon by default.
    EXPECT_NE(std::string::npos, u8(refused.message).find("FOREIGN KEY")) << u8(refused.message);
    Rowset insert =
        commandRowset(connection, u"INSERT INTO orders (id, customer_id) VALUES (9, 1)");
    EXPECT_EQ(DbErr_EndOfData, insert.read(DbRead_First).code);
    // The sample's 8 orders plus one make 9, so the orphan left nothing behind. The driver's
    // connection is still open here, so the insert must already be visible to others.
    EXPECT_EQ((Rows{{"9"}}), handRows("SELECT count(*) FROM orders", path));
}

TEST_F(SqliteLogonTest, RelativeDataFileUsesTheCurrentDirectory) {
    std::filesystem::copy_file(samplePath(), folder.file("here.sqlite"));
    // The directory is passed along with the logon; the process's own working directory is not
    // changed.
    Connection connection(Logon("here.sqlite"), u16(folder.path()).c_str());
    ASSERT_TRUE(connection.ok()) << u8(connection.logonOutcome().message);
    DbChar* name = nullptr;
    DbErrorInfo* chain = nullptr;
    ASSERT_EQ(DbErr_NoError, driver().DbFetchServerName(connection.handle(), &name, &chain));
    EXPECT_EQ(std::filesystem::canonical(folder.file("here.sqlite")).string(), u8(name));
    driver().DbFreeString(name);
}

TEST_F(SqliteLogonTest, MemoryDatabase) {
    // The name ":memory:" stands for no file, so the checks for a missing file must not apply to
    // it, and "Create" is not needed.
    Logon logon(":memory:");
    logon.set(u"Read Only", u"No");
    Connection connection(logon);
    ASSERT_TRUE(connection.ok()) << u8(connection.logonOutcome().message);
    Rowset rowset = commandRowset(connection, u"SELECT 6 * 7");
    EXPECT_EQ((Rows{{"42"}}), rowset.rows({QEInt32sValue}));
}

// The rowset is opened but not read before the logoff, so all six rows are fetched after the
// connection handle has been given back.
TEST_F(SqliteLogonTest, LogoffKeepsOpenRowsetsUsable) {
    Connection connection;
    Rowset rowset = commandRowset(connection, u"SELECT id FROM customers ORDER BY id");
    ASSERT_TRUE(rowset.ok());
    DbErrorInfo* chain = nullptr;
    // release() takes the handle out of the wrapper, since this test logs off by itself.
    ASSERT_EQ(DbErr_NoError, driver().DbLogoffServer(connection.release(), &chain));
    EXPECT_EQ(6u, rowset.rows({QEInt32sValue}).size());
}

TEST_F(SqliteLogonTest, ProbeScoresDataFiles) {
    std::string text = writeFile("notes.db", "not a database");
    struct Probe {
        std::u16string path;
        uint32_t score;
    };
    // An existing SQLite database scores 100, and an absent file with a known extension, in any
    // letter case, scores 10. Content outranks the name: notes.db exists but holds text, so it
    // gets 0 and not 10.
    const Probe probes[] = {
        {u16(samplePath()), 100},
        {u16(folder.file("absent.db")), 10},
        {u16(folder.file("absent.SQLITE3")), 10},
        {u16(folder.file("absent.sqlite")), 10},
        {u16(folder.file("absent.txt")), 0},
        {u16(text), 0},
        {u"file:" + u16(samplePath()), 0},
        {u"", 0},
    };
    for (const Probe& probe : probes) {
        SCOPED_TRACE(u8(probe.path));
        // No case expects 77, so a call that leaves the score unset fails the comparison. Other
        // tests start their outputs the same way.
        uint32_t score = 77;
        DbErrorInfo* chain = nullptr;
        // A score of 0 is an answer and not a failure, so the call succeeds for every probe.
        EXPECT_EQ(DbErr_NoError,
                  driver().DbCanOpenDataFile(probe.path.c_str(), u"", u"en-US", &score, &chain));
        EXPECT_EQ(probe.score, score);
    }
    // ".dat" hints at nothing, so the 100 below comes from finding the file in the given directory
    // and reading it.
    std::filesystem::copy_file(samplePath(), folder.file("relative.dat"));
    uint32_t score = 0;
    DbErrorInfo* chain = nullptr;
    EXPECT_EQ(DbErr_NoError, driver().DbCanOpenDataFile(u"relative.dat", u16(folder.path()).c_str(),
                                                        u"en-US", &score, &chain));
    EXPECT_EQ(100u, score);
}

TEST_F(SqliteLogonTest, MatchesLogonsOfOneFileAndMode) {
    std::filesystem::copy_file(samplePath(), folder.file("a.sqlite"));
    // The folder must exist because some systems walk through "sub" when they resolve "sub/..".
    std::filesystem::create_directory(folder.file("sub"));
    std::string viaDots = folder.file("sub/../a.sqlite");
    struct Match {
        const char* name;
        Logon first;
        std::u16string firstDirectory;
        Logon second;
        std::u16string secondDirectory;
        uint16_t expected;
    };
    // Two logons match when their paths lead to the same file and their modes agree, however the
    // paths are spelled. Two ":memory:" logons never match, as each opens a database of its own,
    // and neither do two logons without a data file.
    Match cases[] = {
        {"same file", Logon(folder.file("a.sqlite")), u"", Logon(viaDots), u"", 1},
        {"relative and absolute", Logon("a.sqlite"), u16(folder.path()),
         Logon(folder.file("a.sqlite")), u"", 1},
        {"other file", Logon(folder.file("a.sqlite")), u"", Logon(samplePath()), u"", 0},
        {"read only differs", Logon(folder.file("a.sqlite")), u"", Logon(folder.file("a.sqlite")),
         u"", 0},
        {"case sensitivity differs", Logon(folder.file("a.sqlite")), u"",
         Logon(folder.file("a.sqlite")), u"", 0},
        {"memory databases", Logon(":memory:"), u"", Logon(":memory:"), u"", 0},
        {"no data file", Logon(), u"", Logon(), u"", 0},
    };
    // The indexes follow the order of the rows above: 3 is "read only differs" and 4 is "case
    // sensitivity differs". A row inserted before them must shift these numbers.
    cases[3].second.set(u"Read Only", u"No");
    cases[4].second.set(u"Case Sensitive", u"Yes");
    DbMatchLogonOptions options;
    InitDbMatchLogonOptions(&options);
    for (const Match& match : cases) {
        SCOPED_TRACE(match.name);
        uint16_t matched = 77;
        EXPECT_EQ(DbErr_NoError, driver().DbMatchLogonInfo(match.first.info(), match.second.info(),
                                                           match.firstDirectory.c_str(),
                                                           match.secondDirectory.c_str(), u"en-US",
                                                           &options, &matched));
        EXPECT_EQ(match.expected, matched);
    }
}

// Properties that were set come back with their values, and the others with their defaults, which
// makes this test the record of the defaults.
TEST_F(SqliteLogonTest, LogonDialogOffersEveryPropertyWithItsValue) {
    Logon logon(samplePath());
    logon.set(u"Busy Timeout", u"250");
    DbLogonInfo* ui = nullptr;
    DbErrorInfo* chain = nullptr;
    ASSERT_EQ(DbErr_NoError,
              driver().DbFetchLogonUIInfo2(nullptr, logon.info(), u"", 1033, 1033, &ui, &chain));
    ASSERT_NE(nullptr, ui);
    std::map<std::string, std::pair<std::string, uint32_t>> shown;
    for (uint32_t i = 0; i < ui->logonProperties->nProperties; ++i) {
        const DbProperty* property = ui->logonProperties->propertyArray[i];
        ASSERT_NE(nullptr, property->description);
        // Each value is read as UTF-16 text, the timeout and the Yes/No flags included.
        shown[u8(property->propertyName)] = {
            u8(static_cast<const char16_t*>(property->value->content)), property->attributes};
    }
    // Counted before the lookups below, because operator[] on a map adds an entry for a name it
    // doesn't find.
    EXPECT_EQ(7u, shown.size());
    EXPECT_EQ(samplePath(), shown["Data File"].first);
    EXPECT_EQ(uint32_t(QEPropAttribute_MandatoryValue), shown["Data File"].second);
    EXPECT_EQ("250", shown["Busy Timeout"].first);
    EXPECT_EQ("Yes", shown["Read Only"].first);
    EXPECT_EQ("No", shown["Create"].first);
    EXPECT_EQ("No", shown["Case Sensitive"].first);
    EXPECT_EQ("Yes", shown["Thread Safe"].first);
    EXPECT_EQ("Yes", shown["Foreign Keys"].first);
    EXPECT_EQ(DbErr_NoError, driver().DbFreeLogonInfo(ui));
}

TEST_F(SqliteLogonTest, ThreadSafety) {
    // This is the answer for the driver as a whole; the loop below asks about single logons, where
    // a property can turn it off.
    EXPECT_EQ(1, driver().IsThreadSafe());
    struct Case {
        const char16_t* value;
        uint16_t expected;
    };
    // A null value leaves the property unset. Only "No", in either letter case shown, gives 0;
    // "nonsense" counts as the default 1 and is not reported as an error, unlike a bad "Read Only"
    // value at logon.
    for (const Case& c : {Case{nullptr, 1}, Case{u"Yes", 1}, Case{u"No", 0}, Case{u"no", 0},
                          Case{u"nonsense", 1}}) {
        Logon logon(samplePath());
        if (c.value)
            logon.set(u"Thread Safe", c.value);
        uint16_t threadSafe = 77;
        EXPECT_EQ(DbErr_NoError,
                  driver().DbCanMakeThreadSafeConnection(logon.info(), u"", u"en-US", &threadSafe));
        EXPECT_EQ(c.expected, threadSafe);
    }
}

TEST_F(SqliteLogonTest, CapabilitiesAreTheSameBeforeAndAfterLogon) {
    struct Expected {
        uint32_t id;
        uint32_t value;
    };
    // The ids are in no particular order, but they cover 1 to 42 except 22, which is among the
    // unknown ids below.
    const Expected expected[] = {
        {10, 0}, {12, 1}, {24, 0}, {13, 1},          {21, 0x00010000}, {9, 1},           {28, 0},
        {29, 0}, {30, 0}, {38, 0}, {40, 1},          {41, 0},          {42, 0},          {25, 1},
        {1, 1},  {2, 1},  {3, 1},  {4, 1},           {5, 1},           {6, 1},           {7, 1},
        {8, 1},  {11, 0}, {14, 1}, {15, 1},          {16, 47},         {17, 0x0FFF},     {23, 0},
        {26, 1}, {27, 0}, {31, 0}, {32, 0},          {33, 0},          {34, 0},          {35, 0},
        {36, 1}, {37, 1}, {39, 0}, {18, 0x00220022}, {19, 0x005B005D}, {20, 0x00600060},
    };
    Connection connection;
    // A null handle stands for the time before logon and must be accepted here, although
    // DbFetchServerName refuses one.
    for (DbConnectionHandle handle : {DbConnectionHandle(nullptr), connection.handle()}) {
        for (const Expected& e : expected) {
            SCOPED_TRACE(e.id);
            uint32_t value = 77;
            DbErrorInfo* chain = nullptr;
            EXPECT_EQ(DbErr_NoError, driver().DbGetInfo(handle, e.id, &value, &chain));
            EXPECT_EQ(e.value, value);
        }
        uint32_t value = 77;
        DbErrorInfo* chain = nullptr;
        // The unknown ids are the gap at 22, the two neighbours of the range, 0 and 43, and one
        // far outside. None of them may touch the output, which is why it must still be 77.
        for (uint32_t unknown : {0u, 22u, 43u, 1000u})
            EXPECT_EQ(DbErr_NotImplemented, driver().DbGetInfo(handle, unknown, &value, &chain));
        EXPECT_EQ(77u, value);
    }
}

TEST_F(SqliteLogonTest, ModuleServices) {
    DbInitInfo info;
    InitDbInitInfo(&info);
    DbErrorInfo* chain = nullptr;
    EXPECT_EQ(DbErr_NoError, driver().DbInitialize(&info, u"en-US", &chain));
    // Initializing twice must succeed, and so must terminating twice below.
    EXPECT_EQ(DbErr_NoError, driver().DbInitialize(&info, u"en-US", &chain));
    DbChar* type = nullptr;
    ASSERT_EQ(DbErr_NoError, driver().DbFetchDatabaseType(u"en-US", &type, &chain));
    EXPECT_EQ(u"SQLite", std::u16string(type));
    driver().DbFreeString(type);
    uint16_t refresh = 77;
    Connection connection;
    // The event passes the address of refresh as an integer, and the driver answers by writing 0
    // through it.
    EXPECT_EQ(DbErr_NoError, driver().DbNotifyEvent(connection.handle(), 0, 1031,
                                                    uint64_t(uintptr_t(&refresh)), &chain));
    EXPECT_EQ(0, refresh);
    // Event 99 carries no data and is still answered with success.
    EXPECT_EQ(DbErr_NoError, driver().DbNotifyEvent(connection.handle(), 99, 0, 0, &chain));
    EXPECT_EQ(DbErr_NoError, driver().DbTerminate(u"en-US", &chain));
    EXPECT_EQ(DbErr_NoError, driver().DbTerminate(u"en-US", &chain));
    // Entry points with nothing to do are not exported.
    EXPECT_EQ(nullptr, driver().DbLogonServer);
    // A null pointer here means that the loaded driver lacks the function, so callers have to test
    // before calling.
    EXPECT_EQ(nullptr, driver().DbBindToFieldEx);
    EXPECT_EQ(nullptr, driver().DbReadRecordEx);
    EXPECT_EQ(nullptr, driver().DbGetNativeConnectionPtr);
}

TEST_F(SqliteLogonTest, HandlesThatAreNotTheDriversAreRefused) {
    int notAConnection = 0;
    DbChar* name = nullptr;
    // The first handle is a valid address that is no connection, so a check for null alone is not
    // enough; the driver has to recognize its own handles.
    for (void* handle : {static_cast<void*>(&notAConnection), static_cast<void*>(nullptr)}) {
        Outcome outcome = outcomeOfCall(
            [&](DbErrorInfo** chain) { return driver().DbFetchServerName(handle, &name, chain); });
        EXPECT_EQ(DbErr_InvalidArgument, outcome.code);
        EXPECT_EQ(1u, outcome.links);
        // The name stays null after a refusal, so there is nothing to free.
        EXPECT_EQ(nullptr, name);
    }
}

} // namespace
