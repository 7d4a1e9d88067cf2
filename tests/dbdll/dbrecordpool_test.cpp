// The record pool against the fake driver: a small rowset of the test's own (a logged-on
// connection, a command-text rowset over a scripted table, and rowset columns that read their
// value of the driver's current record) is read ahead on the driver's worker and consumed here.
#include "dbrecordpool.h"
#include "mockcatalog.h"
#include "pooltesting.h"
#include "qerowsetbase.h"
#include "qerowsetcolumn.h"

#include "atl/comobject.h"
#include "atl/comobjectrootex.h"
#include "atl/comptr.h"

#include "win/errorinfo.h"
#include "win/oleauto.h"
#include "win/tickcount.h"
#include "win/variant.h"
#include "zxdb_shared/zxdb_query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace dbdlltest;

const ZxFakeField kNumberFields[] = {{u"Id", QEInt32sValue, 4, 0, 0},
                                     {u"Square", QEInt32sValue, 4, 0, 0}};

// The test's rowset over a driver rowset: a column's value of the driver's current record is
// read through the driver instance with the column's binding; the column whose binding is
// `failingBinding` cannot give its value.
class DriverRowset : public CComObjectRootEx<CComMultiThreadModel>, public CQERowsetBase {
public:
    BEGIN_COM_MAP(DriverRowset)
    COM_INTERFACE_ENTRY(IQERowset)
    COM_INTERFACE_ENTRY2(IQEBase, IQERowset)
    COM_INTERFACE_ENTRY2(IDispatch, IQERowset)
    COM_INTERFACE_ENTRY(IQERowsetHierarchy)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    HRESULT fetchColumnValue(CQERowsetColumn* column, VARIANT* value) override {
        const uintptr_t binding = column->getBindingHandle();
        if (binding == failingBinding)
            return E_FAIL;
        return dll->readVariantColumnValue(handle, reinterpret_cast<DbFieldBinding>(binding),
                                           column->getValueType(), 4, value,
                                           nullptr) == DbErr_NoError
                   ? S_OK
                   : E_FAIL;
    }
    HRESULT closeRowset() override { return S_OK; }
    bool canMoveBackward() override { return false; }
    bool supportsBookmarks() override { return false; }
    HRESULT readFirstRecord() override { return E_NOTIMPL; }
    HRESULT readNextRecord(bool) override { return E_NOTIMPL; }
    HRESULT readLastRecord() override { return E_NOTIMPL; }
    HRESULT fireWillMove(QEMoveTypeEnum) override { return S_OK; }
    HRESULT fireMoveComplete(QEMoveTypeEnum, bool) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Cancel() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_State(QERowsetStateEnum* pState) override {
        *pState = QERowsetOpen;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Columns(IQERowsetColumns**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Name(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Name(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BuildTableForRowset(IQETable**) override { return E_NOTIMPL; }

    DbDll* dll = nullptr;
    DbRowsetHandle handle = nullptr;
    uintptr_t failingBinding = 0;
};

using ColumnPtr = CComPtr<CComObject<CQERowsetColumn>>;

CComPtr<zxtest::MockField> numberField() {
    using ::testing::_;
    using ::testing::DoAll;
    using ::testing::Return;
    using ::testing::SetArgPointee;
    CComPtr<zxtest::MockField> field(new ::testing::NiceMock<zxtest::MockField>);
    ON_CALL(*field, get_DataType(_))
        .WillByDefault(DoAll(SetArgPointee<0>(QEInt32sValue), Return(S_OK)));
    return field;
}

class RecordPoolTest : public PooledDriverTest {
protected:
    void TearDown() override {
        closeRowset();
        PooledDriverTest::TearDown();
    }

    // A table of `rows` numbers, a pooling instance of the capacity logged on to it, and the
    // rowset with its two columns bound (the second one failing when asked).
    void open(uint32_t rows, uint32_t capacity, bool secondColumnFails = false) {
        cells.clear();
        for (uint32_t i = 1; i <= rows; ++i) {
            for (int32_t value : {int32_t(i), int32_t(i * i)}) {
                ZxFakeValue cell{};
                cell.valueType = QEInt32sValue;
                cell.integer = value;
                cells.push_back(cell);
            }
        }
        ZxFakeTable numbers{u"Numbers", nullptr,      0, 2,      kNumberFields,
                            rows,       cells.data(), 0, nullptr};
        ASSERT_TRUE(driver.addTable(numbers));
        InstanceSettings settings;
        settings.recordPoolSize = capacity;
        ASSERT_NO_FATAL_FAILURE(makeInstance(settings));
        DbRecordPtr<DbLogonInfo> updated;
        ASSERT_EQ(DbErr_NoError,
                  instance->logonServer(&logon, updated, nullptr, u"", &connection, nullptr));
        ASSERT_EQ(DbErr_NoError,
                  instance->executeQuery(connection, QueryType_CommandText, nullptr, nullptr,
                                         u"Numbers", 0, 0, nullptr, &rowset, nullptr, nullptr));
        CComObject<DriverRowset>* made = nullptr;
        ASSERT_EQ(S_OK, CComObject<DriverRowset>::CreateInstance(&made));
        rowsetObject = made;
        rowsetObject->dll = instance.get();
        rowsetObject->handle = rowset;
        for (uint32_t ordinal : {1u, 2u}) {
            DbClientBinding field;
            field.bindingKind = DbBinding_ByOrdinal;
            field.ordinal = ordinal;
            DbFieldBinding binding = nullptr;
            uint16_t usesClientBuffer = 0;
            ASSERT_EQ(DbErr_NoError,
                      instance->bindToField(rowset, &field, &usesClientBuffer, &binding, nullptr));
            bindings.push_back(binding);
            if (secondColumnFails && ordinal == 2)
                rowsetObject->failingBinding = reinterpret_cast<uintptr_t>(binding);
            fields.push_back(numberField());
            CQERowsetColumn* column = nullptr;
            ASSERT_EQ(S_OK, CQERowsetColumn::CreateInstance(&column, nullptr, rowsetObject,
                                                            fields.back()));
            columnObjects.push_back(ColumnPtr(static_cast<CComObject<CQERowsetColumn>*>(column)));
            columnObjects.back()->setBindingHandle(reinterpret_cast<uintptr_t>(binding));
            columns.push_back(column);
        }
        ASSERT_EQ(DbErr_NoError, instance->createRecordPool(nullptr, rowset, columns, &recordPool));
        ASSERT_NE(nullptr, recordPool);
    }

    // Consumes the pool to its end: the Id of each record, in order; what ended it in *last.
    std::vector<int32_t> readAll(HRESULT* last = nullptr, size_t limit = 100000) {
        std::vector<int32_t> ids;
        HRESULT hr = S_OK;
        while (ids.size() < limit && (hr = recordPool->nextRecord()) == S_OK) {
            const std::vector<VARIANT>& values = recordPool->getReadRecord()->getColumnValues();
            EXPECT_EQ(2u, values.size());
            EXPECT_EQ(VT_I4, V_VT(&values[0]));
            EXPECT_EQ(VT_I4, V_VT(&values[1]));
            EXPECT_EQ(V_I4(&values[0]) * V_I4(&values[0]), V_I4(&values[1]));
            ids.push_back(V_I4(&values[0]));
        }
        if (last)
            *last = hr;
        return ids;
    }

    static std::vector<int32_t> upTo(int32_t count) {
        std::vector<int32_t> ids;
        for (int32_t i = 1; i <= count; ++i)
            ids.push_back(i);
        return ids;
    }

    // Detaches and deletes the pool, closes the rowset and logs off.
    void closeRowset() {
        if (recordPool) {
            EXPECT_EQ(DbErr_NoError, instance->removeRecordPool(recordPool));
            EXPECT_LE(recordPool->getAllocatedCount(), recordPool->getCapacity());
            delete recordPool;
            recordPool = nullptr;
        }
        columns.clear();
        columnObjects.clear();
        fields.clear();
        rowsetObject = nullptr;
        for (DbFieldBinding binding : bindings)
            instance->freeFieldBinding(binding);
        bindings.clear();
        if (rowset)
            instance->closeRowset(rowset, nullptr);
        rowset = nullptr;
        if (connection)
            instance->logoffServer(connection, nullptr);
        connection = nullptr;
    }

    DbPropertyCollection properties{sizeof(DbPropertyCollection), 0, nullptr};
    DbLogonInfo logon{sizeof(DbLogonInfo), &properties, nullptr, 0, 0, nullptr};
    std::vector<ZxFakeValue> cells;
    DbConnectionHandle connection = nullptr;
    DbRowsetHandle rowset = nullptr;
    std::vector<DbFieldBinding> bindings;
    CComPtr<CComObject<DriverRowset>> rowsetObject;
    std::vector<CComPtr<zxtest::MockField>> fields;
    std::vector<ColumnPtr> columnObjects;
    DbRecordPoolColumns columns;
    DbRecordPool* recordPool = nullptr;
};

// Every record once, in driver order, whatever the capacity: below, at and above the number of
// records, including the capacities whose quarter is 0 (every consumed record goes back at
// once) and those whose batches do not divide the records.
TEST_F(RecordPoolTest, EveryRecordOnceAndInOrder) {
    struct Case {
        uint32_t capacity;
        uint32_t rows;
    };
    const Case cases[] = {{1, 7},     {2, 7},   {3, 7},  {3, 3},  {100, 250},
                          {100, 100}, {100, 5}, {9, 40}, {8, 21}, {300, 1000}};
    for (const Case& test : cases) {
        SCOPED_TRACE(::testing::Message() << test.capacity << " " << test.rows);
        driver.reset();
        ASSERT_NO_FATAL_FAILURE(open(test.rows, test.capacity));
        HRESULT last = S_OK;
        EXPECT_EQ(upTo(int32_t(test.rows)), readAll(&last));
        EXPECT_EQ(DbRecordPool::kEndOfData, last);
        EXPECT_EQ(DbRecordPool::kEndOfData, recordPool->nextRecord()) << "and stays at the end";
        EXPECT_LE(recordPool->getAllocatedCount(), test.capacity);
        // All of it read on the worker, the first read with the first-read flag.
        const auto reads = driver.callsTo("DbReadRecord");
        ASSERT_EQ(test.rows + 1, reads.size());
        EXPECT_EQ(uint32_t(DbRead_First), reads[0].arg1);
        EXPECT_EQ(1u, reads[0].arg2);
        for (size_t i = 1; i < reads.size(); ++i) {
            EXPECT_EQ(uint32_t(DbRead_Next), reads[i].arg1);
            EXPECT_EQ(0u, reads[i].arg2);
        }
        expectOnWorker("DbReadRecord", instance->getDriverThreadId());
        expectOnWorker("DbReadVariantColumnValue", instance->getDriverThreadId());
        closeRowset();
        instance.reset();
        expectNoViolation();
    }
}

// An empty result ends at once: the worker's end of data wakes the consumer.
TEST_F(RecordPoolTest, AnEmptyResultEndsAtOnce) {
    ASSERT_NO_FATAL_FAILURE(open(0, 10));
    const ULONGLONG began = GetTickCount64();
    EXPECT_EQ(DbRecordPool::kEndOfData, recordPool->nextRecord());
    EXPECT_LT(GetTickCount64() - began, 1000u);
    EXPECT_LE(recordPool->getAllocatedCount(), 1u);
}

// A driver failure on the fifth record: four records, the raised failure with the driver's
// message, then the end.
TEST_F(RecordPoolTest, AReadFailureArrivesAfterTheRecordsBeforeIt) {
    const ZxFakeError chain[] = {{917, u"disk on fire", 4}};
    ZxFakeRule failure = FakeDriver::rule("DbReadRecord");
    failure.nth = 5;
    failure.times = 1;
    failure.actions = ZxFake_Result;
    failure.result = 917;
    failure.nErrors = 1;
    failure.errors = chain;
    ASSERT_TRUE(driver.addRule(failure));
    ASSERT_NO_FATAL_FAILURE(open(10, 3));
    HRESULT last = S_OK;
    EXPECT_EQ(upTo(4), readAll(&last));
    EXPECT_TRUE(FAILED(last));
    IErrorInfo* info = nullptr;
    ASSERT_EQ(S_OK, GetErrorInfo(0, &info));
    ASSERT_NE(nullptr, info);
    BSTR description = nullptr;
    info->GetDescription(&description);
    EXPECT_EQ(u"disk on fire", std::u16string(description ? description : u""));
    SysFreeString(description);
    info->Release();
    EXPECT_EQ(DbRecordPool::kEndOfData, recordPool->nextRecord());
    EXPECT_EQ(5u, countCalls(driver, "DbReadRecord")) << "reading ends with the failure";
    EXPECT_EQ(0u, driver.stats().outstandingByKind[ZxFakeKind_ErrorInfo]);
}

// A column that cannot give its value: the record still arrives, with that value and the later
// ones empty.
TEST_F(RecordPoolTest, AColumnThatCannotBeReadLeavesItsValueEmpty) {
    ASSERT_NO_FATAL_FAILURE(open(3, 5, true));
    for (int32_t id = 1; id <= 3; ++id) {
        ASSERT_EQ(S_OK, recordPool->nextRecord());
        const std::vector<VARIANT>& values = recordPool->getReadRecord()->getColumnValues();
        EXPECT_EQ(VT_I4, V_VT(&values[0]));
        EXPECT_EQ(id, V_I4(&values[0]));
        EXPECT_EQ(VT_EMPTY, V_VT(&values[1]));
    }
    EXPECT_EQ(DbRecordPool::kEndOfData, recordPool->nextRecord());
}

// Stopped with records waiting and restarted: only the new reading arrives, from the first
// record on; deleting the pool afterwards frees each record once.
TEST_F(RecordPoolTest, StopAndRestartDeliverOnlyTheNewReading) {
    ASSERT_NO_FATAL_FAILURE(open(10, 4));
    EXPECT_EQ(upTo(3), readAll(nullptr, 3));
    ASSERT_TRUE(eventually([&] { return recordPool->getAllocatedCount() == 4; })) << "read ahead";
    EXPECT_EQ(DbErr_NoError, instance->stopRecordPool(recordPool));
    EXPECT_TRUE(recordPool->isFinished());
    EXPECT_EQ(DbRecordPool::kEndOfData, recordPool->nextRecord()) << "stopped: nothing left";
    EXPECT_EQ(DbErr_NoError, instance->restartRecordPool(recordPool));
    HRESULT last = S_OK;
    EXPECT_EQ(upTo(10), readAll(&last));
    EXPECT_EQ(DbRecordPool::kEndOfData, last);
    // The restarted reading begins with direction first, without the first-read flag.
    const auto reads = driver.callsTo("DbReadRecord");
    size_t firsts = 0;
    for (const auto& read : reads) {
        if (read.arg1 == uint32_t(DbRead_First)) {
            EXPECT_EQ(firsts == 0 ? 1u : 0u, read.arg2);
            ++firsts;
        }
    }
    EXPECT_EQ(2u, firsts);
    // Stopped again in the middle, then deleted.
    EXPECT_EQ(DbErr_NoError, instance->restartRecordPool(recordPool));
    EXPECT_EQ(upTo(2), readAll(nullptr, 2));
    EXPECT_EQ(DbErr_NoError, instance->stopRecordPool(recordPool));
}

// The pool operations need a pool; a pool needs an instance that pools records.
TEST_F(RecordPoolTest, OperationsWithoutAPoolGive12) {
    ASSERT_NO_FATAL_FAILURE(makeInstance());
    EXPECT_EQ(DbErr_InvalidArgument, instance->removeRecordPool(nullptr));
    EXPECT_EQ(DbErr_InvalidArgument, instance->restartRecordPool(nullptr));
    EXPECT_EQ(DbErr_InvalidArgument, instance->stopRecordPool(nullptr));
    DbRecordPoolColumns none;
    DbRecordPool* made = reinterpret_cast<DbRecordPool*>(1);
    EXPECT_EQ(DbErr_InvalidArgument, instance->createRecordPool(nullptr, nullptr, none, &made));
    EXPECT_EQ(nullptr, made);
}

// Many records through a small pool while other calls go to the same worker: those calls wait
// for at most one record read, and the records still arrive in order.
TEST_F(RecordPoolTest, RequestsInterleaveWithTheFilling) {
    ASSERT_NO_FATAL_FAILURE(open(500, 2));
    driver.setInfo(1, 9);
    std::vector<int32_t> ids;
    HRESULT hr = S_OK;
    while ((hr = recordPool->nextRecord()) == S_OK) {
        ids.push_back(V_I4(&recordPool->getReadRecord()->getColumnValues()[0]));
        if (ids.size() % 50 == 0) {
            uint32_t value = 0;
            EXPECT_EQ(DbErr_NoError, instance->getInfo(connection, 1, &value, nullptr));
            EXPECT_EQ(9u, value);
        }
    }
    EXPECT_EQ(DbRecordPool::kEndOfData, hr);
    EXPECT_EQ(upTo(500), ids);
    EXPECT_EQ(1u, driver.stats().maxCallsInside);
    expectNoViolation();
}

// The worker is woken at once by a new pool and by the records the consumer hands back, also
// when it was just going to sleep: no record waits for its next look a second later. (The
// first wake comes right after the last carried call of the opening, while the worker is on
// its way to sleep.) The same holds where the worker waits for a third of the pool to be free
// (capacities 9 and 100), the consumer being signalled only while it waits.
TEST_F(RecordPoolTest, NewPoolsAndFreedRecordsWakeTheWorkerAtOnce) {
    ULONGLONG slowest = 0;
    for (int round = 0; round < 12; ++round) {
        const uint32_t capacity = round % 3 == 0 ? 1 : round % 3 == 1 ? 9 : 100;
        SCOPED_TRACE(::testing::Message() << "capacity " << capacity);
        driver.reset();
        ASSERT_NO_FATAL_FAILURE(open(30, capacity));
        size_t count = 0;
        for (;;) {
            const ULONGLONG began = GetTickCount64();
            const HRESULT hr = recordPool->nextRecord();
            slowest = std::max(slowest, GetTickCount64() - began);
            if (hr != S_OK)
                break;
            ++count;
        }
        EXPECT_EQ(30u, count);
        closeRowset();
        instance.reset();
    }
    EXPECT_LT(slowest, 500u);
}

// A full pool is refilled in batches: the worker, which found it full, is woken once a third of
// the capacity is free again, not by each record handed back before that.
TEST_F(RecordPoolTest, AFullPoolIsRefilledOnceAThirdIsFree) {
    ASSERT_NO_FATAL_FAILURE(open(30, 9));
    ASSERT_TRUE(eventually([&] { return countCalls(driver, "DbReadRecord") == 9; })) << "full";
    // Three records taken: the two before the current one are free again.
    EXPECT_EQ(upTo(3), readAll(nullptr, 3));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(9u, countCalls(driver, "DbReadRecord")) << "two free records wake nobody";
    const ULONGLONG began = GetTickCount64();
    EXPECT_EQ(S_OK, recordPool->nextRecord()) << "the third free record";
    ASSERT_TRUE(eventually([&] { return countCalls(driver, "DbReadRecord") == 12; }));
    EXPECT_LT(GetTickCount64() - began, 500u) << "woken, not found by the worker's next look";
    EXPECT_EQ(4, V_I4(&recordPool->getReadRecord()->getColumnValues()[0]));
    HRESULT last = S_OK;
    std::vector<int32_t> rest = readAll(&last);
    EXPECT_EQ(DbRecordPool::kEndOfData, last);
    const std::vector<int32_t> all = upTo(30);
    EXPECT_EQ(std::vector<int32_t>(all.begin() + 4, all.end()), rest);
}

// The worker stops while a pool waits for records: the consumer learns of the end instead of
// waiting for ever; a stopped worker takes no new pool.
TEST_F(RecordPoolTest, AStoppedWorkerEndsItsPools) {
    ASSERT_NO_FATAL_FAILURE(open(10, 2));
    ASSERT_EQ(S_OK, recordPool->nextRecord());
    DbRefPtr<DbBackgroundThread> worker(recordPool->getWorker());
    pool.stopAll();
    EXPECT_TRUE(worker->isClosed());
    HRESULT last = S_OK;
    const std::vector<int32_t> rest = readAll(&last);
    EXPECT_EQ(DbRecordPool::kEndOfData, last);
    EXPECT_LE(rest.size(), 2u);
    DbRecordPool* refused = nullptr;
    EXPECT_EQ(DbErr_Unexpected,
              worker->addRecordPool(nullptr, *instance, rowset, columns, &refused));
    EXPECT_EQ(nullptr, refused);
}

} // namespace
