// Joining parents with their children across two SQLite files, 10,000 and 100,000 parents with
// five children each (the children's link field indexed), in rows per second:
// - Hierarchy/<parents>/<batch>: a driver rowset over the parents on one connection and a child
//   rowset over the children on another, linked parents.id = children.parent_id, read as a
//   client reads a hierarchy (the parent's MoveFirst and MoveNext, for each parent the child's
//   MoveFirst and MoveNext), every column's Value taken; the child reads batches of `batch`
//   parent records with one driver query each and keeps them in its lookup cache, or, with
//   batch 0, asks its driver once per parent record;
// - Sqlite/<parents>: SQLite joining both files itself (the children's attached), each value
//   made into the VARIANT the hierarchy hands out for it.
// Before the runs both are read once at 10,000 parents and must give the same VARIANTs. The
// databases and the engine's registry live in a temporary folder removed at the end.
#include "benchconnection.h"
#include "benchdatabase.h"
#include "benchratios.h"
#include "configkeys.h"
#include "dbdllinstancemap.h"
#include "enginemodule.h"
#include "qeconnection.h"
#include "qequeryinfo.h"
#include "qerowset.h"
#include "qesession.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "iqefields.h"
#include "iqelinknode.h"
#include "iqerowsetcolumn.h"
#include "iqerowsetcolumns.h"
#include "iqerowsethierarchy.h"
#include "iqetables.h"
#include "nqlib/swcharstring.h"
#include "win/oleauto.h"
#include "win/registry.h"
#include "win/varcmp.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using NQLib500::SWCharString;
using zxbench::BenchDatabase;

// makeFiles has the same 5 written into its SQL, and countRows multiplies by this constant, so the
// two must change together.
constexpr int kChildrenPerParent = 5;
// Parent records per batch lookup.
constexpr uint32_t kBatchSize = 100;
// Two columns of the parents (id, name) followed by three of the children (id, parent_id, amount).
// Both reads hand out their values in this order, and g_types is indexed by it.
constexpr int kColumns = 5;
// Both codes have the top bit set and so count as failures for FAILED. readHierarchy has to test
// for them before it tests for a failure.
constexpr HRESULT kRowsetEmpty = ZX_HR(0x80049010u);
constexpr HRESULT kLinkValueNull = ZX_HR(0x80049015u);

// The two files of one size.
struct Files {
    // Held by pointer because a BenchDatabase can be neither copied nor moved, while Files has to
    // move into the map. Destroying a Files deletes both database files.
    std::unique_ptr<BenchDatabase> parents;
    std::unique_ptr<BenchDatabase> children;
};
// Points at a map local to main and is set only while the benchmarks may run. Its keys are the
// parent counts that the benchmarks take as first argument.
std::map<int64_t, Files>* g_files = nullptr;

Files makeFiles(int64_t parents) {
    const std::string n = std::to_string(parents);
    Files files;
    // The recursive query counts x from 1 to n, which gives the parents consecutive ids. If a
    // statement fails, path() is empty, which main checks.
    files.parents = std::make_unique<BenchDatabase>(
        "parents.sqlite",
        "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;"
        "CREATE TABLE parents (id INTEGER PRIMARY KEY, name TEXT);"
        "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " + n +
            ") INSERT INTO parents SELECT x, 'parent ' || x FROM n;");
    // x runs from 0 to 5n - 1, and the integer division puts five consecutive values under one
    // parent: x = 0 to 4 belong to parent 1, and x = 7 becomes id 8, parent 2, amount 3.5. The
    // last x, 5n - 1, belongs to parent n, so no parent is without children. The index is made
    // after the rows, which is cheaper than keeping it up to date during the insert.
    files.children = std::make_unique<BenchDatabase>(
        "children.sqlite",
        "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;"
        "CREATE TABLE children (id INTEGER PRIMARY KEY, parent_id INTEGER, amount REAL);"
        "WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < " + n +
            " * 5 - 1) INSERT INTO children SELECT x + 1, x / 5 + 1, x * 0.5 FROM n;"
            "CREATE INDEX children_parent ON children (parent_id);");
    return files;
}

// The engine's registry value under the configuration key.
bool setDatabaseValue(const char16_t* name, const std::u16string& text) {
    HKEY key = nullptr;
    // Opens the key or creates it when it does not exist yet, as in the new registry folder of a
    // run.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kDatabaseKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    // The size is in bytes and includes the terminator: "100" takes (3 + 1) * 2 = 8 bytes.
    const LSTATUS status =
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       DWORD((text.size() + 1) * sizeof(char16_t)));
    // The key is closed before the status is looked at, so a failed write leaves no handle open.
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

// A session with two open connections, one to each file, with the batch lookup size given.
class Connections {
public:
    Connections(const Files& files, uint32_t batch) {
        // Both values are written before the session and its connections exist, so that whatever
        // these read at creation is already this batch size. Batch 0 writes an empty driver list
        // and the size "0". The values stay in the registry until the next Connections overwrites
        // them, so two objects with different batch sizes should not be alive together.
        setDatabaseValue(u"BatchLookupEnabledDrvNames", batch ? u"zxdb_sqlite.dll" : u"");
        setDatabaseValue(u"BatchLookupCacheSizeList", utf16(std::to_string(batch)));
        // Leaves both connections null, which valid() reports to the caller.
        if (FAILED(CQESession::CreateInstance(&session_)))
            return;
        parents_ = zxbench::OpenSqliteConnection(session_, files.parents->path());
        children_ = zxbench::OpenSqliteConnection(session_, files.children->path());
    }
    bool valid() const { return parents_ && children_; }
    // The cast holds because the session was made by CQESession::CreateInstance. The pointer is
    // lent without a reference of its own, so it must not outlive this object.
    CQESession* session() const { return static_cast<CQESession*>(session_.p); }
    IQEConnection* parents() const { return parents_; }
    IQEConnection* children() const { return children_; }

    static std::u16string utf16(const std::string& text) { return SWCharString::fromUtf8(text).str(); }

private:
    // Declared first and therefore released last, after the references to the two connections.
    CComPtr<IQESession2> session_;
    CComPtr<IQEConnection> parents_;
    CComPtr<IQEConnection> children_;
};

// The first step that fails ends the chain and gives null. Callers may pass that null on, since
// tableRowset refuses it.
CComPtr<IQEField> fieldOf(IQEConnection* connection, const char16_t* table, const char16_t* name) {
    CComPtr<IQETables> tables;
    CComPtr<IQETable> found;
    CComPtr<IQEFields> fields;
    CComPtr<IQEField> field;
    if (FAILED(connection->get_Tables(&tables)) ||
        FAILED(tables->get_Item(CComVariant(table), &found)) ||
        FAILED(found->get_Fields(&fields)) || FAILED(fields->get_Item(CComVariant(name), &field)))
        return nullptr;
    return field;
}

// A driver rowset over the fields of one table, executed.
CComPtr<IQERowset> tableRowset(const Connections& connections, IQEConnection* connection,
                               const std::vector<CComPtr<IQEField>>& required) {
    CComPtr<IQEQueryInfo> query;
    CComPtr<IQEFields> fields;
    if (FAILED(connections.session()->CreateQueryInfo(&query)) ||
        FAILED(query->get_RequiredFields(&fields)))
        return nullptr;
    static_cast<CQEQueryInfo*>(query.p)->setQueryType(QueryType_Tables);
    // The order of the fields matters beyond this function: sameValues compares column by column
    // with the SELECT list of readSqliteJoin. A null field from a failed fieldOf is caught here.
    for (IQEField* field : required)
        if (!field || FAILED(fields->Add(field)))
            return nullptr;
    CQERowset* made = nullptr;
    if (FAILED(CQERowset::CreateInstance(&made, connections.session(),
                                         static_cast<CQEConnection*>(connection),
                                         static_cast<CQEQueryInfo*>(query.p))))
        return nullptr;
    CComPtr<IQERowset> rowset;
    // Attach takes over the reference that CreateInstance gave without adding one. It comes before
    // execute() so that the rowset is released when executing fails.
    rowset.Attach(made->rowsetFace());
    if (FAILED(made->execute()))
        return nullptr;
    return rowset;
}

// What a read hands each value to.
struct Sink {
    // Without a target for the rows the sink only counts them and frees the values, which is how
    // the benchmarks use it. sameValues passes a vector and gets the values themselves.
    Sink() = default;
    explicit Sink(std::vector<std::vector<CComVariant>>* kept) : rows(kept) {}
    std::vector<std::vector<CComVariant>>* rows = nullptr;
    int64_t count = 0;
    std::vector<CComVariant> row;
    // Takes ownership of v in either case, so the caller must not clear it afterwards. Attach
    // moves the contents without copying the string, and otherwise VariantClear frees it.
    void value(VARIANT& v) {
        if (rows)
            row.emplace_back().Attach(&v);
        else
            VariantClear(&v);
    }
    void endRow() {
        ++count;
        if (rows)
            rows->push_back(std::move(row));
        // A moved-from vector has no specified contents, so it is cleared before the next row is
        // collected.
        row.clear();
    }
};

// Reads the hierarchy of parents and children; false on a failure.
bool readHierarchy(const Connections& connections, Sink& sink) {
    // These two fields are kept in variables because each is used twice, as a column of its rowset
    // and as an operand of the link.
    CComPtr<IQEField> parentId = fieldOf(connections.parents(), u"parents", u"id");
    CComPtr<IQEField> childLink = fieldOf(connections.children(), u"children", u"parent_id");
    CComPtr<IQERowset> parent = tableRowset(
        connections, connections.parents(),
        {parentId, fieldOf(connections.parents(), u"parents", u"name")});
    CComPtr<IQERowset> child = tableRowset(
        connections, connections.children(),
        {fieldOf(connections.children(), u"children", u"id"), childLink,
         fieldOf(connections.children(), u"children", u"amount")});
    CComPtr<IQELinkNode> link;
    // Testing the rowsets first also covers the fields: a null parentId or childLink has already
    // made its rowset null, so neither reaches the link.
    if (!parent || !child || FAILED(connections.session()->CreateLinkNode(&link)) ||
        FAILED(link->put_LinkOperator(QEEqualLink)) ||
        FAILED(link->put_FromOperandType(QELinkFieldOperand)) ||
        FAILED(link->put_FromField(parentId)) ||
        FAILED(link->put_ToOperandType(QELinkFieldOperand)) || FAILED(link->put_ToField(childLink)))
        return false;
    // Asks the parent for its hierarchy interface and stays null if it has none, which the next
    // test catches.
    CComQIPtr<IQERowsetHierarchy> hierarchy(parent);
    if (!hierarchy || FAILED(hierarchy->AttachChildRowset(child, link)))
        return false;
    // Called on the parent once the child is attached and before the first record is read. The
    // call is the same for batch 0.
    static_cast<CQERowset*>(parent.p)->initRootBatchLookup();
    // The column objects are fetched once and asked again for each record, so the loops below pay
    // for get_Value but not for looking up columns.
    const std::vector<CComPtr<IQERowsetColumn>> parentColumns = zxbench::RowsetColumns(parent);
    const std::vector<CComPtr<IQERowsetColumn>> childColumns = zxbench::RowsetColumns(child);

    HRESULT hr = parent->MoveFirst();
    while (hr == S_OK) {
        // The parent's move decides which children are seen, so the child starts again with
        // MoveFirst for each parent record.
        HRESULT moved = child->MoveFirst();
        // A parent without children, or with a null link value, is no error. Turning the two
        // failure codes into S_FALSE skips the inner loop and passes the FAILED test after it, so
        // such a parent adds no row, as in an inner join.
        if (moved == kRowsetEmpty || moved == kLinkValueNull)
            moved = S_FALSE;
        while (moved == S_OK) {
            // Parent columns come first, to match the SELECT list of the SQLite join. They are
            // read again for each child, because the join also repeats the parent's values in each
            // of its rows.
            for (const auto* columns : {&parentColumns, &childColumns})
                for (IQERowsetColumn* column : *columns) {
                    // A new variant for each value, since the sink takes over what it is given.
                    VARIANT value;
                    VariantInit(&value);
                    if (FAILED(column->get_Value(&value)))
                        return false;
                    sink.value(value);
                }
            sink.endRow();
            moved = child->MoveNext();
        }
        // Ends the read on a failure of either child move. Reaching the end of the children gives
        // a success code other than S_OK and goes on to the next parent.
        if (FAILED(moved))
            return false;
        hr = parent->MoveNext();
    }
    // The loop stops at the first result that is not S_OK. A success code is the normal end and
    // kRowsetEmpty means there were no parents; other failures make the read fail.
    return SUCCEEDED(hr) || hr == kRowsetEmpty;
}

// The VARIANT types the hierarchy hands out, column by column.
VARTYPE g_types[kColumns] = {};

// SQLite's join of the two files, each value made into the hierarchy's VARIANT type.
bool readSqliteJoin(const Files& files, Sink& sink) {
    sqlite3* db = nullptr;
    // Opening, attaching and preparing happen in each call and so in each timed iteration, while
    // Hierarchy opens its connections before its loop. After a failure ok skips the later steps,
    // but the function still runs down to finalize and close, which accept null.
    bool ok = sqlite3_open_v2(files.parents->path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
              SQLITE_OK;
    const std::string attach = "ATTACH DATABASE '" + files.children->path() + "' AS c;";
    ok = ok && sqlite3_exec(db, attach.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* statement = nullptr;
    // The order has to be that of the hierarchy, parents by id and their children by id, because
    // sameValues pairs the rows by position.
    ok = ok && sqlite3_prepare_v2(db,
                                  "SELECT p.id, p.name, k.id, k.parent_id, k.amount FROM parents p "
                                  "JOIN c.children k ON k.parent_id = p.id ORDER BY p.id, k.id",
                                  -1, &statement, nullptr) == SQLITE_OK;
    while (ok && sqlite3_step(statement) == SQLITE_ROW) {
        for (int c = 0; c < kColumns && ok; ++c) {
            VARIANT value;
            VariantInit(&value);
            switch (sqlite3_column_type(statement, c)) {
            case SQLITE_INTEGER:
                value.vt = VT_I8;
                value.llVal = sqlite3_column_int64(statement, c);
                break;
            case SQLITE_FLOAT:
                value.vt = VT_R8;
                value.dblVal = sqlite3_column_double(statement, c);
                break;
            case SQLITE_TEXT: {
                // SQLite's text pointer is valid only until the next step or conversion of the
                // column, so the text is converted and copied into a BSTR that the variant owns.
                const SWCharString text = SWCharString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(statement, c)));
                value.vt = VT_BSTR;
                value.bstrVal = SysAllocString(text.c_str());
                break;
            }
            default:
                value.vt = VT_NULL;
                break;
            }
            // Converts in place, which VariantChangeType allows. If the hierarchy hands out an id
            // as VT_I4, the VT_I8 made above becomes a VT_I4 here, and the cost of that is part of
            // the run. A null keeps its type. g_types must have been filled by sameValues before.
            if (value.vt != g_types[c] && value.vt != VT_NULL)
                ok = SUCCEEDED(VariantChangeType(&value, &value, 0, g_types[c]));
            // Also reached when the conversion failed, so that the sink still frees the value.
            sink.value(value);
        }
        sink.endRow();
    }
    // The statement is finalized before the close, because sqlite3_close refuses a connection that
    // still has statements.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return ok;
}

void countRows(benchmark::State& state, int64_t rows, int64_t parents) {
    // The sink counts over all iterations: 10,000 parents read three times must give 10,000 * 5 *
    // 3 = 150,000 rows. A read that ended early is reported here as an error.
    if (rows != parents * kChildrenPerParent * int64_t(state.iterations()))
        state.SkipWithError("not every row was read");
    state.counters["rows"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
    // The inverted rate is seconds per row, which the console prints with a prefix: 50,000 rows in
    // 0.01 s are 5,000,000 rows per second and 2e-7 s per row, shown as 200n.
    state.counters["ns_per_row"] = benchmark::Counter(
        double(rows), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Hierarchy(benchmark::State& state) {
    const int64_t parents = state.range(0);
    // Opened before the loop and thus not timed. The second argument is the batch size, and at()
    // needs a parent count that main has built.
    Connections connections(g_files->at(parents), uint32_t(state.range(1)));
    if (!connections.valid()) {
        state.SkipWithError("the connections cannot be opened");
        return;
    }
    // Shared by the iterations without being reset, as countRows expects.
    Sink sink;
    for (auto _ : state)
        if (!readHierarchy(connections, sink)) {
            state.SkipWithError("reading the hierarchy failed");
            // SkipWithError does not end the loop, so the function has to return itself.
            return;
        }
    countRows(state, sink.count, parents);
}

void Sqlite(benchmark::State& state) {
    const int64_t parents = state.range(0);
    Sink sink;
    for (auto _ : state)
        if (!readSqliteJoin(g_files->at(parents), sink)) {
            state.SkipWithError("the join failed");
            return;
        }
    countRows(state, sink.count, parents);
}

// The arguments are parents and batch size, and main's ratios repeat them as text, as in
// "Hierarchy/10000/100". Real time is used because CPU time would by default cover only the
// benchmark's own thread and miss work done on others.
BENCHMARK(Hierarchy)
    ->Args({10'000, kBatchSize})
    ->Args({100'000, kBatchSize})
    ->Args({10'000, 0})
    ->Args({100'000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(Sqlite)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both reads of the smaller files give the same VARIANTs.
bool sameValues(const Files& files) {
    std::vector<std::vector<CComVariant>> hierarchyRows;
    std::vector<std::vector<CComVariant>> sqliteRows;
    Sink fromHierarchy(&hierarchyRows);
    // Uses the batch size of the batched benchmarks, so it is the batch path whose values are
    // checked against SQLite.
    Connections connections(files, kBatchSize);
    if (!connections.valid() || !readHierarchy(connections, fromHierarchy) ||
        hierarchyRows.empty())
        return false;
    // The first row sets the expected types, so the hierarchy has to be read before the join,
    // which converts to them. The benchmarks depend on this as well.
    for (int c = 0; c < kColumns; ++c)
        g_types[c] = hierarchyRows[0][c].vt;
    Sink fromSqlite(&sqliteRows);
    // With equal row counts the loop below can index both lists by the same r.
    if (!readSqliteJoin(files, fromSqlite) || sqliteRows.size() != hierarchyRows.size())
        return false;
    for (size_t r = 0; r < sqliteRows.size(); ++r)
        for (int c = 0; c < kColumns; ++c) {
            VARIANT& a = hierarchyRows[r][c];
            VARIANT& b = sqliteRows[r][c];
            // The types are compared first because VarCmp may find values of different types
            // equal, such as a VT_I4 1 and a VT_I8 1.
            if (a.vt != b.vt || VarCmp(&a, &b, LOCALE_USER_DEFAULT, 0) != VARCMP_EQ) {
                std::fprintf(stderr, "row %zu column %d differs\n", r, c);
                return false;
            }
        }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // The engine's registry in a folder of this run.
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/zxqe_bench_registry_XXXXXX";
    // mkdtemp replaces the six X in the string itself, so folder holds the real path afterwards.
    if (!mkdtemp(folder.data()))
        return 1;
    ::setenv("ZX_REGISTRY_DIR", folder.c_str(), 1);
    // Created after ZX_REGISTRY_DIR is set, so that the engine does not start with another
    // registry folder. It lives until main returns and outlasts the clean-up below.
    zxtest::EngineModule engine;
    if (!engine.attached())
        return 1;
    // This program does not go through runBenchmarks, so ZXBENCH_COUNT has no effect on it.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The block that follows limits the life of the databases: their files are deleted at its end,
    // before the engine is taken down.
    int status = 0;
    {
        std::map<int64_t, Files> files;
        files.emplace(10'000, makeFiles(10'000));
        files.emplace(100'000, makeFiles(100'000));
        // An empty path means that building that database failed.
        for (const auto& [n, pair] : files)
            if (pair.parents->path().empty() || pair.children->path().empty())
                return 1;
        g_files = &files;
        // Must come before the benchmarks, not only as a check: it also fills g_types, which the
        // join needs.
        if (!sameValues(files.at(10'000))) {
            std::fprintf(stderr, "the hierarchy and SQLite's join differ\n");
            status = 1;
        } else {
            // The third ratio shows how the hierarchy scales. One iteration reads the whole size,
            // so 20 ms for 10,000 parents and 200 ms for 100,000 give 10.00, which is linear
            // growth.
            zxbench::RatioReporter reporter({
                {"Hierarchy/10000/100", "Sqlite/10000"},
                {"Hierarchy/100000/100", "Sqlite/100000"},
                {"Hierarchy/100000/100", "Hierarchy/10000/100"},
                {"Hierarchy/10000/0", "Sqlite/10000"},
                {"Hierarchy/100000/0", "Sqlite/100000"},
            });
            benchmark::RunSpecifiedBenchmarks(&reporter);
        }
        // Cleared before the map it points to is destroyed at the end of the block.
        g_files = nullptr;
    }
    benchmark::Shutdown();
    // Done while engine is still alive, since it is destroyed only when main returns.
    DeleteKeepAliveDbDlls();
    std::string remove = "rm -rf '" + folder + "'";
    // A failed removal turns a success into 1 but keeps an earlier error status.
    if (std::system(remove.c_str()) != 0)
        status = status ? status : 1;
    return status;
}
