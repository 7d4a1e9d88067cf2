// Reading 1,000,000 rows (or ZXBENCH_ROWS) of five columns (integer, real with NULLs, text, date
// stored as text, integer) from an SQLite database, in rows per second:
// - PlainLoop: SQLite's own API, producing what the engine receives from the driver (NULL
//   checks, text as UTF-16 in the caller's buffer, dates as DbDateTime);
// - DriverWrappers: zxdb_sqlite.so found on the driver search path and read through the
//   engine's driver-call wrappers on the calling thread;
// - RecordPool: the same rowset read ahead by a record pool on the driver's worker, each value
//   fetched through a rowset column as a VARIANT (the engine's form of a column value) and the
//   records taken here;
// - PlainVariants: SQLite's own API producing the VARIANTs a client of the engine receives
//   (VT_NULL, VT_I8, VT_R8, VT_BSTR, VT_DATE), one per value, each cleared before the next;
// - RowsetDirect: the engine's driver rowset over the query, MoveNext and each column's Value,
//   the driver read on the calling thread;
// - RowsetPooled: the same with the session's "Record Pool Size" at 1000, the driver's worker
//   reading ahead while this thread converts and hands out the values.
// - LocalScalar, LocalRange: the driver rowset over the table's five fields with a selection
//   the rowset also tests on every record, which every record passes: id greater than 0, and
//   id within a range value from 1 to 2,000,000.
// After the table: RowsetDirect / PlainVariants, RowsetPooled / RowsetDirect and
// LocalRange / LocalScalar.
// The database is built once per run in a temporary folder and removed at the end.
#include "benchconnection.h"
#include "benchdatabase.h"
#include "benchratios.h"
#include "benchrows.h"
#include "dbdll.h"
#include "dbdllinstancemap.h"
#include "dberrorinfo.h"
#include "dbrecordpool.h"
#include "enginemodule.h"
#include "fetchingrowset.h"
#include "qeconnection.h"
#include "qedatabasefield.h"
#include "qequeryinfo.h"
#include "qerowset.h"
#include "qerowsetcolumn.h"
#include "qesession.h"
#include "sessionproperties.h"

#include "atl/combstr.h"
#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "iqeconnection.h"
#include "iqefields.h"
#include "iqequeryinfo.h"
#include "iqerangeinfonode.h"
#include "iqerangevalue.h"
#include "iqerowsetcolumn.h"
#include "iqerowsetcolumns.h"
#include "iqetable.h"
#include "iqetables.h"
#include "win/oleauto.h"
#include "win/variant.h"

#include "zxdb_shared/zxdb_datehelpers.h"
#include "zxdb_shared/zxdb_support.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The rows of the table.
int64_t rowCount() { return BenchRowCount(); }
constexpr int kColumns = 5;
constexpr char kSelect[] = "SELECT id, amount, name, day, quantity FROM facts";
constexpr char16_t kSelect16[] = u"SELECT id, amount, name, day, quantity FROM facts";
constexpr uint32_t kColumnTypes[kColumns] = {QEInt64sValue, QENumberValue, QEStringValue,
                                             QEDateValue, QEInt64sValue};
constexpr const char16_t* kColumnNames[kColumns] = {u"id", u"amount", u"name", u"day", u"quantity"};
// The records a pool holds at most.
constexpr int32_t kPoolCapacity = 1000;

// One row as the engine receives it.
struct RowValues {
    int64_t id = 0;
    double amount = 0;
    char16_t name[32] = {};
    DbDateTime day{};
    int64_t quantity = 0;
    bool isNull[kColumns] = {};
};

// The statements that build the benchmark's database.
std::string factsStatements() {
    // Every tenth amount is NULL; dates are ISO texts over about 27 years.
    return "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;"
           "CREATE TABLE facts (id INTEGER PRIMARY KEY, amount REAL, name TEXT, day DATE,"
           " quantity INTEGER);"
           "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " +
           std::to_string(rowCount()) +
           ") INSERT INTO facts SELECT x, CASE WHEN x % 10 = 0 THEN NULL ELSE x * 0.25 END,"
           " 'customer ' || (x % 997), date(2450000.5 + x % 10000), x % 101 FROM n;";
}

using zxbench::BenchDatabase;

const BenchDatabase* g_database = nullptr;

void countRows(benchmark::State& state, int64_t rowsRead) {
    if (rowsRead != rowCount() * int64_t(state.iterations()))
        state.SkipWithError("not every row was read");
    state.counters["rows"] = benchmark::Counter(double(rowsRead), benchmark::Counter::kIsRate);
}

// "YYYY-MM-DD" as a date without time; false for any other text.
bool parseIsoDate(const unsigned char* text, int length, DbDateTime& out) {
    if (!text || length != 10 || text[4] != '-' || text[7] != '-')
        return false;
    auto digits = [&](int from, int count) {
        int value = 0;
        for (int i = from; i < from + count; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return -1;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const int year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
    if (year < 0 || month < 0 || day < 0)
        return false;
    SetDbDateYMD(&out, int16_t(year), int16_t(month), int16_t(day));
    out.seconds = DbDateTime_NoTime;
    out.nanoseconds = 0;
    return out.julianDay >= 0;
}

// The database opened read-only with SQLite's own API; null (the benchmark skipped) on failure.
sqlite3* openPlain(benchmark::State& state) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(g_database->path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK)
        return db;
    state.SkipWithError("the database cannot be opened");
    sqlite3_close(db);
    return nullptr;
}

void PlainLoop(benchmark::State& state) {
    sqlite3* db = openPlain(state);
    if (!db)
        return;
    int64_t rowsRead = 0;
    RowValues row;
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, kSelect, -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int c = 0; c < kColumns; ++c)
                row.isNull[c] = sqlite3_column_type(statement, c) == SQLITE_NULL;
            row.id = sqlite3_column_int64(statement, 0);
            row.amount = row.isNull[1] ? 0 : sqlite3_column_double(statement, 1);
            if (!row.isNull[2]) {
                const void* text = sqlite3_column_text16(statement, 2);
                size_t bytes = size_t(sqlite3_column_bytes16(statement, 2));
                bytes = std::min(bytes, sizeof row.name - sizeof(char16_t));
                std::memcpy(row.name, text, bytes);
                row.name[bytes / sizeof(char16_t)] = u'\0';
            }
            if (!row.isNull[3] && !parseIsoDate(sqlite3_column_text(statement, 3),
                                                sqlite3_column_bytes(statement, 3), row.day))
                row.isNull[3] = true;
            row.quantity = sqlite3_column_int64(statement, 4);
            benchmark::DoNotOptimize(row);
            ++rowsRead;
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    countRows(state, rowsRead);
}

// A logon to the database through a driver instance that a session makes, finding the driver
// on the session's default search path (this program's folder). With a record pool size the
// instance reads through record pools on the driver's worker.
class WrapperConnection {
public:
    explicit WrapperConnection(int32_t recordPoolSize = 0) {
        if (FAILED(CQESession::CreateInstance(&session_)))
            return;
        zxtest::setSessionProperty(session_, u"Record Pool Size", CComVariant(recordPoolSize));
        dll_.reset(session()->createDbDll(u"zxdb_sqlite.dll"));
        if (!dll_)
            return;
        DbLogonInfo logon;
        InitDbLogonInfo(&logon);
        DbProperty property;
        InitDbProperty(&property);
        property.propertyName = DuplicateWideString(u"Data File");
        property.valueType = QEStringValue;
        const NQLib500::SWCharString path = NQLib500::SWCharString::fromUtf8(g_database->path());
        SetDbValueBuffer(property.value, QEStringValue, DuplicateWideString(path.c_str()), false);
        AddDbPropertyCopy(logon.logonProperties, &property);
        FreeDbProperty(&property);
        DbRecordPtr<DbLogonInfo> updated;
        DbErrorInfo* err = nullptr;
        if (dll_->logonServer(&logon, updated, nullptr, u"", &handle_, &err) != DbErr_NoError)
            handle_ = nullptr;
        ReleaseDbErrorInfo(err);
        FreeDbLogonInfo(&logon);
    }
    ~WrapperConnection() {
        if (handle_)
            dll_->logoffServer(handle_, nullptr);
        dll_.reset();
    }
    WrapperConnection(const WrapperConnection&) = delete;
    WrapperConnection& operator=(const WrapperConnection&) = delete;

    DbDll& dll() { return *dll_; }
    DbConnectionHandle handle() const { return handle_; }
    CQESession* session() const { return static_cast<CQESession*>(session_.p); }

private:
    CComPtr<IQESession2> session_;
    DbRefPtr<DbDll> dll_;
    DbConnectionHandle handle_ = nullptr;
};

// Reads the rowset's current record as the engine's rowsets do: one value read per column.
void readRow(DbDll& dll, DbRowsetHandle rowset, const DbFieldBinding* bindings, RowValues& row) {
    void* buffers[kColumns] = {&row.id, &row.amount, row.name, &row.day, &row.quantity};
    const uint32_t sizes[kColumns] = {sizeof row.id, sizeof row.amount, sizeof row.name,
                                      sizeof row.day, sizeof row.quantity};
    for (int c = 0; c < kColumns; ++c) {
        void* buffer = buffers[c];
        uint32_t valueType = 0;
        uint32_t flags = 0;
        dll.readFieldValue(rowset, bindings[c], kColumnTypes[c], 0, &buffer, sizes[c],
                           &row.isNull[c], &valueType, &flags, nullptr);
        if (buffer != buffers[c] && !(flags & DbValue_DoNotFreeBuffer))
            dll.freeFieldValue(buffer);
    }
}

void DriverWrappers(benchmark::State& state) {
    WrapperConnection connection;
    if (!connection.handle()) {
        state.SkipWithError("the logon failed");
        return;
    }
    DbDll& dll = connection.dll();
    const NQLib500::SWCharString command(kSelect16);
    int64_t rowsRead = 0;
    RowValues row;
    for (auto _ : state) {
        DbRowsetHandle rowset = nullptr;
        if (dll.executeQuery(connection.handle(), QueryType_CommandText, nullptr, nullptr, command,
                             0, 0, nullptr, &rowset, nullptr, nullptr) != DbErr_NoError) {
            state.SkipWithError("the query failed");
            break;
        }
        DbFieldBinding bindings[kColumns] = {};
        for (int c = 0; c < kColumns; ++c) {
            DbClientBinding binding;
            binding.bindingKind = DbBinding_ByOrdinal;
            binding.ordinal = uint32_t(c + 1);
            dll.bindToField(rowset, &binding, nullptr, &bindings[c], nullptr);
        }
        DbReadOptions options;
        InitDbReadOptions(&options);
        for (uint32_t direction = DbRead_First;
             dll.readRecord(rowset, direction, nullptr, &options, nullptr) == DbErr_NoError;
             direction = DbRead_Next) {
            readRow(dll, rowset, bindings, row);
            benchmark::DoNotOptimize(row);
            ++rowsRead;
        }
        for (DbFieldBinding binding : bindings)
            dll.freeFieldBinding(binding);
        dll.closeRowset(rowset, nullptr);
    }
    countRows(state, rowsRead);
}

// The column's value of the driver's current record as the engine holds it: a VARIANT.
HRESULT fetchVariant(DbDll& dll, DbRowsetHandle rowset, CQERowsetColumn& column, VARIANT* value) {
    alignas(8) char16_t block[32];
    void* buffer = block;
    bool isNull = true;
    uint32_t valueType = 0;
    uint32_t flags = 0;
    if (dll.readFieldValue(rowset, reinterpret_cast<DbFieldBinding>(column.getBindingHandle()),
                           column.getValueType(), 0, &buffer, sizeof block, &isNull, &valueType,
                           &flags, nullptr) != DbErr_NoError)
        return E_FAIL;
    HRESULT hr = S_OK;
    if (isNull) {
        V_VT(value) = VT_NULL;
    } else if (valueType == QEInt64sValue) {
        V_VT(value) = VT_I8;
        std::memcpy(&V_I8(value), buffer, sizeof(int64_t));
    } else if (valueType == QENumberValue) {
        V_VT(value) = VT_R8;
        std::memcpy(&V_R8(value), buffer, sizeof(double));
    } else if (valueType == QEDateValue) {
        DbDateTime date;
        std::memcpy(&date, buffer, sizeof date);
        V_VT(value) = VT_DATE;
        V_DATE(value) = DbDateTimeToOleDate(&date);
    } else if (valueType == QEStringValue) {
        V_VT(value) = VT_BSTR;
        V_BSTR(value) = SysAllocString(static_cast<const char16_t*>(buffer));
        if (!V_BSTR(value))
            hr = E_OUTOFMEMORY;
    } else {
        hr = E_UNEXPECTED;
    }
    if (!isNull && buffer != block && !(flags & DbValue_DoNotFreeBuffer))
        dll.freeFieldValue(buffer);
    return hr;
}

void RecordPool(benchmark::State& state) {
    WrapperConnection connection(kPoolCapacity);
    if (!connection.handle()) {
        state.SkipWithError("the logon failed");
        return;
    }
    DbDll& dll = connection.dll();
    // The rowset's columns: a field of the engine per column, a rowset column over it.
    DbRowsetHandle rowset = nullptr;
    CComObject<zxtest::FetchingRowset>* rowsetObject = nullptr;
    CComObject<zxtest::FetchingRowset>::CreateInstance(&rowsetObject);
    CComPtr<CComObject<zxtest::FetchingRowset>> rowsetHolder(rowsetObject);
    rowsetObject->fetch = [&](CQERowsetColumn& column, VARIANT* value) {
        return fetchVariant(dll, rowset, column, value);
    };
    std::vector<CComPtr<CComObject<CQEDatabaseField>>> fields;
    std::vector<CComPtr<CComObject<CQERowsetColumn>>> columnHolders;
    DbRecordPoolColumns columns;
    for (int c = 0; c < kColumns; ++c) {
        DbFieldInfo info;
        InitDbFieldInfo(&info);
        info.fieldName = const_cast<DbChar*>(kColumnNames[c]);
        info.valueType = kColumnTypes[c];
        CQEDatabaseField* field = nullptr;
        CQEDatabaseField::CreateFromDriverInfo(&field, connection.session(), nullptr, &info);
        fields.emplace_back(static_cast<CComObject<CQEDatabaseField>*>(field));
        CQERowsetColumn* column = nullptr;
        if (!field || FAILED(CQERowsetColumn::CreateInstance(&column, connection.session(),
                                                             rowsetObject, field))) {
            state.SkipWithError("the rowset's columns cannot be made");
            return;
        }
        columnHolders.emplace_back(static_cast<CComObject<CQERowsetColumn>*>(column));
        columns.push_back(column);
    }
    const NQLib500::SWCharString command(kSelect16);
    int64_t rowsRead = 0;
    for (auto _ : state) {
        if (dll.executeQuery(connection.handle(), QueryType_CommandText, nullptr, nullptr, command,
                             0, 0, nullptr, &rowset, nullptr, nullptr) != DbErr_NoError) {
            state.SkipWithError("the query failed");
            break;
        }
        for (int c = 0; c < kColumns; ++c) {
            DbClientBinding binding;
            binding.bindingKind = DbBinding_ByOrdinal;
            binding.ordinal = uint32_t(c + 1);
            DbFieldBinding handle = nullptr;
            dll.bindToField(rowset, &binding, nullptr, &handle, nullptr);
            columns[size_t(c)]->setBindingHandle(reinterpret_cast<uintptr_t>(handle));
        }
        DbRecordPool* pool = nullptr;
        if (dll.createRecordPool(connection.session(), rowset, columns, &pool) != DbErr_NoError) {
            state.SkipWithError("the record pool cannot be made");
            break;
        }
        while (pool->nextRecord() == S_OK) {
            benchmark::DoNotOptimize(pool->getReadRecord()->getColumnValues().data());
            ++rowsRead;
        }
        dll.removeRecordPool(pool);
        delete pool;
        for (CQERowsetColumn* column : columns)
            dll.freeFieldBinding(reinterpret_cast<DbFieldBinding>(column->getBindingHandle()));
        dll.closeRowset(rowset, nullptr);
        rowset = nullptr;
    }
    countRows(state, rowsRead);
}

// The VARIANT of an SQLite value as the engine hands it out for the column's type.
void columnVariant(sqlite3_stmt* statement, int c, VARIANT& value) {
    VariantClear(&value);
    if (sqlite3_column_type(statement, c) == SQLITE_NULL) {
        V_VT(&value) = VT_NULL;
        return;
    }
    switch (kColumnTypes[c]) {
    case QEInt64sValue:
        V_VT(&value) = VT_I8;
        V_I8(&value) = sqlite3_column_int64(statement, c);
        break;
    case QENumberValue:
        V_VT(&value) = VT_R8;
        V_R8(&value) = sqlite3_column_double(statement, c);
        break;
    case QEStringValue: {
        const void* text = sqlite3_column_text16(statement, c);
        const int bytes = sqlite3_column_bytes16(statement, c);
        V_VT(&value) = VT_BSTR;
        V_BSTR(&value) = SysAllocStringLen(static_cast<const OLECHAR*>(text),
                                           UINT(bytes / int(sizeof(OLECHAR))));
        break;
    }
    case QEDateValue: {
        DbDateTime date{};
        if (!parseIsoDate(sqlite3_column_text(statement, c), sqlite3_column_bytes(statement, c),
                          date)) {
            V_VT(&value) = VT_NULL;
            break;
        }
        V_VT(&value) = VT_DATE;
        V_DATE(&value) = DbDateTimeToOleDate(&date);
        break;
    }
    default:
        break;
    }
}

void PlainVariants(benchmark::State& state) {
    sqlite3* db = openPlain(state);
    if (!db)
        return;
    int64_t rowsRead = 0;
    CComVariant values[kColumns];
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, kSelect, -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int c = 0; c < kColumns; ++c) {
                columnVariant(statement, c, values[c]);
                benchmark::DoNotOptimize(values[c]);
            }
            ++rowsRead;
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    countRows(state, rowsRead);
}

// A connection on the database with the driver rowsets the benchmarks read.
class EngineConnection : public zxbench::BenchConnection {
public:
    explicit EngineConnection(int32_t recordPoolSize)
        : BenchConnection(g_database->path(), recordPoolSize) {}

    // A new driver rowset over the command text, executed; null on failure.
    CComPtr<IQERowset> openRowset(const char16_t* commandText) const {
        CComPtr<IQEQueryInfo> query;
        if (!connection() || FAILED(session()->CreateQueryInfo(&query)))
            return nullptr;
        CQEQueryInfo* node = static_cast<CQEQueryInfo*>(query.p);
        node->setQueryType(QueryType_CommandText);
        node->setCommandText(NQLib500::SWCharString(commandText));
        return openRowset(query);
    }
    // A new driver rowset over the node query, executed; null on failure.
    CComPtr<IQERowset> openRowset(IQEQueryInfo* query) const {
        CQEQueryInfo* node = static_cast<CQEQueryInfo*>(query);
        CQERowset* made = nullptr;
        if (FAILED(CQERowset::CreateInstance(&made, static_cast<CQESession*>(session()),
                                             static_cast<CQEConnection*>(connection()), node)))
            return nullptr;
        CComPtr<IQERowset> rowset;
        rowset.Attach(made->rowsetFace());
        if (FAILED(made->execute()))
            return nullptr;
        return rowset;
    }

    // A node query over the five fields of the table, with the selection "id <op> <value>" that
    // the rowset tests on each record; null on failure.
    CComPtr<IQEQueryInfo> selectingQuery(QERangeOperatorEnum op, const VARIANT& value) const {
        CComPtr<IQETables> tables;
        CComPtr<IQETable> table;
        CComPtr<IQEFields> fields;
        CComPtr<IQEQueryInfo> query;
        CComPtr<IQEFields> required;
        CComPtr<IQERangeInfoNode> selection;
        if (!connection() || FAILED(connection()->get_Tables(&tables)) ||
            FAILED(tables->get_Item(CComVariant(u"facts"), &table)) ||
            FAILED(table->get_Fields(&fields)) || FAILED(session()->CreateQueryInfo(&query)) ||
            FAILED(query->get_RequiredFields(&required)) ||
            FAILED(session()->CreateRangeInfoNode(&selection)))
            return nullptr;
        for (const char16_t* name : kColumnNames) {
            CComPtr<IQEField> field;
            if (FAILED(fields->get_Item(CComVariant(name), &field)) ||
                FAILED(required->Add(field)))
                return nullptr;
        }
        CComPtr<IQEField> id;
        if (FAILED(fields->get_Item(CComVariant(kColumnNames[0]), &id)) ||
            FAILED(selection->put_NodeType(QERange_FieldRangeNode)) ||
            FAILED(selection->put_Field(id)) || FAILED(selection->put_Operator(op)) ||
            FAILED(selection->put_Value(value)) || FAILED(query->put_RangeInfo(selection)))
            return nullptr;
        CQEQueryInfo* node = static_cast<CQEQueryInfo*>(query.p);
        node->setQueryType(QueryType_Tables);
        node->setEvaluateSelectionLocally(true);
        return query;
    }
    // A range value of the session from low to high, both included.
    CComVariant rangeValue(int32_t low, int32_t high) const {
        CComPtr<IQERangeValue> range;
        if (FAILED(session()->CreateRangeValue(&range)) ||
            FAILED(range->put_StartValue(CComVariant(low))) ||
            FAILED(range->put_EndValue(CComVariant(high))))
            return CComVariant();
        return CComVariant(static_cast<IDispatch*>(range.p));
    }
};

// Reads every record of the query (the command text without one) through a driver rowset, each
// column's Value of each record.
void readThroughRowset(benchmark::State& state, int32_t recordPoolSize,
                       CComPtr<IQEQueryInfo> (*makeQuery)(const EngineConnection&) = nullptr) {
    EngineConnection connection(recordPoolSize);
    CComPtr<IQEQueryInfo> query = makeQuery ? makeQuery(connection) : nullptr;
    if (makeQuery && !query) {
        state.SkipWithError("the query cannot be made");
        return;
    }
    int64_t rowsRead = 0;
    CComVariant values[kColumns];
    for (auto _ : state) {
        CComPtr<IQERowset> rowset =
            query ? connection.openRowset(query) : connection.openRowset(kSelect16);
        if (!rowset) {
            state.SkipWithError("the rowset cannot be opened");
            return;
        }
        const std::vector<CComPtr<IQERowsetColumn>> columns = zxbench::RowsetColumns(rowset);
        if (columns.size() != size_t(kColumns)) {
            state.SkipWithError("the rowset has other columns");
            return;
        }
        for (HRESULT hr = rowset->MoveFirst(); hr == S_OK; hr = rowset->MoveNext()) {
            for (int c = 0; c < kColumns; ++c) {
                values[c].Clear();
                columns[size_t(c)]->get_Value(&values[c]);
                benchmark::DoNotOptimize(values[c]);
            }
            ++rowsRead;
        }
        rowset->Close();
    }
    countRows(state, rowsRead);
}

void RowsetDirect(benchmark::State& state) {
    readThroughRowset(state, 0);
}

void RowsetPooled(benchmark::State& state) {
    readThroughRowset(state, kPoolCapacity);
}

void LocalScalar(benchmark::State& state) {
    readThroughRowset(state, 0, [](const EngineConnection& connection) {
        return connection.selectingQuery(QESelectIfGreaterThan, CComVariant(int32_t(0)));
    });
}

void LocalRange(benchmark::State& state) {
    readThroughRowset(state, 0, [](const EngineConnection& connection) {
        return connection.selectingQuery(QESelectIfEqual, connection.rangeValue(1, 2'000'000));
    });
}

BENCHMARK(PlainLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DriverWrappers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RecordPool)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainVariants)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RowsetDirect)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RowsetPooled)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LocalScalar)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LocalRange)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    zxtest::EngineModule engine;
    if (!engine.attached())
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    {
        BenchDatabase database("facts.sqlite", factsStatements());
        if (database.path().empty())
            return 1;
        g_database = &database;
        zxbench::RatioReporter reporter({{"RowsetDirect", "PlainVariants"},
                                         {"RowsetPooled", "RowsetDirect"},
                                         {"LocalRange", "LocalScalar"}});
        benchmark::RunSpecifiedBenchmarks(&reporter);
        g_database = nullptr;
    }
    benchmark::Shutdown();
    DeleteKeepAliveDbDlls();
    return 0;
}
