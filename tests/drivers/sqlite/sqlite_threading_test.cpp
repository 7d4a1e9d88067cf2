// The driver from several threads: cancelling a long read from another thread stops that read
// alone; connections, and rowsets of one connection, are used from many threads at once; a
// connection made on one thread is read on another, as the engine's worker thread does.
#include "handsql.h"
#include "querybuilder.h"
#include "sqlitedriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using namespace sqlitetest;
using namespace std::chrono_literals;

namespace {

// A statement that never ends on its own.
constexpr char16_t kEndless[] =
    u"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT count(*) FROM n";

// The returned outcome is that of the cancel call itself. The cancelled read reports its own
// result on the thread that made it.
Outcome cancel(const Rowset& rowset) {
    return outcomeOfCall(
        [&](DbErrorInfo** chain) { return driver().DbCancelQuery(rowset.handle(), 0, chain); });
}

TEST(SqliteThreading, CancellingStopsALongReadAndNothingElse) {
    Connection connection;
    // Opened and placed on record 1 before the cancelling, so that there is a reading in progress
    // on the same connection to disturb.
    Rowset other = commandRowset(connection, u"SELECT id FROM customers ORDER BY id");
    ASSERT_EQ(DbErr_NoError, other.read(DbRead_First).code);
    DbFieldBinding id = other.bind(1);

    Rowset endless = commandRowset(connection, kEndless);
    ASSERT_TRUE(endless.ok()) << "execution returns at once: the statement runs when read";
    // The async policy forces a separate thread. A deferred task would not start until get was
    // called, and there would be no running read to cancel.
    auto reading = std::async(std::launch::async, [&] { return endless.read(DbRead_First); });
    EXPECT_EQ(std::future_status::timeout, reading.wait_for(50ms)) << "the read is under way";
    EXPECT_EQ(DbErr_NoError, cancel(endless).code);
    // The wait ends as soon as the read does, so the long limit costs time just when cancelling
    // has failed.
    ASSERT_EQ(std::future_status::ready, reading.wait_for(20s));
    Outcome stopped = reading.get();
    EXPECT_EQ(DbErr_Aborted, stopped.code);
    EXPECT_EQ("The query was cancelled.", u8(stopped.message));
    EXPECT_EQ(DbErr_Aborted, endless.read(DbRead_First).code) << "a cancelled rowset stays so";

    // The other rowset of the connection reads on.
    EXPECT_EQ(DbErr_NoError, other.read(DbRead_Next).code);
    EXPECT_EQ("2", other.value(id, QEInt64sValue));
}

// No statement is running when the cancel arrives, so there is nothing to interrupt. The request
// has to be remembered and found by the first read.
TEST(SqliteThreading, CancellingBeforeReadingStopsTheFirstRead) {
    Connection connection;
    Rowset endless = commandRowset(connection, kEndless);
    EXPECT_EQ(DbErr_NoError, cancel(endless).code);
    EXPECT_EQ(DbErr_Aborted, endless.read(DbRead_First).code);
    int32_t count = 0;
    // Counting would have to run the same endless statement, so it must look at the request too.
    Outcome counting = outcomeOfCall([&](DbErrorInfo** chain) {
        return driver().DbGetNRecords(endless.handle(), 0, &count, chain);
    });
    EXPECT_EQ(DbErr_Aborted, counting.code) << "counting stops too";
}

// Four threads share one connection and four open their own, each running the query ten times. The
// expected rows are made before the threads start and are just read afterwards, so they need no
// lock.
TEST(SqliteThreading, ManyThreadsAtOnce) {
    const Rows expected = handRows("SELECT o.id, c.name FROM orders o JOIN customers c "
                                   "ON c.id = o.customer_id ORDER BY o.id",
                                   samplePath());
    Connection shared;
    auto query = [&](const Connection& connection) {
        for (int round = 0; round < 10; ++round) {
            Rowset rowset =
                commandRowset(connection, u"SELECT o.id, c.name FROM orders o JOIN customers c "
                                          u"ON c.id = o.customer_id ORDER BY o.id");
            EXPECT_EQ(expected, rowset.rows({QEInt64sValue, QEStringValue}));
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] { query(shared); });
        threads.emplace_back([&] {
            Connection own;
            query(own);
        });
    }
    // The threads use locals of this test by reference, and destroying a thread that was not
    // joined ends the program.
    for (auto& thread : threads)
        thread.join();
}

TEST(SqliteThreading, ConnectionMadeOnOneThreadIsReadOnAnother) {
    Logon logon(samplePath());
    logon.set(u"Thread Safe", u"No");
    // Starts at 1, so the 0 checked below must have been written by the driver.
    uint16_t threadSafe = 1;
    ASSERT_EQ(DbErr_NoError,
              driver().DbCanMakeThreadSafeConnection(logon.info(), u"", u"en-US", &threadSafe));
    EXPECT_EQ(0, threadSafe);
    Connection connection(logon);
    ASSERT_TRUE(connection.ok());
    Rows rows;
    // The rowset is opened, read and closed on the worker thread; the connection alone comes from
    // the other one. The join makes the rows visible before they are compared.
    std::thread worker([&] {
        Rowset rowset = commandRowset(connection, u"SELECT count(*) FROM order_lines");
        rows = rowset.rows({QEInt32sValue});
    });
    worker.join();
    EXPECT_EQ((Rows{{"10"}}), rows);
}

} // namespace
