// The fake's bookkeeping of what it hands out: leaks, double, foreign and wrong releases, the
// reset, and the traps for an engine that frees driver memory itself or reads it after release.
#include "fakedrivertest.h"

#include "win/globalmem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define ZXFAKE_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZXFAKE_TEST_ASAN 1
#endif
#endif
#ifdef ZXFAKE_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

class FakeMemoryTest : public FakeDriverTest {
protected:
    DbChar* serverName(DbConnectionHandle connection) {
        DbChar* text = nullptr;
        EXPECT_EQ(0u, db.DbFetchServerName(connection, &text, nullptr));
        return text;
    }

    // An error chain handed out by a failing call.
    DbErrorInfo* failure(DbConnectionHandle connection) {
        const ZxFakeError chain[] = {{500, u"x", 0}};
        ZxFakeRule rule = FakeDriver::rule("DbFetchDatabaseType");
        rule.actions = ZxFake_Result;
        rule.result = 917;
        rule.nErrors = 1;
        rule.errors = chain;
        EXPECT_TRUE(fake.addRule(rule));
        (void)connection;
        DbChar* text = nullptr;
        DbErrorInfo* err = nullptr;
        EXPECT_EQ(917u, db.DbFetchDatabaseType(u"en-US", &text, &err));
        return err;
    }
};

TEST_F(FakeMemoryTest, CountsWhatIsHandedOutAndReturned) {
    DbConnectionHandle connection = logon();
    DbChar* first = serverName(connection);
    DbChar* second = serverName(connection);
    ZxFakeStats stats = fake.stats();
    EXPECT_EQ(2u, stats.handedOut);
    EXPECT_EQ(2u, stats.outstanding);
    EXPECT_EQ(2u, stats.outstandingByKind[ZxFakeKind_String]);
    EXPECT_EQ(0u, db.DbFreeString(first));
    stats = fake.stats();
    EXPECT_EQ(1u, stats.returned);
    EXPECT_EQ(1u, stats.outstanding); // `second` leaks
    EXPECT_EQ(0u, stats.violations);
    EXPECT_EQ(0u, db.DbFreeString(second));
}

// Each wrong release is recognised and leaves the module's memory alone.
TEST_F(FakeMemoryTest, RecognisesDoubleForeignAndWrongReleases) {
    DbConnectionHandle connection = logon();
    DbChar* text = serverName(connection);
    EXPECT_EQ(0u, db.DbFreeString(text));
    EXPECT_EQ(0u, db.DbFreeString(text));
    DbChar own[] = u"engine's";
    EXPECT_EQ(0u, db.DbFreeString(own));
    DbErrorInfo* chain = failure(connection);
    ASSERT_NE(nullptr, chain);
    EXPECT_EQ(0u, db.DbFreeString(reinterpret_cast<DbChar*>(chain)));
    EXPECT_EQ(0u, db.DbFreeString(nullptr)); // nothing to release: fine

    DbTableInfo** tables = nullptr;
    uint32_t count = 0;
    ZxFakeField field{u"Id", QEInt32sValue, 4, 0, 0};
    ZxFakeTable table{u"T", nullptr, 0, 1, &field, 0, nullptr, 0, nullptr};
    ASSERT_TRUE(fake.addTable(table));
    ASSERT_TRUE(fake.addTable(table));
    ASSERT_EQ(0u, db.DbFetchTableList(connection, nullptr, nullptr, 0, &tables, &count, nullptr));
    uint32_t fewer = count - 1;
    EXPECT_EQ(0u, db.DbFreeTableList(&fewer, tables)); // freed whole, with the count flagged

    ZxFakeStats stats = fake.stats();
    EXPECT_EQ(1u, stats.doubleFrees);
    EXPECT_EQ(1u, stats.foreignFrees);
    EXPECT_EQ(2u, stats.wrongFrees);
    EXPECT_EQ(1u, stats.outstandingByKind[ZxFakeKind_ErrorInfo]);
    const auto texts = fake.violations();
    ASSERT_EQ(4u, texts.size());
    EXPECT_EQ("DOUBLE_FREE DbFreeString of a string already returned", texts[0]);
    EXPECT_EQ("FOREIGN_FREE DbFreeString of a string the module did not hand out", texts[1]);
    EXPECT_EQ("WRONG_FREE DbFreeString of something that is not a string", texts[2]);
    EXPECT_EQ("WRONG_FREE DbFreeTableList with count 1, handed out 2 by DbFetchTableList",
              texts[3]);
    EXPECT_EQ(0u, db.DbFreeErrorInfo(chain));
    EXPECT_EQ(0u, fake.stats().outstanding);
}

// What was handed out before a reset may still come back afterwards, uncounted.
TEST_F(FakeMemoryTest, ResetRetiresWhatIsStillHandedOut) {
    DbConnectionHandle connection = logon();
    DbChar* text = serverName(connection);
    fake.reset();
    EXPECT_EQ(0u, fake.stats().outstanding);
    EXPECT_EQ(0u, db.DbFreeString(text));
    ZxFakeStats stats = fake.stats();
    EXPECT_EQ(0u, stats.violations);
    EXPECT_EQ(0u, stats.returned);
    EXPECT_EQ(0u, db.DbFreeString(text));
    EXPECT_EQ(1u, fake.stats().doubleFrees);
}

// Without DbFreeBlob the engine frees a blob with GlobalFree; that is not a leak.
TEST_F(FakeMemoryTest, BlobsFreedByTheEngineAreNotLeaks) {
    static const uint8_t bytes[] = {9, 8};
    ZxFakeField field{u"B", QEBlobValue, 0, 0, 0};
    ZxFakeValue cell{};
    cell.valueType = QEBlobValue;
    cell.bytes = bytes;
    cell.byteCount = 2;
    ZxFakeTable table{u"T", nullptr, 0, 1, &field, 1, &cell, 0, nullptr};
    ASSERT_TRUE(fake.addTable(table));
    DbRowsetHandle rowset = nullptr;
    ASSERT_EQ(0u, db.DbExecuteQueryEx(logon(), QueryType_CommandText, nullptr, nullptr, u"T", 0, 0,
                                      nullptr, &rowset, nullptr, nullptr));
    DbClientBinding column =
        makeBinding(DbBinding_ByOrdinal, 1, nullptr, nullptr, 0, QEUnknownValue);
    DbFieldBinding binding = nullptr;
    ASSERT_EQ(0u, db.DbBindToField(rowset, &column, &binding, nullptr));
    ASSERT_EQ(0u, db.DbReadRecord(rowset, DbRead_First, nullptr, nullptr, nullptr));
    void* buffer = nullptr;
    uint16_t isNull = 1;
    uint32_t type = 255, flags = 0;
    ASSERT_EQ(0u, db.DbReadFieldValue(rowset, binding, QEBlobValue, 0, &buffer, 0, &isNull, &type,
                                      &flags, nullptr));
    EXPECT_EQ(1u, fake.stats().outstandingByKind[ZxFakeKind_Blob]);
    EXPECT_EQ(nullptr, GlobalFree(buffer));
    ZxFakeStats stats = fake.stats();
    EXPECT_EQ(0u, stats.outstandingByKind[ZxFakeKind_Blob]);
    EXPECT_EQ(1u, stats.blobsFreedByEngine);
    EXPECT_EQ(0u, db.DbFreeFieldBinding(binding));
    EXPECT_EQ(0u, db.DbCloseRowset(rowset, nullptr));
}

// A released record is filled with 0xDD, and poisoned under AddressSanitizer (where reading it
// would be a report).
TEST_F(FakeMemoryTest, ReleasedRecordsArePoisoned) {
    DbChar* text = serverName(logon());
    EXPECT_EQ(0u, db.DbFreeString(text));
#ifdef ZXFAKE_TEST_ASAN
    EXPECT_TRUE(__asan_address_is_poisoned(text));
#else
    uint8_t first = 0;
    std::memcpy(&first, text, 1);
    EXPECT_EQ(0xDD, first);
#endif
}

#ifdef ZXFAKE_TEST_ASAN
using FakeMemoryDeathTest = FakeMemoryTest;

// free() on a driver's record, or a read after its release, is an AddressSanitizer report.
TEST_F(FakeMemoryDeathTest, EngineMisuseOfDriverMemoryIsCaught) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    DbConnectionHandle connection = logon();
    DbChar* text = serverName(connection);
    EXPECT_DEATH(std::free(text), "not malloc\\(\\)-ed");
    EXPECT_EQ(0u, db.DbFreeString(text));
    EXPECT_DEATH(
        {
            volatile DbChar c = text[0];
            (void)c;
        },
        "use-after-poison");
}
#endif

} // namespace
