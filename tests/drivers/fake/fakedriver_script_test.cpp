// What the fake answers: the normal path over scripted tables, and the scripted results, error
// chains, exceptions, older record sizes, null entries, answers and output values; what its log
// records.
#include "fakedrivertest.h"
#include "fakevalue.h"

#include "win/globalmem.h"
#include "win/oleauto.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Counts from midnight: the Julian date at the start of 2000-01-01 is 2451544.5, and this is its
// whole part, one less than the usual noon-based 2451545. The tests tie it to the literal
// {2000-01-01} and to the OLE date 36526, so a change here must agree with both.
constexpr int32_t kDay2000 = 2451544; // 2000-01-01

// The column order is a contract shared by three places: this array, the ordinals in the enum
// below and the cells of each row in SetUp. A column moved here without the other two makes the
// tests bind one column and expect the value of another.
const ZxFakeField kOrderFields[] = {{u"Id", QEInt32sValue, 4, 0, 0},
                                    {u"Name", QEStringValue, 50, 0, 0},
                                    {u"When", QEDatetimeValue, 12, 0, 0},
                                    {u"Note", QEMemoValue, 0, 0, 0},
                                    {u"Data", QEBlobValue, 0, 0, 0}};
// Ordinals start at 1, while fetched field arrays start at 0: When is kWhen = 3 for a binding but
// fields[2] in a field list.
enum { kId = 1, kName, kWhen, kNote, kData }; // ordinals

// Fixture that scripts two tables before each test: Orders with two rows, and Empty, a view with
// one column and no rows. The helpers open a rowset on Orders, bind a column without a client
// buffer and check the fake's counters at the end. Tests add their own rules on top, so what a
// test changes in the script is visible in its own body.
class FakeScriptTest : public FakeDriverTest {
protected:
    void SetUp() override {
        FakeDriverTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the code below would go on to use a fake that was not set up.
        if (HasFatalFailure())
            return;
        static const uint8_t bytes[] = {1, 2, 3};
        // Cells run row by row: 2 rows of 5 columns make 10 values, the first five belonging to Id
        // 1. In the second row only Id has a value. Its nulls still carry a type, because a read
        // of a null cell is expected to report the column's type as well as the null flag.
        const std::vector<ZxFakeValue> cells = {fakeInt32(1),
                                                fakeText(u"O'Brien"),
                                                fakeDateTime(kDay2000, 36000),
                                                fakeText(longNote.c_str(), QEMemoValue),
                                                fakeBlob(bytes, 3),
                                                fakeInt32(2),
                                                fakeNull(QEStringValue),
                                                fakeNull(QEDatetimeValue),
                                                fakeNull(QEMemoValue),
                                                fakeNull(QEBlobValue)};
        // The field count 5 and row count 2 must match the 10 cells, since the cell array is
        // passed as a bare pointer without a length of its own.
        ZxFakeTable orders{u"Orders", u"dbo.Orders", 0, 5,      kOrderFields,
                           2,         cells.data(),  0, nullptr};
        ASSERT_TRUE(fake.addTable(orders));
        ZxFakeTable empty{u"Empty", nullptr, QETableType_View, 1, kOrderFields, 0,
                          nullptr,  0,       nullptr};
        ASSERT_TRUE(fake.addTable(empty));
    }

    // Runs the query text that equals the qualified name of the scripted Orders table. The status
    // is checked with EXPECT, so the function returns in every case and the handle may be null;
    // tests that depend on it check it themselves. Another expected status can be passed because a
    // rowset is also handed out while the query is still pending.
    DbRowsetHandle execute(DbConnectionHandle connection, DbResult expected = DbErr_NoError) {
        DbRowsetHandle rowset = nullptr;
        EXPECT_EQ(uint32_t(expected),
                  db.DbExecuteQueryEx(connection, QueryType_CommandText, nullptr, nullptr,
                                      u"dbo.Orders", 0, 0, nullptr, &rowset, nullptr, nullptr));
        return rowset;
    }

    // Binds by ordinal with a null buffer of size 0, so values come back later through
    // DbReadFieldValue or DbReadVariantColumnValue. The caller frees the binding.
    DbFieldBinding bind(DbRowsetHandle rowset, uint32_t ordinal) {
        DbClientBinding field =
            makeBinding(DbBinding_ByOrdinal, ordinal, nullptr, nullptr, 0, QEUnknownValue);
        DbFieldBinding binding = nullptr;
        // Preset to a value that is neither yes nor no, so the check for 0 below shows that the
        // driver wrote the answer.
        uint16_t usesClientBuffer = 7;
        EXPECT_EQ(uint32_t(DbErr_NoError),
                  db.DbBindToFieldEx(rowset, &field, &usesClientBuffer, &binding, nullptr));
        EXPECT_EQ(0, usesClientBuffer);
        return binding;
    }

    // Checks that nothing is left over and nothing went wrong.
    void expectClean() {
        // Takes one snapshot so that all three checks speak of the same moment. Call it after
        // freeing what the test received. A connection left open does not count as outstanding:
        // several tests log on, never log off and still pass here.
        const ZxFakeStats stats = fake.stats();
        EXPECT_EQ(0u, stats.violations) << ::testing::PrintToString(fake.violations());
        EXPECT_EQ(0u, stats.outstanding);
        EXPECT_EQ(0u, stats.callsInside);
    }

    // 600 characters of 2 bytes are 1,200 bytes before the terminator, which forces the path where
    // the driver supplies the buffer. As a member initializer it is ready before SetUp runs and
    // uses it.
    const std::u16string longNote = std::u16string(600, u'n'); // beyond a 1,024-byte buffer
};

// The engine's normal conversation with a driver, answered from the script.
TEST_F(FakeScriptTest, ServesTheScriptedTablesThroughTheNormalPath) {
    DbInitInfo init{sizeof(DbInitInfo), nullptr, 1, nullptr, nullptr, 1, 0, 0};
    ASSERT_EQ(uint32_t(DbErr_NoError), db.DbInitialize(&init, u"en-US", nullptr));
    DbConnectionHandle connection = logon();
    ASSERT_NE(nullptr, connection);

    DbTableInfo** tables = nullptr;
    uint32_t tableCount = 0;
    ASSERT_EQ(uint32_t(DbErr_NoError),
              db.DbFetchTableList(connection, nullptr, nullptr, 1, &tables, &tableCount, nullptr));
    // Tables come back in the order they were added, so index 0 is Orders and index 1 is the view
    // Empty.
    ASSERT_EQ(2u, tableCount);
    EXPECT_EQ(136u, tables[0]->size);
    EXPECT_EQ(std::u16string(u"Orders"), tables[0]->tableName);
    EXPECT_EQ(std::u16string(u"dbo.Orders"), tables[0]->qualifiedName);
    EXPECT_EQ(uint32_t(QETableType_View), tables[1]->tableType);

    DbFieldInfo** fields = nullptr;
    uint32_t fieldCount = 0;
    ASSERT_EQ(uint32_t(DbErr_NoError),
              db.DbFetchTableFields(connection, tables[0], 0, nullptr, nullptr, &fieldCount,
                                    &fields, nullptr));
    ASSERT_EQ(5u, fieldCount);
    EXPECT_EQ(std::u16string(u"When"), fields[2]->fieldName);
    EXPECT_EQ(uint32_t(QEDatetimeValue), fields[2]->valueType);
    // The field points at the very table record passed in, not at a copy. That is why the field
    // list is released before the table list.
    EXPECT_EQ(tables[0], fields[2]->table);
    EXPECT_EQ(uint32_t(DbErr_NoError), db.DbFreeFieldList(fieldCount, fields));
    EXPECT_EQ(uint32_t(DbErr_NoError), db.DbFreeTableList(&tableCount, tables));

    DbRowsetHandle rowset = execute(connection);
    ASSERT_NE(nullptr, rowset);
    DbFieldBinding id = bind(rowset, kId), name = bind(rowset, kName), when = bind(rowset, kWhen),
                   note = bind(rowset, kNote), data = bind(rowset, kData);
    int32_t rows = 0;
    EXPECT_EQ(uint32_t(DbErr_NoError), db.DbGetNRecords(rowset, 0, &rows, nullptr));
    EXPECT_EQ(2, rows);

    // Reads one column the way the engine does: its 1,024-byte buffer, outs preset.
    struct Read {
        DbResult result;
        uint16_t isNull = 1;
        uint32_t valueType = QEUnknownValue, flags = 0;
        void* buffer;
    };
    // The buffer is raw bytes but is read back through int32_t and DbChar pointers, so it needs an
    // alignment that suits them.
    alignas(8) unsigned char engineBuffer[1024];
    // The buffer pointer goes in and comes out: the driver either fills engineBuffer or puts its
    // own pointer in its place, and comparing the two afterwards tells which happened. The null
    // flag starts at 1 and the type at unknown, so a correct result for a filled cell cannot be a
    // leftover. Each call reuses engineBuffer, so a value must be checked before the next read.
    auto read = [&](DbFieldBinding column, uint32_t type) {
        Read out{};
        out.isNull = 1;
        out.valueType = QEUnknownValue;
        out.buffer = engineBuffer;
        out.result = db.DbReadFieldValue(rowset, column, type, 0, &out.buffer, sizeof engineBuffer,
                                         &out.isNull, &out.valueType, &out.flags, nullptr);
        return out;
    };

    ASSERT_EQ(uint32_t(DbErr_NoError),
              db.DbReadRecord(rowset, DbRead_First, nullptr, nullptr, nullptr));
    Read value = read(id, QEInt32sValue);
    EXPECT_EQ(uint32_t(DbErr_NoError), value.result);
    EXPECT_EQ(engineBuffer, value.buffer);
    EXPECT_EQ(0, value.isNull);
    EXPECT_EQ(1, *static_cast<int32_t*>(value.buffer));
    value = read(name, QEStringValue);
    EXPECT_EQ(std::u16string(u"O'Brien"), static_cast<DbChar*>(value.buffer));
    value = read(when, QEDatetimeValue);
    DbDateTime stamp;
    std::memcpy(&stamp, value.buffer, sizeof stamp);
    EXPECT_EQ(kDay2000, stamp.julianDay);
    EXPECT_EQ(36000, stamp.seconds);
    value = read(note, QEMemoValue); // too long for the engine's buffer: the driver's own
    ASSERT_NE(engineBuffer, value.buffer);
    EXPECT_EQ(longNote, static_cast<DbChar*>(value.buffer));
    // Flags of 0 mean the driver's buffer now belongs to the caller, who has to give it back. With
    // DbValue_DoNotFreeBuffer set, the call below would be wrong.
    EXPECT_EQ(0u, value.flags);
    EXPECT_EQ(uint32_t(DbErr_NoError), db.DbFreeFieldValue(value.buffer));
    value = read(data, QEBlobValue); // a global-memory handle
    // GlobalSize returns 0 for a handle it cannot use, so the ASSERT stops the test before such a
    // handle reaches DbFreeBlob. The same pointer slot that carries a buffer for other types
    // carries the handle here.
    ASSERT_NE(0u, GlobalSize(value.buffer));
    EXPECT_EQ(3u, GlobalSize(value.buffer));
    EXPECT_EQ(uint32_t(QEBlobValue), value.valueType);
    EXPECT_EQ(uint32_t(DbErr_NoError), db.DbFreeBlob(value.buffer));

    ASSERT_EQ(uint32_t(DbErr_NoError),
              db.DbReadRecord(rowset, DbRead_Next, nullptr, nullptr, nullptr));
    // The second row holds a null Name. The type must still be reported, which works because the
    // cell was scripted as a null of type string.
    value = read(name, QEStringValue);
    EXPECT_EQ(1, value.isNull);
    EXPECT_EQ(uint32_t(QEStringValue), value.valueType);
    // Orders has two rows: First and one Next consumed them, so this second Next runs off the end.
    EXPECT_EQ(uint32_t(DbErr_EndOfData),
              db.DbReadRecord(rowset, DbRead_Next, nullptr, nullptr, nullptr));

    // Everything is released from the inside out: bindings, then their rowset, then the
    // connection, then the module. The counters checked after this are meant to be back at zero,
    // including the initialize count, which DbTerminate brings down from the DbInitialize at the
    // top.
    for (DbFieldBinding binding : {id, name, when, note, data})
        EXPECT_EQ(uint32_t(DbErr_NoError), db.DbFreeFieldBinding(binding));
    EXPECT_EQ(uint32_t(DbErr_NoError), db.DbCloseRowset(rowset, nullptr));
    EXPECT_EQ(uint32_t(DbErr_NoError), db.DbLogoffServer(connection, nullptr));
    EXPECT_EQ(uint32_t(DbErr_NoError), db.DbTerminate(u"en-US", nullptr));
    expectClean();
    const ZxFakeStats stats = fake.stats();
    EXPECT_EQ(0u, stats.openConnections);
    EXPECT_EQ(0u, stats.openRowsets);
    EXPECT_EQ(0, stats.initializeCount);
}

// Walks Orders backwards: Last stands on row 2, Previous on row 1, and another Previous reports
// the end of data. The bookmark taken on row 2 must survive that and lead straight back, which the
// Id of 2 proves.
TEST_F(FakeScriptTest, MovesByDirectionAndBookmark) {
    DbRowsetHandle rowset = execute(logon());
    ASSERT_EQ(uint32_t(DbErr_NoError),
              db.DbReadRecord(rowset, DbRead_Last, nullptr, nullptr, nullptr));
    DbBookmark last = nullptr;
    ASSERT_EQ(uint32_t(DbErr_NoError), db.DbGetBookmark(rowset, &last, nullptr));
    EXPECT_EQ(uint32_t(DbErr_NoError),
              db.DbReadRecord(rowset, DbRead_Previous, nullptr, nullptr, nullptr));
    EXPECT_EQ(uint32_t(DbErr_EndOfData),
              db.DbReadRecord(rowset, DbRead_Previous, nullptr, nullptr, nullptr));
    EXPECT_EQ(uint32_t(DbErr_NoError),
              db.DbReadRecord(rowset, DbRead_Bookmark, last, nullptr, nullptr));
    int32_t id = 0;
    void* buffer = &id;
    uint16_t isNull = 1;
    uint32_t type = 255, flags = 0;
    // The column is bound only after the rowset has been positioned. A new binding has to read the
    // current row and must not move it.
    DbFieldBinding binding = bind(rowset, kId);
    EXPECT_EQ(uint32_t(DbErr_NoError),
              db.DbReadFieldValue(rowset, binding, QEInt32sValue, 4, &buffer, sizeof id, &isNull,
                                  &type, &flags, nullptr));
    EXPECT_EQ(2, id);
    EXPECT_EQ(uint32_t(DbErr_NoError), db.DbFreeFieldBinding(binding));
    EXPECT_EQ(uint32_t(DbErr_NoError), db.DbFreeBookmark(last));
    EXPECT_EQ(uint32_t(DbErr_NoError), db.DbCloseRowset(rowset, nullptr));
    expectClean();
}

// A value in a buffer of the driver's: returned through DbFreeFieldValue, unless it is marked
// as staying the driver's.
TEST_F(FakeScriptTest, HandsValuesOverInItsOwnBuffers) {
    // Rules pick calls by their number within one entry point, starting at 1. This one covers call
    // 1 only, since times is 1; the next one starts at call 2 and sets no times, which leaves it
    // in force from there on.
    ZxFakeRule own = FakeDriver::rule("DbReadFieldValue");
    own.nth = 1;
    own.times = 1;
    own.actions = ZxFake_DriverBuffer;
    ASSERT_TRUE(fake.addRule(own));
    ZxFakeRule kept = FakeDriver::rule("DbReadFieldValue");
    kept.nth = 2;
    kept.actions = ZxFake_KeepBuffer;
    ASSERT_TRUE(fake.addRule(kept));
    DbRowsetHandle rowset = execute(logon());
    DbFieldBinding id = bind(rowset, kId);
    ASSERT_EQ(0u, db.DbReadRecord(rowset, DbRead_First, nullptr, nullptr, nullptr));
    int32_t engineBuffer = 0;
    // The first pass gets a buffer with flags 0, which counts as one outstanding value until it is
    // freed. The second gets a buffer marked as the driver's, which is not counted as outstanding
    // and must not be freed. In both passes the pointer differs from engineBuffer while the value
    // is still 1.
    for (uint32_t expectedFlags : {0u, uint32_t(DbValue_DoNotFreeBuffer)}) {
        void* buffer = &engineBuffer;
        uint16_t isNull = 1;
        uint32_t type = QEUnknownValue, flags = 0;
        ASSERT_EQ(0u, db.DbReadFieldValue(rowset, id, QEInt32sValue, 4, &buffer,
                                          sizeof engineBuffer, &isNull, &type, &flags, nullptr));
        ASSERT_NE(static_cast<void*>(&engineBuffer), buffer);
        EXPECT_EQ(1, *static_cast<int32_t*>(buffer));
        EXPECT_EQ(expectedFlags, flags);
        EXPECT_EQ(expectedFlags ? 0u : 1u, fake.stats().outstandingByKind[ZxFakeKind_FieldValue]);
        if (!expectedFlags) {
            EXPECT_EQ(0u, db.DbFreeFieldValue(buffer));
        }
    }
    EXPECT_EQ(0u, db.DbFreeFieldBinding(id));
    EXPECT_EQ(0u, db.DbCloseRowset(rowset, nullptr));
    expectClean();
}

// 300 twice, then 0: the pending rowset goes back and forth, and the log shows each call.
TEST_F(FakeScriptTest, ResultSequencesFollowTheCallNumbers) {
    // Covers calls 1 and 2; call 3 matches no rule and gets the normal result, which completes the
    // query.
    ZxFakeRule pending = FakeDriver::rule("DbExecuteQueryEx");
    pending.nth = 1;
    pending.times = 2;
    pending.actions = ZxFake_Result;
    pending.result = DbErr_StillRunning;
    ASSERT_TRUE(fake.addRule(pending));
    // With nth 3 and no times set, the rule holds for the third read and for those after it, as
    // the two 917 checks at the end show.
    ZxFakeRule third = FakeDriver::rule("DbReadRecord");
    third.nth = 3;
    third.actions = ZxFake_Result;
    third.result = 917;
    ASSERT_TRUE(fake.addRule(third));
    // A rule for a name that is not an entry point is refused. This is why the tests assert on
    // addRule: a mistyped name stops the test there and does not leave a rule that never applies.
    ZxFakeRule unknown = FakeDriver::rule("DbNoSuchEntryPoint");
    EXPECT_FALSE(fake.addRule(unknown));

    DbConnectionHandle connection = logon();
    // A pending query still hands out a rowset handle. The caller has to keep it, because the
    // repeated calls identify the query by it.
    DbRowsetHandle rowset = execute(connection, DbResult(DbErr_StillRunning));
    ASSERT_NE(nullptr, rowset);
    // Passed in with the pending handle and not as null. The driver must carry on with that rowset
    // and return the same handle, both while still running and on completion.
    DbRowsetHandle again = rowset;
    for (DbResult expected : {DbResult(DbErr_StillRunning), DbResult(DbErr_NoError)}) {
        EXPECT_EQ(uint32_t(expected),
                  db.DbExecuteQueryEx(connection, QueryType_CommandText, nullptr, nullptr,
                                      u"dbo.Orders", 0, 0, nullptr, &again, nullptr, nullptr));
        EXPECT_EQ(rowset, again);
    }
    // The log keeps failed and pending calls as well as successful ones. Numbers count from 1
    // within the entry point, and handle2 holds the rowset that the call returned, so all three
    // records name the same one.
    const auto executes = fake.callsTo("DbExecuteQueryEx");
    ASSERT_EQ(3u, executes.size());
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(i + 1, executes[i].number);
        EXPECT_EQ(i < 2 ? 300u : 0u, executes[i].result);
        EXPECT_EQ(uint64_t(uintptr_t(rowset)), executes[i].handle2);
        EXPECT_EQ(uint32_t(QueryType_CommandText), executes[i].arg1);
        EXPECT_EQ(u"dbo.Orders", executes[i].text);
    }
    // Later reads: all from the third on fail.
    EXPECT_EQ(uint32_t(DbErr_NoError), db.DbReadRecord(rowset, 1, nullptr, nullptr, nullptr));
    EXPECT_EQ(uint32_t(DbErr_NoError), db.DbReadRecord(rowset, 2, nullptr, nullptr, nullptr));
    EXPECT_EQ(917u, db.DbReadRecord(rowset, 2, nullptr, nullptr, nullptr));
    EXPECT_EQ(917u, db.DbReadRecord(rowset, 2, nullptr, nullptr, nullptr));
    // Closing must work although the last reads failed: a scripted failure concerns the call it
    // hits and does not take the rowset away.
    EXPECT_EQ(uint32_t(DbErr_NoError), db.DbCloseRowset(rowset, nullptr));
    expectClean();
}

TEST_F(FakeScriptTest, FailuresCarryTheScriptedErrorChain) {
    // The array becomes a linked list in the same order. The last entry has no text, so a reader
    // of the chain has to accept a null message next to a native error of 7.
    const ZxFakeError chain[] = {{917, u"disk failed", 42}, {918, u"inner", 0}, {919, nullptr, 7}};
    // Neither nth nor times is set, so the rule hits every call to this entry point. The second
    // call at the end of the test relies on that.
    ZxFakeRule failure = FakeDriver::rule("DbFetchTableList");
    failure.actions = ZxFake_Result;
    failure.result = 917;
    failure.nErrors = 3;
    failure.errors = chain;
    ASSERT_TRUE(fake.addRule(failure));
    DbConnectionHandle connection = logon();

    DbTableInfo** tables = nullptr;
    uint32_t count = 0;
    DbErrorInfo* err = nullptr;
    ASSERT_EQ(917u, db.DbFetchTableList(connection, nullptr, nullptr, 0, &tables, &count, &err));
    EXPECT_EQ(nullptr, tables);
    ASSERT_NE(nullptr, err);
    EXPECT_EQ(917u, err->errorCode);
    EXPECT_EQ(std::u16string(u"disk failed"), err->message);
    EXPECT_EQ(42u, err->nativeError);
    ASSERT_NE(nullptr, err->next);
    EXPECT_EQ(std::u16string(u"inner"), err->next->message);
    ASSERT_NE(nullptr, err->next->next);
    EXPECT_EQ(nullptr, err->next->next->message);
    EXPECT_EQ(7u, err->next->next->nativeError);
    EXPECT_EQ(nullptr, err->next->next->next);
    // The chain of three counts as one object, because the caller frees only its head. Freeing the
    // entries one by one would not match this accounting.
    EXPECT_EQ(1u, fake.stats().outstandingByKind[ZxFakeKind_ErrorInfo]);
    EXPECT_EQ(uint32_t(DbErr_NoError), db.DbFreeErrorInfo(err));

    // Without an error location the failure comes alone.
    EXPECT_EQ(917u, db.DbFetchTableList(connection, nullptr, nullptr, 0, &tables, &count, nullptr));
    expectClean();
}

// The exception must pass through the entry point to the caller, leave the output handle untouched
// and still be logged, with an outcome of its own in place of a normal return.
TEST_F(FakeScriptTest, ScriptedExceptionLeavesTheEntryPoint) {
    ZxFakeRule thrower = FakeDriver::rule("DbLogonServer2");
    thrower.actions = ZxFake_Throw;
    ASSERT_TRUE(fake.addRule(thrower));
    DbConnectionHandle connection = nullptr;
    EXPECT_THROW(
        db.DbLogonServer2(nullptr, nullptr, nullptr, u"", 1033, 1033, &connection, nullptr),
        std::exception);
    EXPECT_EQ(nullptr, connection);
    const auto calls = fake.callsTo("DbLogonServer2");
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(uint32_t(ZxFakeOutcome_Threw), calls[0].outcome);
    // The count of calls in progress has to go down while the exception unwinds too; a count
    // lowered only on a normal return would stay at 1.
    EXPECT_EQ(0u, fake.stats().callsInside);
}

// Records of older sizes: the size field says so and the list still goes back whole.
TEST_F(FakeScriptTest, ReturnsRecordsOfOlderSizes) {
    struct Case {
        const char* entryPoint;
        uint32_t size;
    };
    const Case cases[] = {{"DbFetchTableFields", 72},        {"DbFetchTableFields", 80},
                          {"DbFetchTableFields", 84},        {"DbFetchTableList", 68},
                          {"DbFetchTableList", 96},          {"DbFetchTableList", 122},
                          {"DbGetConnectionParameters", 64}, {"DbGetConnectionParameters", 78},
                          {"DbFetchLogonUIInfo2", 30}};
    const ZxFakeParameter parameter{u"Timeout", QEInputParameter, QEInt32sValue, 4};
    // One connection serves all cases. It stays usable although the fake is reset at the start of
    // each round.
    DbConnectionHandle connection = logon();
    // The table record is built by hand, so the field cases do not depend on DbFetchTableList,
    // which is itself under test in other cases.
    DbTableInfo table{};
    table.size = sizeof table;
    table.tableName = const_cast<DbChar*>(u"Orders");
    table.qualifiedName = const_cast<DbChar*>(u"dbo.Orders");
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.entryPoint) + " " + std::to_string(test.size));
        // Clears the previous case's rule; the same entry point comes up with several sizes, and
        // each case must see only its own. The script goes with it, so the table and the
        // connection parameter are set again below.
        fake.reset();
        // No rows are needed, because only descriptions of tables and fields are fetched here.
        ZxFakeTable orders{u"Orders", u"dbo.Orders", 0, 5, kOrderFields, 0, nullptr, 0, nullptr};
        ASSERT_TRUE(fake.addTable(orders));
        fake.setConnectionParameters({parameter});
        ZxFakeRule older = FakeDriver::rule(test.entryPoint);
        older.recordSize = test.size;
        ASSERT_TRUE(fake.addRule(older));
        // Turned into a string so that the comparisons below look at the characters; comparing two
        // const char pointers would compare addresses.
        const std::string entryPoint = test.entryPoint;
        uint32_t count = 0;
        if (entryPoint == "DbFetchTableFields") {
            DbFieldInfo** fields = nullptr;
            ASSERT_EQ(0u, db.DbFetchTableFields(connection, &table, 0, nullptr, nullptr, &count,
                                                &fields, nullptr));
            EXPECT_EQ(test.size, fields[0]->size);
            EXPECT_EQ(std::u16string(u"Id"), fields[0]->fieldName);
            // The shortest record, 72 bytes, is left out: a field that a record's size does not
            // cover must not be read. The same rule applies to any caller that meets an older
            // record.
            if (test.size >= 80) {
                EXPECT_EQ(std::u16string(u"Id"), fields[0]->fieldId);
            }
            EXPECT_EQ(0u, db.DbFreeFieldList(count, fields));
        } else if (entryPoint == "DbFetchTableList") {
            DbTableInfo** tables = nullptr;
            ASSERT_EQ(
                0u, db.DbFetchTableList(connection, nullptr, nullptr, 0, &tables, &count, nullptr));
            EXPECT_EQ(test.size, tables[0]->size);
            // Checked at all three sizes, so this member has to be filled even in the shortest
            // table record of 68 bytes.
            EXPECT_EQ(1, tables[0]->isLinkable);
            EXPECT_EQ(0u, db.DbFreeTableList(&count, tables));
        } else if (entryPoint == "DbGetConnectionParameters") {
            DbParameter** parameters = nullptr;
            ASSERT_EQ(0u, db.DbGetConnectionParameters(connection, nullptr, &count, &parameters,
                                                       nullptr));
            ASSERT_EQ(1u, count);
            EXPECT_EQ(test.size, parameters[0]->size);
            EXPECT_EQ(std::u16string(u"Timeout"), parameters[0]->parameterName);
            EXPECT_EQ(0u, db.DbFreeParametersList(count, parameters));
        } else {
            // This branch takes whatever the conditions above do not name, which today is
            // DbFetchLogonUIInfo2 alone. A case for another entry point needs a branch of its own,
            // or it would be tested with the wrong call.
            DbLogonInfo* logonInfo = nullptr;
            ASSERT_EQ(
                0u, db.DbFetchLogonUIInfo2(nullptr, nullptr, u"", 1033, 1033, &logonInfo, nullptr));
            EXPECT_EQ(test.size, logonInfo->size);
            EXPECT_NE(nullptr, logonInfo->logonProperties);
            EXPECT_EQ(0u, db.DbFreeLogonInfo(logonInfo));
        }
        // Checked within the loop, so that a record the free function did not take back whole is
        // reported together with the entry point and size of its case.
        EXPECT_EQ(0u, fake.stats().outstanding);
        EXPECT_EQ(0u, fake.stats().violations);
    }
}

TEST_F(FakeScriptTest, ArraysCanHoldANullEntry) {
    ZxFakeRule hole = FakeDriver::rule("DbFetchRowsetFields");
    // The position counts from 1, so 2 empties fields[1]. The count stays 5 and the other entries
    // keep their places: When is still at index 2. The free function must step over the gap and
    // release the entries behind it.
    hole.nullEntry = 2;
    ASSERT_TRUE(fake.addRule(hole));
    DbRowsetHandle rowset = execute(logon());
    DbFieldInfo** fields = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(0u, db.DbFetchRowsetFields(rowset, &count, &fields, nullptr));
    ASSERT_EQ(5u, count);
    EXPECT_NE(nullptr, fields[0]);
    EXPECT_EQ(nullptr, fields[1]);
    EXPECT_EQ(std::u16string(u"When"), fields[2]->fieldName);
    EXPECT_EQ(0u, db.DbFreeFieldList(count, fields));
    EXPECT_EQ(0u, db.DbCloseRowset(rowset, nullptr));
    expectClean();
}

TEST_F(FakeScriptTest, AnswersWhatTheScriptSays) {
    // Sets the answer for one topic. It is given even without a connection, while topic 13, which
    // has no answer, reports that it is not implemented.
    fake.setInfo(12, 1);
    fake.setThreadSafety(1, 1);
    DbConnectionHandle connection = logon();
    uint32_t value = 99;
    EXPECT_EQ(0u, db.DbGetInfo(nullptr, 12, &value, nullptr));
    EXPECT_EQ(1u, value);
    EXPECT_EQ(uint32_t(DbErr_NotImplemented), db.DbGetInfo(connection, 13, &value, nullptr));
    EXPECT_EQ(1, db.IsThreadSafe());
    uint16_t flag = 0;
    EXPECT_EQ(0u, db.DbCanMakeThreadSafeConnection(nullptr, u"", u"en-US", &flag));
    EXPECT_EQ(1, flag);

    struct Case {
        const char* entryPoint;
        uint32_t actions;
        uint32_t result;
        uint32_t answer;
        const DbChar* text;
    };
    // The same answer member ends up in a different output for each entry point: a score of 70, a
    // match flag of 0, a row count of 1234 or the return value itself. The row count differs from
    // the table's real two rows, so the check shows that the script wins over the data.
    const Case rules[] = {{"DbCanOpenDataFile", ZxFake_Answer, 0, 70, nullptr},
                          {"DbMatchLogonInfo", ZxFake_Answer, 0, 0, nullptr},
                          {"DbCheckValidAlias", ZxFake_Text, 0, 0, u"Orders_1"},
                          {"DbGetNRecords", ZxFake_Answer, 0, 1234, nullptr},
                          {"IsThreadSafe", ZxFake_Answer, 0, 0, nullptr}};
    for (const Case& test : rules) {
        ZxFakeRule rule = FakeDriver::rule(test.entryPoint);
        rule.actions = test.actions;
        rule.result = test.result;
        rule.answer = test.answer;
        rule.text = test.text;
        ASSERT_TRUE(fake.addRule(rule));
    }
    uint32_t score = 0;
    EXPECT_EQ(0u, db.DbCanOpenDataFile(u"/data/x.fake", u"", u"en-US", &score, nullptr));
    EXPECT_EQ(70u, score);
    DbPropertyCollection none{sizeof(DbPropertyCollection), 0, nullptr};
    DbLogonInfo same{sizeof(DbLogonInfo), &none, nullptr, 0, 0, nullptr};
    // Preset to 1 and called with the same record on both sides, so the 0 can only come from the
    // scripted answer.
    uint16_t match = 1;
    EXPECT_EQ(0u, db.DbMatchLogonInfo(&same, &same, u"", u"", u"en-US", nullptr, &match));
    EXPECT_EQ(0, match);
    DbTableInfo table{};
    table.size = sizeof table;
    table.alias = const_cast<DbChar*>(u"Orders 1");
    DbChar* alias = nullptr;
    EXPECT_EQ(0u, db.DbCheckValidAlias(connection, &table, &alias, nullptr));
    ASSERT_NE(nullptr, alias);
    EXPECT_EQ(std::u16string(u"Orders_1"), alias);
    // The scripted text arrives as a string the caller owns and counts as outstanding until it is
    // returned here.
    EXPECT_EQ(0u, db.DbFreeString(alias));
    DbRowsetHandle rowset = execute(connection);
    int32_t rows = 0;
    EXPECT_EQ(0u, db.DbGetNRecords(rowset, 0, &rows, nullptr));
    EXPECT_EQ(1234, rows);
    // The rule overrides the value from setThreadSafety, which gave 1 earlier in this test.
    EXPECT_EQ(0, db.IsThreadSafe());
    EXPECT_EQ(0u, db.DbCloseRowset(rowset, nullptr));
    expectClean();
}

TEST_F(FakeScriptTest, WritesScriptedOutputValues) {
    // The position counts from 0 and runs over all parameters of the definition, inputs included.
    // Position 1 is therefore the output parameter and lands in values[1].
    fake.setOutputValue(1, fakeInt32(42));
    fake.setOutputValue(5, fakeInt32(7)); // beyond the definition's parameters: not written
    DbParameter input{}, output{};
    input.size = output.size = sizeof(DbParameter);
    input.direction = QEInputParameter;
    output.direction = QEOutputParameter;
    DbParameter* parameters[] = {&input, &output};
    DbQueryDefinition definition{};
    definition.size = sizeof definition;
    definition.nParameters = 2;
    definition.parameters = parameters;
    // One slot per parameter. The zeroed records make it visible which were written: the input's
    // slot keeps size 0, the output's gets a full value record.
    DbValue values[2] = {};
    DbRowsetHandle rowset = nullptr;
    // The command text is null here; the definition is what tells the driver how many parameters
    // there are and which of them are outputs.
    ASSERT_EQ(0u, db.DbExecuteQueryEx(logon(), QueryType_StoredProcedure, &definition, nullptr,
                                      nullptr, 0, 0, nullptr, &rowset, values, nullptr));
    EXPECT_EQ(0u, values[0].size);
    EXPECT_EQ(24u, values[1].size);
    EXPECT_EQ(uint32_t(DbValueKind_Scalar), values[1].kind);
    EXPECT_EQ(uint32_t(QEInt32sValue), values[1].valueType);
    ASSERT_NE(nullptr, values[1].content);
    EXPECT_EQ(42, *static_cast<int32_t*>(values[1].content));
    std::free(values[1].content); // the engine's to free
    EXPECT_EQ(0u, db.DbCloseRowset(rowset, nullptr));
    expectClean();
}

// Two separate reasons hide a value in the log, and each is tested alone: Token has a harmless
// name but the password attribute, pwd has no attribute but a telling name. Server has neither and
// is logged in full.
TEST_F(FakeScriptTest, LogsCallsWithThreadArgumentsAndNoPasswords) {
    // Only the value record is allocated; its content points at a string literal. The loop after
    // the calls therefore deletes the records and leaves the text alone.
    auto text = [](const DbChar* t) {
        auto* v = new DbValue{sizeof(DbValue), DbValueKind_Scalar, QEStringValue, 0,
                              const_cast<DbChar*>(t)};
        return v;
    };
    DbProperty server{sizeof(DbProperty),
                      const_cast<DbChar*>(u"Server"),
                      nullptr,
                      nullptr,
                      QEStringValue,
                      text(u"srv1"),
                      0,
                      nullptr};
    DbProperty secret{
        sizeof(DbProperty), const_cast<DbChar*>(u"Token"), nullptr, nullptr, QEStringValue,
        text(u"s3cret"),    QEPropAttribute_Password,      nullptr};
    DbProperty pwd{sizeof(DbProperty),
                   const_cast<DbChar*>(u"pwd"),
                   nullptr,
                   nullptr,
                   QEStringValue,
                   text(u"hunter2"),
                   0,
                   nullptr};
    DbProperty* array[] = {&server, &secret, &pwd};
    DbPropertyCollection properties{sizeof(DbPropertyCollection), 3, array};
    DbLogonInfo logonInfo{sizeof(DbLogonInfo), &properties, nullptr, 0, 0, nullptr};
    DbConnectionHandle connection = nullptr;
    ASSERT_EQ(
        0u, db.DbLogonServer2(&logonInfo, nullptr, nullptr, u"", 1033, 2057, &connection, nullptr));
    uint32_t value = 0;
    // The status is not looked at here but in the log further down, where the refused topic must
    // show up as not implemented.
    db.DbGetInfo(connection, 24, &value, nullptr);
    for (DbProperty* property : array)
        delete property->value;

    // The property values are already deleted when the log is read, so the logged text must not
    // depend on them. Two entries are expected: setting up tables through the fake is not a logged
    // call.
    const auto calls = fake.calls();
    ASSERT_EQ(2u, calls.size());
    EXPECT_STREQ("DbLogonServer2", calls[0].entryPoint);
    EXPECT_EQ(fake.currentThreadId(), calls[0].threadId);
    EXPECT_NE(0u, calls[0].threadId);
    EXPECT_EQ(1033u, calls[0].arg1);
    EXPECT_EQ(2057u, calls[0].arg2);
    // A handle the call returns is logged as handle2, one passed in as handle. The same connection
    // thus appears in a different member in each of the two records.
    EXPECT_EQ(uint64_t(uintptr_t(connection)), calls[0].handle2);
    EXPECT_EQ(u"Server=srv1;Token=*;pwd=*", calls[0].text);
    EXPECT_STREQ("DbGetInfo", calls[1].entryPoint);
    EXPECT_EQ(uint64_t(uintptr_t(connection)), calls[1].handle);
    EXPECT_EQ(24u, calls[1].arg1);
    EXPECT_EQ(uint32_t(DbErr_NotImplemented), calls[1].result);
    // The sequence runs over all entry points and starts at 0, unlike the number within one entry
    // point, which starts at 1.
    EXPECT_EQ(1u, calls[1].sequence);
}

TEST_F(FakeScriptTest, LogsTheLogonOptionFlags) {
    DbPropertyCollection properties{sizeof(DbPropertyCollection), 0, nullptr};
    DbLogonInfo logonInfo{sizeof(DbLogonInfo), &properties, nullptr, 0, 0, nullptr};
    struct Case {
        DbFlag asynchronous, designOnly, initializeOnly;
        uint32_t logged;
    };
    // The last two columns of flags are combined in the third case and all are set in the fourth,
    // so the logged value must be built by combining bits and not by picking a single one.
    const Case cases[] = {
        {0, 0, 0, 0},
        {1, 0, 0, ZxFakeLogon_Asynchronous},
        {0, 1, 1, ZxFakeLogon_DesignOnly | ZxFakeLogon_InitializeOnly},
        {1, 1, 1, ZxFakeLogon_Asynchronous | ZxFakeLogon_DesignOnly | ZxFakeLogon_InitializeOnly},
    };
    // Each case makes exactly four logged calls in a fixed order: DbLogonServer2, DbLogonServer
    // and two logoffs. The checks below find the records by that pattern, so a call added to this
    // loop shifts all indexes.
    for (const Case& c : cases) {
        DbLogonOptions options{
            sizeof(DbLogonOptions), c.asynchronous, c.designOnly, c.initializeOnly, {0, 0, 0}};
        DbConnectionHandle first = nullptr, second = nullptr;
        ASSERT_EQ(
            0u, db.DbLogonServer2(&logonInfo, nullptr, &options, u"", 1033, 1033, &first, nullptr));
        ASSERT_EQ(0u,
                  db.DbLogonServer(&logonInfo, nullptr, &options, u"", u"en-US", &second, nullptr));
        for (DbConnectionHandle connection : {first, second})
            EXPECT_EQ(0u, db.DbLogoffServer(connection, nullptr));
    }
    const auto logons = fake.calls();
    ASSERT_EQ(std::size(cases) * 4, logons.size());
    // Case 2, for example, has its logons at records 8 and 9 and its logoffs at 10 and 11. Four
    // cases give the 16 records asserted above.
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].logged, logons[4 * i].options) << "DbLogonServer2, case " << i;
        EXPECT_EQ(cases[i].logged, logons[4 * i + 1].options) << "DbLogonServer, case " << i;
    }
    // Without options: no flags.
    DbConnectionHandle plain = logon();
    // The last DbLogonServer2 in the log is the one just made without options. The case before it
    // had all flags set, so a value carried over from an earlier call would show.
    EXPECT_EQ(0u, fake.callsTo("DbLogonServer2").back().options);
    EXPECT_EQ(0u, db.DbLogoffServer(plain, nullptr));
    expectClean();
}

TEST_F(FakeScriptTest, DelaysTheCall) {
    ZxFakeRule slow = FakeDriver::rule("DbFetchServerName");
    slow.delayMs = 30;
    ASSERT_TRUE(fake.addRule(slow));
    DbConnectionHandle connection = logon();
    DbChar* name = nullptr;
    // Started after the logon, so only the delayed call is measured. Only the lower bound is
    // checked, since an upper one would depend on how busy the machine is. The delay must not
    // change the answer.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0u, db.DbFetchServerName(connection, &name, nullptr));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    EXPECT_EQ(std::u16string(u"FakeServer"), name);
    EXPECT_EQ(0u, db.DbFreeString(name));
    expectClean();
}

// DbBuildCommand answers the canonical form of the definition it was given.
TEST_F(FakeScriptTest, BuildCommandReturnsTheCanonicalQuery) {
    // All records from here on live on the stack and point at each other. They have to stay in
    // place until DbBuildCommand returns, as the definition holds only pointers.
    DbTableInfo orders{}, customers{};
    orders.size = customers.size = sizeof(DbTableInfo);
    orders.tableName = const_cast<DbChar*>(u"Orders");
    // Only Orders gets an alias. The expected text then shows both forms of a column: o.Id through
    // the alias, Customers.Name through the table name.
    orders.alias = const_cast<DbChar*>(u"o");
    customers.tableName = const_cast<DbChar*>(u"Customers");
    DbFieldInfo id{}, name{}, customerId{};
    for (DbFieldInfo* field : {&id, &name, &customerId}) {
        field->size = sizeof(DbFieldInfo);
        field->fieldKind = QEFieldKind_Database;
    }
    id = {sizeof(DbFieldInfo),
          &orders,
          1,
          const_cast<DbChar*>(u"Id"),
          nullptr,
          0,
          nullptr,
          QEInt32sValue,
          4,
          0,
          0,
          nullptr,
          0};
    name = {sizeof(DbFieldInfo),
            &customers,
            1,
            const_cast<DbChar*>(u"Name"),
            nullptr,
            0,
            nullptr,
            QEStringValue,
            50,
            0,
            0,
            nullptr,
            0};
    // Used in the join condition only and not among the required fields, so it must appear in the
    // JOIN part and be absent from FIELDS.
    customerId = {sizeof(DbFieldInfo),
                  &customers,
                  1,
                  const_cast<DbChar*>(u"Id"),
                  nullptr,
                  0,
                  nullptr,
                  QEInt32sValue,
                  4,
                  0,
                  0,
                  nullptr,
                  0};
    DbTableInfo* tables[] = {&orders, &customers};
    DbFieldInfo* fields[] = {&id, &name};

    // An operand can be a column instead of a constant: the kind says that content points to a
    // field record, and the text then shows o.Id and not a literal.
    DbValue leftValue{sizeof(DbValue), DbValueKind_FieldInfo, QEInt32sValue, 0, &id};
    DbValue rightValue{sizeof(DbValue), DbValueKind_FieldInfo, QEInt32sValue, 0, &customerId};
    // The condition is a small tree: the two operand nodes carry a value, and the node above them
    // carries the operator and points at both. It reads as o.Id = Customers.Id, left before right.
    DbLinkCondition left{}, right{}, equal{};
    left.size = right.size = equal.size = sizeof(DbLinkCondition);
    left.nodeKind = right.nodeKind = 1;
    left.value = &leftValue;
    right.value = &rightValue;
    equal.linkOperator = QEEqualLink;
    equal.left = &left;
    equal.right = &right;
    // The link tree has a table in each leaf and the join type, both sides and the condition in
    // the node above. The from side is written first, so exchanging the sides would turn the left
    // join around.
    DbLinkTreeNode fromLeaf{}, toLeaf{}, join{};
    fromLeaf.size = toLeaf.size = join.size = sizeof(DbLinkTreeNode);
    fromLeaf.nodeKind = toLeaf.nodeKind = DbLinkTreeNode_TableNode;
    fromLeaf.table = &orders;
    toLeaf.table = &customers;
    join.nodeKind = DbLinkTreeNode_JoinNode;
    join.joinType = QELeftOuterJoin;
    join.fromSide = &fromLeaf;
    join.toSide = &toLeaf;
    join.linkCondition = &equal;

    int32_t five = 5;
    DbValue fiveValue{sizeof(DbValue), DbValueKind_Scalar, QEInt32sValue, 0, &five};
    DbValue pattern{sizeof(DbValue), DbValueKind_Scalar, QEStringValue, 0,
                    const_cast<DbChar*>(u"A%")};
    // Each range ties a field to an operator and a value: these two read as o.Id > 5 and
    // Customers.Name LIKE 'A%'. The string is quoted by the type of its value, the number is not.
    DbFieldRange above{sizeof(DbFieldRange), &id, QESelectIfGreaterThan, &fiveValue};
    DbFieldRange like{sizeof(DbFieldRange), &name, QESelectIfLike, &pattern};
    DbRangeInfo aboveNode{sizeof(DbRangeInfo), DbRangeNode_FieldRange, 0, nullptr, &above};
    DbRangeInfo likeNode{sizeof(DbRangeInfo), DbRangeNode_FieldRange, 0, nullptr, &like};
    DbRangeInfo* both[] = {&aboveNode, &likeNode};
    // The inner node has two children and no range of its own; the leaves are the reverse. The
    // order of the children is the order in the text.
    DbRangeInfo where{sizeof(DbRangeInfo), DbRangeNode_And, 2, both, nullptr};
    // A direction of 0 stands for descending, as the DESC in the expected text shows. A zeroed
    // sort record is therefore not an ascending one.
    DbSortField byId{sizeof(DbSortField), &id, 0};
    DbSortField* sorts[] = {&byId};

    DbQueryDefinition definition{};
    definition.size = sizeof definition;
    definition.nTables = 2;
    definition.tables = tables;
    definition.nRequiredFields = 2;
    definition.requiredFields = fields;
    definition.linkTree = &join;
    definition.recordSelection = &where;
    definition.nSortFields = 1;
    definition.sortFields = sorts;
    definition.selectDistinct = 1;

    DbChar* command = nullptr;
    ASSERT_EQ(0u, db.DbBuildCommand(logon(), &definition, nullptr, 0, &command, nullptr));
    ASSERT_NE(nullptr, command);
    // The sections have a fixed order and are joined by a semicolon and a blank, so two equal
    // definitions can be compared as plain text. The number after a field's colon is not its
    // width: Name is 50 wide and reads 11.
    EXPECT_EQ(std::u16string(u"TABLES[Orders AS o, Customers]; FIELDS[o.Id:4, Customers.Name:11]; "
                             u"JOIN(LEFT(o, Customers ON (o.Id = Customers.Id))); "
                             u"WHERE(AND(o.Id > 5, Customers.Name LIKE 'A%')); ORDER[o.Id DESC]; "
                             u"DISTINCT"),
              command);
    EXPECT_EQ(0u, db.DbFreeString(command));
    expectClean();
}

TEST_F(FakeScriptTest, ConvertsValuesToLiterals) {
    int32_t number = -12;
    int32_t two = 2;
    DbValue numberValue{sizeof(DbValue), DbValueKind_Scalar, QEInt32sValue, 0, &number};
    DbValue twoValue{sizeof(DbValue), DbValueKind_Scalar, QEInt32sValue, 0, &two};
    DbValue textValue{sizeof(DbValue), DbValueKind_Scalar, QEStringValue, 0,
                      const_cast<DbChar*>(u"O'Brien")};
    // The gap in the middle is deliberate: a null entry becomes the word NULL and keeps its place
    // between -12 and 2.
    DbValue* entries[] = {&numberValue, nullptr, &twoValue};
    DbValueList list{sizeof(DbValueList), 3, entries};
    DbValue listValue{sizeof(DbValue), DbValueKind_List, QEInt32sValue, 0, &list};
    DbDateTime date{kDay2000, DbDateTime_NoTime, 0};
    DbValue dateValue{sizeof(DbValue), DbValueKind_Scalar, QEDateValue, 0, &date};
    struct Case {
        const DbValue* value;
        uint16_t quote;
        const char16_t* expected;
    };
    // The quote flag decides more than the outer quotes: with 1 the apostrophe inside O'Brien is
    // doubled as well, with 0 the text comes back unchanged. Numbers, lists and dates are tried
    // only with the flag set.
    const Case cases[] = {{&numberValue, 1, u"-12"},
                          {&textValue, 1, u"'O''Brien'"},
                          {&textValue, 0, u"O'Brien"},
                          {&listValue, 1, u"(-12, NULL, 2)"},
                          {&dateValue, 1, u"{2000-01-01}"}};
    DbConnectionHandle connection = logon();
    for (const Case& test : cases) {
        DbChar* text = nullptr;
        ASSERT_EQ(0u, db.DbConvertValueToString(connection, test.value, test.value->valueType, 0,
                                                test.quote, &text, nullptr));
        ASSERT_NE(nullptr, text);
        EXPECT_EQ(std::u16string(test.expected), text);
        EXPECT_EQ(0u, db.DbFreeString(text));
    }
    // Added after the loop, because without a call number it applies to every later conversion.
    // The call then succeeds but gives no string, so a caller has to test the pointer as well as
    // the status.
    ZxFakeRule silent = FakeDriver::rule("DbConvertValueToString");
    silent.actions = ZxFake_NoText;
    ASSERT_TRUE(fake.addRule(silent));
    DbChar* text = nullptr;
    EXPECT_EQ(0u, db.DbConvertValueToString(connection, &numberValue, QEInt32sValue, 0, 1, &text,
                                            nullptr));
    EXPECT_EQ(nullptr, text);
    expectClean();
}

// Client-bound columns are written into the client's buffers by DbReadRecordEx.
TEST_F(FakeScriptTest, ReadRecordExFillsClientBuffers) {
    DbRowsetHandle rowset = execute(logon());
    // Two 32-bit slots, 8 bytes, take the first two parts of the date value: the day number and
    // the seconds.
    uint32_t when[2] = {};
    // Four characters of 2 bytes are 8 bytes, room for three characters and the terminator.
    // O'Brien is therefore cut to O'B, and the result is still a terminated string.
    DbChar name[4] = {};
    // The name is written in lower case while the column is called When, so finding it shows that
    // the lookup ignores case.
    DbClientBinding whenField =
        makeBinding(DbBinding_ByName, 0, u"when", when, sizeof when, QEDatetimeValue);
    DbClientBinding nameField =
        makeBinding(DbBinding_ByOrdinal, kName, nullptr, name, sizeof name, QEStringValue);
    DbFieldBinding bindings[2] = {};
    uint16_t uses = 0;
    ASSERT_EQ(0u, db.DbBindToFieldEx(rowset, &whenField, &uses, &bindings[0], nullptr));
    // The counterpart of the bind helper, where the answer is 0: with a buffer supplied, the
    // driver reports that it will use it.
    EXPECT_EQ(1, uses);
    ASSERT_EQ(0u, db.DbBindToFieldEx(rowset, &nameField, &uses, &bindings[1], nullptr));
    // An unknown name fails when binding and not later when reading. There is no binding to free
    // afterwards.
    DbClientBinding missing = makeBinding(DbBinding_ByName, 0, u"Nope", nullptr, 0, QEUnknownValue);
    DbFieldBinding none = nullptr;
    EXPECT_EQ(uint32_t(DbErr_BindNameNotAccepted),
              db.DbBindToFieldEx(rowset, &missing, &uses, &none, nullptr));

    // The arrays run in parallel with bindings, one entry per column. The sizes are in bytes and
    // match the two client buffers. The null flags start at 7, so a 0 afterwards was written by
    // the driver.
    uint32_t types[2] = {QEDatetimeValue, QEStringValue}, sizes[2] = {8, 8};
    uint16_t nulls[2] = {7, 7};
    uint32_t outTypes[2] = {255, 255}, flags[2] = {0, 0};
    ASSERT_EQ(0u, db.DbReadRecordEx(rowset, DbRead_First, nullptr, nullptr, 2, bindings, types,
                                    sizes, nulls, outTypes, flags, nullptr));
    EXPECT_EQ(uint32_t(kDay2000), when[0]);
    EXPECT_EQ(36000u, when[1]);
    EXPECT_EQ(std::u16string(u"O'B"), name); // truncated to the buffer
    EXPECT_EQ(0, nulls[0]);
    EXPECT_EQ(uint32_t(QEStringValue), outTypes[1]);
    // The memory belongs to the client, so the value is marked as one that must not be passed to
    // DbFreeFieldValue.
    EXPECT_EQ(uint32_t(DbValue_DoNotFreeBuffer), flags[1]);
    ASSERT_EQ(0u, db.DbReadRecordEx(rowset, DbRead_Next, nullptr, nullptr, 2, bindings, types,
                                    sizes, nulls, outTypes, flags, nullptr));
    // When is null in the second row. The null flag is what tells this; the buffer contents are
    // not to be relied on for such a row.
    EXPECT_EQ(1, nulls[0]);
    for (DbFieldBinding binding : bindings)
        EXPECT_EQ(0u, db.DbFreeFieldBinding(binding));
    EXPECT_EQ(0u, db.DbCloseRowset(rowset, nullptr));
    expectClean();
}

TEST_F(FakeScriptTest, ReadsVariantColumnValues) {
    DbRowsetHandle rowset = execute(logon());
    DbFieldBinding id = bind(rowset, kId), name = bind(rowset, kName), when = bind(rowset, kWhen);
    ASSERT_EQ(0u, db.DbReadRecord(rowset, DbRead_First, nullptr, nullptr, nullptr));
    VARIANT value{};
    ASSERT_EQ(0u, db.DbReadVariantColumnValue(rowset, id, QEInt32sValue, 4, &value, nullptr));
    EXPECT_EQ(VT_I4, value.vt);
    EXPECT_EQ(1, value.lVal);
    ASSERT_EQ(0u, db.DbReadVariantColumnValue(rowset, name, QEStringValue, 50, &value, nullptr));
    ASSERT_EQ(VT_BSTR, value.vt);
    EXPECT_EQ(std::u16string(u"O'Brien"), value.bstrVal);
    // The string in the variant belongs to the caller. It is freed here because the next read
    // writes over the same variant, and the pointer would be lost.
    SysFreeString(value.bstrVal);
    ASSERT_EQ(0u, db.DbReadVariantColumnValue(rowset, when, QEDatetimeValue, 12, &value, nullptr));
    EXPECT_EQ(VT_DATE, value.vt);
    // An OLE date counts days from 1899-12-30, with the time as a fraction: 36526 is 2000-01-01,
    // and 36000 of 86400 seconds is 10:00, about 0.4167 of a day.
    EXPECT_DOUBLE_EQ(36526.0 + 36000.0 / 86400.0, value.date);
    ASSERT_EQ(0u, db.DbReadRecord(rowset, DbRead_Next, nullptr, nullptr, nullptr));
    ASSERT_EQ(0u, db.DbReadVariantColumnValue(rowset, name, QEStringValue, 50, &value, nullptr));
    // A null cell becomes VT_NULL, not VT_EMPTY. There is no string to free in this case.
    EXPECT_EQ(VT_NULL, value.vt);
    for (DbFieldBinding binding : {id, name, when})
        EXPECT_EQ(0u, db.DbFreeFieldBinding(binding));
    EXPECT_EQ(0u, db.DbCloseRowset(rowset, nullptr));
    expectClean();
}

// Calls with handles the module never gave out, or closed ones, and records of the wrong size
// are flagged.
TEST_F(FakeScriptTest, FlagsUnknownHandlesAndWrongRecordSizes) {
    DbConnectionHandle connection = logon();
    DbRowsetHandle rowset = execute(connection);
    // The handle was valid until this call. Using it again must be refused like one that never
    // existed.
    EXPECT_EQ(0u, db.DbCloseRowset(rowset, nullptr));
    EXPECT_EQ(uint32_t(DbErr_InvalidArgument),
              db.DbReadRecord(rowset, DbRead_First, nullptr, nullptr, nullptr));
    int dummy = 0;
    uint32_t value = 0;
    EXPECT_EQ(uint32_t(DbErr_InvalidArgument), db.DbGetInfo(&dummy, 3, &value, nullptr));
    // The record claims 48 bytes where 56 are expected. The call is flagged but still succeeds, so
    // it is paired with DbTerminate as usual.
    DbInitInfo small{48, nullptr, 0, nullptr, nullptr, 0, 0, 0};
    EXPECT_EQ(0u, db.DbInitialize(&small, u"en-US", nullptr));
    EXPECT_EQ(0u, db.DbTerminate(u"en-US", nullptr));
    EXPECT_EQ(0u, db.DbLogoffServer(connection, nullptr));
    EXPECT_EQ(uint32_t(DbErr_InvalidArgument), db.DbLogoffServer(connection, nullptr));

    const ZxFakeStats stats = fake.stats();
    // Three calls used a bad handle: the read on the closed rowset, the request with the address
    // of a local variable and the second logoff. The wrong record size is counted apart, which
    // makes four texts in all. This test ends without expectClean, since violations are what it
    // produces.
    EXPECT_EQ(3u, stats.unknownHandles);
    EXPECT_EQ(1u, stats.badRecordSizes);
    const auto texts = fake.violations();
    ASSERT_EQ(4u, texts.size());
    // A result of 0 from find means the text begins with this prefix. Only the prefix is compared,
    // because the handle value after it differs from run to run.
    EXPECT_EQ(0u, texts[0].find("UNKNOWN_HANDLE DbReadRecord rowset ")) << texts[0];
    // Texts are kept in the order of the calls: the read, the request, this record size, then the
    // second logoff. It has no handle in it, so it can be compared whole.
    EXPECT_EQ("RECORD_SIZE DbInitialize DbInitInfo size 48, expected 56", texts[2]);
}

} // namespace
