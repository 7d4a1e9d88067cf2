// The SQLite driver through the engine's driver layer from several threads: cancelling a long
// read through the wrappers stops it, on the direct path of a thread-safe connection.
#include "enginedriver.h"
#include "querycases.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using namespace sqlitetest;
using namespace std::chrono_literals;

namespace {

// A statement that never ends on its own.
constexpr char16_t kEndless[] =
    u"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT count(*) FROM n";

class SqliteEngineThreadingTest : public EngineDriverTest {
protected:
    EngineSession session;
};

TEST_F(SqliteEngineThreadingTest, CancellingStopsALongReadOnTheDirectPath) {
    EngineConnection connection(session);
    ASSERT_TRUE(connection.ok());
    EXPECT_TRUE(connection.dll().getIsThreadSafe());
    EXPECT_FALSE(connection.dll().needsMarshalling()) << "calls go straight to the driver";

    EngineRowset other(connection, QueryType_CommandText, nullptr, nullptr,
                       u"SELECT id FROM customers ORDER BY id");
    ASSERT_EQ(DbErr_NoError, other.read(DbRead_First).code);
    const DbFieldBinding id = other.bind(1);

    EngineRowset endless(connection, QueryType_CommandText, nullptr, nullptr, kEndless);
    ASSERT_TRUE(endless.ok()) << u8(endless.outcome().message);
    auto reading = std::async(std::launch::async, [&] { return endless.read(DbRead_First); });
    EXPECT_EQ(std::future_status::timeout, reading.wait_for(50ms)) << "the read is under way";
    EXPECT_EQ(DbErr_NoError, endless.cancel().code);
    ASSERT_EQ(std::future_status::ready, reading.wait_for(20s));
    const Outcome stopped = reading.get();
    EXPECT_EQ(DbErr_Aborted, stopped.code);
    EXPECT_EQ("The query was cancelled.", u8(stopped.message)) << "the driver's chain, copied";
    EXPECT_EQ(DbErr_Aborted, endless.read(DbRead_First).code) << "a cancelled rowset stays so";

    // The other rowset of the connection reads on.
    EXPECT_EQ(DbErr_NoError, other.read(DbRead_Next).code);
    EXPECT_EQ("2", other.value(id, kInt));
}

} // namespace
