// The SQLite driver through the engine's driver layer from several threads: cancelling a long
// read through the wrappers stops it on the direct path of a thread-safe connection; a logon
// that is not thread-safe has its calls carried to the driver's worker and gives the rows of
// the direct path; the record pool reads a query ahead on the worker and delivers each row once,
// in order.
#include "enginedriver.h"
#include "fetchingrowset.h"
#include "mockcatalog.h"
#include "querycases.h"

#include "dbrecordpool.h"

#include "win/oleauto.h"
#include "win/thread.h"
#include "win/variant.h"

#include <gtest/gtest.h>

#include <atomic>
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

// ---- Calls carried to the driver's worker ----

// A logon to the sample database that asks for a connection that is not thread-safe.
struct NotThreadSafeLogon : Logon {
    NotThreadSafeLogon() : Logon(samplePath()) { set(u"Thread Safe", u"No"); }
};

class SqliteCarriedQueryTest : public EngineDriverTest,
                               public ::testing::WithParamInterface<QueryCase> {
protected:
    EngineSession session;
    NotThreadSafeLogon logon;
    EngineConnection direct{session};
    EngineConnection carried{session, logon};
};

TEST_P(SqliteCarriedQueryTest, GivesTheRowsOfTheDirectPath) {
    ASSERT_TRUE(direct.ok() && carried.ok()) << u8(carried.logonOutcome().message);
    ASSERT_FALSE(carried.dll().getIsThreadSafe());
    ASSERT_TRUE(carried.dll().needsMarshalling()) << "the calls go to the driver's worker";
    EXPECT_NE(0u, carried.dll().getDriverThreadId());
    EXPECT_NE(GetCurrentThreadId(), carried.dll().getDriverThreadId());

    const QueryCase& c = GetParam();
    QueryBuilder query;
    c.build(query);
    EngineRowset directRowset(direct, QueryType_Tables, query.definition(), query.options());
    EngineRowset carriedRowset(carried, QueryType_Tables, query.definition(), query.options());
    ASSERT_TRUE(carriedRowset.ok()) << u8(carriedRowset.outcome().message);
    const Rows rows = comparableRows(carriedRowset.rows(query.columnTypes()), c);
    EXPECT_EQ(comparableRows(directRowset.rows(query.columnTypes()), c), rows);
    EXPECT_EQ(comparableRows(handRows(c.handSql, samplePath()), c), rows);
}

INSTANTIATE_TEST_SUITE_P(Cases, SqliteCarriedQueryTest, ::testing::ValuesIn(queryCases()),
                         [](const ::testing::TestParamInfo<QueryCase>& param) {
                             return testName(param.param.name);
                         });

TEST_F(SqliteEngineThreadingTest, CarriedFailuresComeWithTheDriversMessage) {
    EngineConnection carried(session, NotThreadSafeLogon());
    ASSERT_TRUE(carried.ok());
    EngineRowset malformed(carried, QueryType_CommandText, nullptr, nullptr, u"SELEKT 1");
    EXPECT_NE(DbErr_NoError, malformed.outcome().code);
    EXPECT_NE(std::string::npos, u8(malformed.outcome().message).find("syntax error"));
}

// The read of a connection that is not thread-safe runs on the driver's worker; a cancel made
// from another thread reaches the driver at once instead of queueing behind that read, and the
// read ends with the driver's answer.
TEST_F(SqliteEngineThreadingTest, CancellingACarriedReadStopsItWithinASecond) {
    EngineConnection carried(session, NotThreadSafeLogon());
    ASSERT_TRUE(carried.ok()) << u8(carried.logonOutcome().message);
    ASSERT_TRUE(carried.dll().needsMarshalling()) << "the read goes to the driver's worker";
    EngineRowset endless(carried, QueryType_CommandText, nullptr, nullptr, kEndless);
    ASSERT_TRUE(endless.ok()) << u8(endless.outcome().message);

    auto reading = std::async(std::launch::async, [&] { return endless.read(DbRead_First); });
    ASSERT_EQ(std::future_status::timeout, reading.wait_for(100ms)) << "the read is under way";
    const auto cancelledAt = std::chrono::steady_clock::now();
    auto cancelling = std::async(std::launch::async, [&] { return endless.cancel(); });
    ASSERT_EQ(std::future_status::ready, cancelling.wait_for(1s)) << "the cancel returns at once";
    EXPECT_EQ(DbErr_NoError, cancelling.get().code);
    ASSERT_EQ(std::future_status::ready, reading.wait_until(cancelledAt + 1s));
    const Outcome stopped = reading.get();
    EXPECT_EQ(DbErr_Aborted, stopped.code);
    EXPECT_EQ("The query was cancelled.", u8(stopped.message)) << "the driver's chain, copied";
    // The worker is free again: the next carried call is served.
    EXPECT_EQ(DbErr_Aborted, endless.read(DbRead_First).code);
}

// ---- The record pool ----

CComPtr<zxtest::MockField> fieldOfType(uint32_t valueType) {
    using ::testing::_;
    using ::testing::DoAll;
    using ::testing::Return;
    using ::testing::SetArgPointee;
    CComPtr<zxtest::MockField> field(new ::testing::NiceMock<zxtest::MockField>);
    ON_CALL(*field, get_DataType(_))
        .WillByDefault(DoAll(SetArgPointee<0>(QEValueTypeEnum(valueType)), Return(S_OK)));
    return field;
}

// A pool over a rowset, with the rowset's columns bound by ordinal; removed and deleted at the
// end.
class PooledRows {
public:
    PooledRows(const EngineRowset& rowset, const std::vector<uint32_t>& valueTypes)
        : rowset_(rowset) {
        CComObject<zxtest::FetchingRowset>* made = nullptr;
        EXPECT_EQ(S_OK, CComObject<zxtest::FetchingRowset>::CreateInstance(&made));
        textRowset_ = made;
        // A column's value of the driver's current record, read through the driver instance
        // with the column's binding, as its comparable text.
        textRowset_->fetch = [this](CQERowsetColumn& column, VARIANT* value) {
            fetchThread_.store(GetCurrentThreadId());
            const std::string text = rowset_.value(
                reinterpret_cast<DbFieldBinding>(column.getBindingHandle()), column.getValueType());
            V_VT(value) = VT_BSTR;
            V_BSTR(value) = SysAllocString(u16(text).c_str());
            return V_BSTR(value) ? S_OK : E_OUTOFMEMORY;
        };
        for (size_t i = 0; i < valueTypes.size(); ++i) {
            fields_.push_back(fieldOfType(valueTypes[i]));
            CQERowsetColumn* column = nullptr;
            EXPECT_EQ(S_OK, CQERowsetColumn::CreateInstance(&column, nullptr, textRowset_,
                                                            fields_.back()));
            columnObjects_.emplace_back(static_cast<CComObject<CQERowsetColumn>*>(column));
            const DbFieldBinding binding = rowset.bind(uint32_t(i + 1));
            bindings_.push_back(binding);
            column->setBindingHandle(reinterpret_cast<uintptr_t>(binding));
            columns_.push_back(column);
        }
        EXPECT_EQ(DbErr_NoError,
                  rowset.dll().createRecordPool(nullptr, rowset.handle(), columns_, &pool_));
    }
    ~PooledRows() {
        if (pool_) {
            EXPECT_EQ(DbErr_NoError, rowset_.dll().removeRecordPool(pool_));
            EXPECT_LE(pool_->getAllocatedCount(), pool_->getCapacity());
            delete pool_;
        }
        for (DbFieldBinding binding : bindings_)
            rowset_.dll().freeFieldBinding(binding);
    }
    PooledRows(const PooledRows&) = delete;
    PooledRows& operator=(const PooledRows&) = delete;

    bool ok() const { return pool_ != nullptr; }
    // The thread that read the last value.
    uint32_t fetchThread() const { return fetchThread_.load(); }
    // Every record the pool delivers, to its end; what ended it in *last.
    Rows all(HRESULT* last) {
        Rows rows;
        HRESULT hr = S_OK;
        while ((hr = pool_->nextRecord()) == S_OK) {
            std::vector<std::string> row;
            for (const VARIANT& value : pool_->getReadRecord()->getColumnValues()) {
                EXPECT_EQ(VT_BSTR, V_VT(&value));
                row.push_back(V_VT(&value) == VT_BSTR ? u8(V_BSTR(&value)) : "<empty>");
            }
            rows.push_back(std::move(row));
        }
        *last = hr;
        return rows;
    }

private:
    const EngineRowset& rowset_;
    CComPtr<CComObject<zxtest::FetchingRowset>> textRowset_;
    std::atomic<uint32_t> fetchThread_{0};
    std::vector<CComPtr<zxtest::MockField>> fields_;
    std::vector<CComPtr<CComObject<CQERowsetColumn>>> columnObjects_;
    std::vector<DbFieldBinding> bindings_;
    DbRecordPoolColumns columns_;
    DbRecordPool* pool_ = nullptr;
};

TEST_F(EngineDriverTest, TheRecordPoolDeliversEveryRowOnceInOrder) {
    struct Case {
        const char* name;
        int32_t capacity;
        const char16_t* command;
        const char* handSql;
        std::vector<uint32_t> valueTypes;
    };
    const Case cases[] = {
        {"one record at a time",
         1,
         u"SELECT id, status, customer_id, amount FROM orders ORDER BY id",
         "SELECT id, status, customer_id, amount FROM orders ORDER BY id",
         {kInt, kText, kInt, kMoney}},
        {"fewer records than room",
         100,
         u"SELECT c.name, o.id FROM customers c JOIN orders o ON o.customer_id = c.id "
         u"ORDER BY o.id",
         "SELECT c.name, o.id FROM customers c JOIN orders o ON o.customer_id = c.id ORDER BY o.id",
         {kText, kInt}},
        {"many fills",
         7,
         u"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 1000) "
         u"SELECT x, x * x, 'row ' || x FROM n",
         "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 1000) "
         "SELECT x, x * x, 'row ' || x FROM n",
         {kInt, kInt, kText}},
        {"no records",
         5,
         u"SELECT id FROM orders WHERE id < 0",
         "SELECT id FROM orders WHERE 0",
         {kInt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineSession session(driverModuleFolder(), c.capacity);
        EngineConnection connection(session);
        ASSERT_TRUE(connection.ok()) << u8(connection.logonOutcome().message);
        ASSERT_TRUE(connection.dll().useRecordPooling());
        EngineRowset rowset(connection, QueryType_CommandText, nullptr, nullptr, c.command);
        ASSERT_TRUE(rowset.ok()) << u8(rowset.outcome().message);
        const Rows expected = handRows(c.handSql, samplePath());
        PooledRows pooled(rowset, c.valueTypes);
        ASSERT_TRUE(pooled.ok());
        HRESULT last = S_OK;
        EXPECT_EQ(expected, pooled.all(&last));
        EXPECT_EQ(DbRecordPool::kEndOfData, last);
        if (!expected.empty()) {
            EXPECT_EQ(connection.dll().getDriverThreadId(), pooled.fetchThread())
                << "the values are read on the driver's worker";
        }
    }
}

} // namespace
