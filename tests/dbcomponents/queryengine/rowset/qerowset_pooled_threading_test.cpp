// The driver rowset reading through a record pool on zxdb_sqlite.so and its sample database: the
// driver's worker reads ahead while the test consumes; the rows equal those of the hand-written
// query, and the rowset reads forward only. On the fake: the records read so far reach the
// rowset while the driver still reads the next one.
#include "driverrowsettesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace zxtest;
using sqlitetest::handRows;
using sqlitetest::Rows;

class QERowsetPooledTest : public DriverRowsetTest, public ::testing::WithParamInterface<int32_t> {
protected:
    void SetUp() override {
        DriverRowsetTest::SetUp();
        ASSERT_EQ(S_OK, setSessionProperty(session_, u"Record Pool Size",
                                           CComVariant(int32_t(GetParam()))));
        sample_ = openSqlite();
    }
    void TearDown() override {
        sample_ = nullptr;
        DriverRowsetTest::TearDown();
    }

    CComPtr<IQEConnection> sample_;
};

TEST_P(QERowsetPooledTest, PooledRowsEqualTheHandWrittenQueryAndReadForwardOnly) {
    for (const char* sql : {"SELECT id, name, city FROM customers ORDER BY id",
                            "SELECT c.name, o.id, o.status FROM customers c JOIN orders o ON "
                            "o.customer_id = c.id ORDER BY o.id",
                            "SELECT id FROM customers WHERE id < 0"}) {
        SCOPED_TRACE(sql);
        CComPtr<IQERowset> rowset = openRowset(sample_, commandQuery(utf16Of(sql)));
        ASSERT_TRUE(rowset);
        const Rows expected = handRows(sql, ZXSQLITE_SAMPLE_DB);
        EXPECT_EQ(expected, allRows(rowset));
        // Again from the first: the rowset executes again.
        EXPECT_EQ(expected, allRows(rowset));
        if (expected.empty())
            continue;
        ASSERT_EQ(S_OK, rowset->MoveFirst());
        EXPECT_EQ(ZX_HR(0x80049019u), rowset->MovePrevious());
        EXPECT_EQ(u"This rowset does not support moving to the previous or last row.",
                  takeRaised().message);
        EXPECT_EQ(ZX_HR(0x80049019u), rowset->MoveLast());
        takeRaised();
        CComVariant mark;
        EXPECT_EQ(E_NOTIMPL, rowset->get_Bookmark(&mark));
        takeRaised();
        EXPECT_EQ(expected[0], currentRow(rowset));
        EXPECT_EQ(S_OK, rowset->Close());
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, QERowsetPooledTest, ::testing::Values(1, 7, 1000));

class QERowsetPooledFakeTest : public DriverRowsetTest {
protected:
    // A connection of the fake whose driver instance pools records in a pool of that size
    // (0: none).
    CComPtr<IQEConnection> openWithPool(int32_t size) {
        EXPECT_EQ(S_OK, setSessionProperty(session_, u"Record Pool Size", CComVariant(size)));
        return openFake();
    }
};

// The worker hands each record on as soon as it has read it: with the driver's third read
// blocked, MoveFirst and MoveNext return the first two records; after the release the records
// go on, every value as the rowset reads it without a pool.
TEST_F(QERowsetPooledFakeTest, RecordsArriveWhileTheDriverReadsTheNext) {
    FakeData data{{{u"Id", QEInt32sValue, 4}, {u"Name", QEStringValue, 40}}, {}};
    for (int i = 1; i <= 12; ++i)
        data.rows.push_back({utf16Of(std::to_string(i)), i % 4 == 0 ? u"" : u"row " +
                                                                             utf16Of(std::to_string(i))});
    addFakeRows(fake_, u"Numbers", data);
    CComPtr<IQEConnection> direct = openWithPool(0);
    CComPtr<IQERowset> unpooled = openRowset(direct, commandQuery(u"Numbers"));
    ASSERT_TRUE(unpooled);
    const Rows expected = allRows(unpooled);
    ASSERT_EQ(12u, expected.size());
    EXPECT_EQ((std::vector<std::string>{"4", "NULL"}), expected[3]);

    CComPtr<IQEConnection> pooled = openWithPool(1000);
    ZxFakeRule blocking = FakeDriver::rule("DbReadRecord");
    blocking.nth = uint32_t(callCount("DbReadRecord")) + 3;
    blocking.times = 1;
    blocking.actions = ZxFake_Block;
    ASSERT_TRUE(fake_.addRule(blocking));
    // Should a move wait for the blocked read, the read is let go after ten seconds (and the
    // moves took too long).
    std::atomic<bool> moved{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 10000 && !moved.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!moved.load())
            fake_.release("DbReadRecord");
    });
    const auto began = std::chrono::steady_clock::now();
    CComPtr<IQERowset> rowset = openRowset(pooled, commandQuery(u"Numbers"));
    HRESULT first = E_FAIL, second = E_FAIL;
    Rows rows;
    if (rowset && (first = rowset->MoveFirst()) == S_OK) {
        rows.push_back(currentRow(rowset));
        if ((second = rowset->MoveNext()) == S_OK)
            rows.push_back(currentRow(rowset));
    }
    const bool blockedMeanwhile = fake_.waitBlocked("DbReadRecord", 1, 0);
    moved.store(true);
    watchdog.join();
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
    ASSERT_TRUE(rowset);
    EXPECT_EQ(S_OK, first) << utf8Of(takeRaised().message);
    EXPECT_EQ(S_OK, second) << utf8Of(takeRaised().message);
    EXPECT_TRUE(blockedMeanwhile) << "the third read was blocked while the moves returned";
    EXPECT_EQ(1u, fake_.release("DbReadRecord"));
    HRESULT hr = S_OK;
    while ((hr = rowset->MoveNext()) == S_OK)
        rows.push_back(currentRow(rowset));
    EXPECT_EQ(S_FALSE, hr) << utf8Of(takeRaised().message);
    EXPECT_EQ(expected, rows);
    EXPECT_EQ(S_OK, rowset->Close());
    EXPECT_EQ(S_OK, unpooled->Close());
    EXPECT_EQ(0u, fake_.stats().violations);
}

} // namespace
