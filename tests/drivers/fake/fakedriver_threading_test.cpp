// The fake under several threads: thread ids in the log, the checks of a module that answers
// not thread-safe, the count of calls inside, and calls that block until released or cancelled.
#include "fakedrivertest.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

namespace {

class FakeThreadingTest : public FakeDriverTest {
protected:
    void blockOn(const char* entryPoint, uint32_t actions) {
        ZxFakeRule rule = FakeDriver::rule(entryPoint);
        rule.actions = actions;
        ASSERT_TRUE(fake.addRule(rule));
    }

    DbResult getInfo() {
        uint32_t value = 0;
        return db.DbGetInfo(nullptr, 1, &value, nullptr);
    }
};

TEST_F(FakeThreadingTest, LogRecordsEachCallersThread) {
    uint32_t workerId = 0;
    std::thread worker([&] {
        workerId = fake.currentThreadId();
        db.DbForceInitialize();
    });
    worker.join();
    db.DbForceInitialize();
    const auto calls = fake.calls();
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(workerId, calls[0].threadId);
    EXPECT_EQ(fake.currentThreadId(), calls[1].threadId);
    EXPECT_NE(calls[0].threadId, calls[1].threadId);
}

// Not thread-safe (the default): a second caller thread is flagged, and so is a call that
// enters while another is inside. Releases that the engine makes on the caller's thread are not.
TEST_F(FakeThreadingTest, FlagsConcurrentAndSecondThreadCallsWhenNotThreadSafe) {
    blockOn("DbGetInfo", ZxFake_Block);
    auto blocked = std::async(std::launch::async, [&] { return getInfo(); });
    ASSERT_TRUE(fake.waitBlocked("DbGetInfo", 1));
    DbChar* text = nullptr;
    std::thread([&] { EXPECT_EQ(0u, db.DbFetchDatabaseType(u"en-US", &text, nullptr)); }).join();
    std::thread([&] { EXPECT_EQ(0u, db.DbFreeString(text)); }).join();
    EXPECT_EQ(1u, fake.release("DbGetInfo"));
    EXPECT_EQ(uint32_t(DbErr_NotImplemented), blocked.get());

    const ZxFakeStats stats = fake.stats();
    EXPECT_EQ(1u, stats.concurrentCalls);
    EXPECT_EQ(1u, stats.secondThreadCalls);
    EXPECT_EQ(2u, stats.maxCallsInside);
    const auto texts = fake.violations();
    ASSERT_EQ(2u, texts.size());
    EXPECT_EQ(0u, texts[0].find("CONCURRENT_CALL DbFetchDatabaseType on thread ")) << texts[0];
    EXPECT_EQ(0u, texts[1].find("SECOND_THREAD DbFetchDatabaseType on thread ")) << texts[1];
}

// A thread-safe module may be called from any number of threads at once.
TEST_F(FakeThreadingTest, CountsCallsInsideAThreadSafeModule) {
    fake.setThreadSafety(1);
    blockOn("DbGetInfo", ZxFake_Block);
    constexpr uint32_t kThreads = 6;
    std::vector<std::future<DbResult>> calls;
    for (uint32_t i = 0; i < kThreads; ++i)
        calls.push_back(std::async(std::launch::async, [&] { return getInfo(); }));
    ASSERT_TRUE(fake.waitBlocked(nullptr, kThreads));
    ZxFakeStats stats = fake.stats();
    EXPECT_EQ(kThreads, stats.callsInside);
    EXPECT_EQ(kThreads, stats.blockedNow);
    EXPECT_EQ(kThreads, fake.release());
    for (auto& call : calls)
        EXPECT_EQ(uint32_t(DbErr_NotImplemented), call.get());
    stats = fake.stats();
    EXPECT_EQ(0u, stats.callsInside);
    EXPECT_EQ(kThreads, stats.maxCallsInside);
    EXPECT_EQ(0u, stats.violations);
}

// A read blocked until cancellation ends when the rowset is cancelled, answering 20.
TEST_F(FakeThreadingTest, BlockedReadEndsWhenTheQueryIsCancelled) {
    fake.setThreadSafety(1);
    ZxFakeField field{u"Id", QEInt32sValue, 4, 0, 0};
    ZxFakeTable table{u"T", nullptr, 0, 1, &field, 0, nullptr, 0, nullptr};
    ASSERT_TRUE(fake.addTable(table));
    DbRowsetHandle rowset = nullptr;
    ASSERT_EQ(0u, db.DbExecuteQueryEx(logon(), QueryType_CommandText, nullptr, nullptr, u"T", 0, 0,
                                      nullptr, &rowset, nullptr, nullptr));
    blockOn("DbReadRecord", ZxFake_BlockUntilCancel);
    auto read = std::async(std::launch::async, [&] {
        return db.DbReadRecord(rowset, DbRead_First, nullptr, nullptr, nullptr);
    });
    ASSERT_TRUE(fake.waitBlocked("DbReadRecord", 1));
    EXPECT_EQ(0u, fake.release("DbCancelQuery")); // nothing of that entry point is blocked
    EXPECT_EQ(0u, db.DbCancelQuery(rowset, 0, nullptr));
    EXPECT_EQ(uint32_t(DbErr_Aborted), read.get());
    EXPECT_EQ(0u, db.DbCloseRowset(rowset, nullptr));
}

// The second call of an asynchronous logon blocks until DbCancelLogon on its pending handle.
TEST_F(FakeThreadingTest, PendingLogonBlocksUntilCancelled) {
    fake.setThreadSafety(1);
    ZxFakeRule pending = FakeDriver::rule("DbLogonServer2");
    pending.nth = 1;
    pending.times = 1;
    pending.actions = ZxFake_Result;
    pending.result = DbErr_StillRunning;
    ASSERT_TRUE(fake.addRule(pending));
    ZxFakeRule waiting = FakeDriver::rule("DbLogonServer2");
    waiting.nth = 2;
    waiting.actions = ZxFake_BlockUntilCancel;
    ASSERT_TRUE(fake.addRule(waiting));

    DbConnectionHandle connection = nullptr;
    ASSERT_EQ(uint32_t(DbErr_StillRunning),
              db.DbLogonServer2(nullptr, nullptr, nullptr, u"", 1033, 1033, &connection, nullptr));
    ASSERT_NE(nullptr, connection);
    DbConnectionHandle again = connection;
    auto second = std::async(std::launch::async, [&] {
        return db.DbLogonServer2(nullptr, nullptr, nullptr, u"", 1033, 1033, &again, nullptr);
    });
    ASSERT_TRUE(fake.waitBlocked("DbLogonServer2", 1));
    EXPECT_EQ(0u, db.DbCancelLogon(connection, nullptr));
    EXPECT_EQ(uint32_t(DbErr_Aborted), second.get());
    EXPECT_EQ(nullptr, again);
    EXPECT_EQ(0u, fake.stats().openConnections);
    EXPECT_EQ(0u, fake.stats().violations);
}

TEST_F(FakeThreadingTest, ResetReleasesBlockedCalls) {
    blockOn("DbGetInfo", ZxFake_Block);
    auto blocked = std::async(std::launch::async, [&] { return getInfo(); });
    ASSERT_TRUE(fake.waitBlocked("DbGetInfo", 1));
    fake.reset();
    EXPECT_EQ(uint32_t(DbErr_Aborted), blocked.get());
    EXPECT_TRUE(fake.calls().empty()); // the reset dropped its log entry
}

} // namespace
