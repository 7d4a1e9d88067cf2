// The driver rowset reading through a record pool on zxdb_sqlite.so and its sample database: the
// driver's worker reads ahead while the test consumes; the rows equal those of the hand-written
// query, and the rowset reads forward only.
#include "driverrowsettesting.h"

#include <gtest/gtest.h>

#include <string>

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

} // namespace
