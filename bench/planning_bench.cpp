// Planning a query over n tables of one SQLite file (n = 15, 30, 60, 120): one field of each
// table required, the tables joined by 4n/3 inner links (a tree of n - 1 links and a third as
// many more across it). Each iteration makes a planner object, plans the query with it and
// releases it; the query and its connection are made once. The ratios after the table compare
// each doubling of n with the time before it.
#include "benchconnection.h"
#include "benchdatabase.h"
#include "benchratios.h"
#include "dbdllinstancemap.h"
#include "enginemodule.h"
#include "qecompositequeryinfo.h"
#include "qesession.h"
#include "sessionproperties.h"

#include "atl/combstr.h"
#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "iqeconnection.h"
#include "iqefields.h"
#include "iqelink.h"
#include "iqelinks.h"
#include "iqeproperties.h"
#include "iqeproperty.h"
#include "iqequeryinfo.h"
#include "iqetable.h"
#include "iqetables.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kMostTables = 120;

// The benchmark's database: tables t0 .. t119 of (id, ref, v).
std::string tableStatements() {
    std::string statements = "PRAGMA journal_mode = OFF;";
    for (int i = 0; i < kMostTables; ++i)
        statements += "CREATE TABLE t" + std::to_string(i) +
                      " (id INTEGER PRIMARY KEY, ref INTEGER, v INTEGER);";
    return statements;
}

using zxbench::BenchDatabase;

const BenchDatabase* g_database = nullptr;

// A session with a connection open on the database.
class Connection : public zxbench::BenchConnection {
public:
    Connection() : BenchConnection(g_database->path()) {}
};

CComPtr<IQEField> fieldOf(IQETable* table, const char16_t* name) {
    CComPtr<IQEFields> fields;
    CComPtr<IQEField> field;
    if (SUCCEEDED(table->get_Fields(&fields)))
        fields->get_Item(CComVariant(name), &field);
    return field;
}

bool addLink(IQESession* session, IQELinks* links, IQEField* from, IQEField* to) {
    CComPtr<IQELink> link;
    return from && to && SUCCEEDED(session->CreateLink(&link)) &&
           SUCCEEDED(link->put_FromField(from)) && SUCCEEDED(link->put_ToField(to)) &&
           SUCCEEDED(link->put_LinkOperator(QEEqualLink)) &&
           SUCCEEDED(link->put_JoinType(QEInnerJoin)) && SUCCEEDED(links->Add(link));
}

// The query over the first n tables: t_i.v required; t_{(i-1)/2}.id = t_i.ref for i >= 1, then
// t_j.v = t_{j+2}.v for j = 0, 1 ... until there are 4n/3 links.
CComPtr<IQEQueryInfo> makeQuery(const Connection& connection, int n) {
    CComPtr<IQEQueryInfo> query;
    CComPtr<IQETables> tables;
    CComPtr<IQEFields> required;
    CComPtr<IQELinks> links;
    if (FAILED(connection.session()->CreateQueryInfo(&query)) ||
        FAILED(connection.connection()->get_Tables(&tables)) ||
        FAILED(query->get_RequiredFields(&required)) || FAILED(query->get_Links(&links)))
        return nullptr;
    std::vector<CComPtr<IQETable>> table(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const std::u16string name =
            u"t" + NQLib500::SWCharString::fromUtf8(std::to_string(i)).str();
        if (FAILED(tables->get_Item(CComVariant(std::u16string_view(name)), &table[size_t(i)])) ||
            FAILED(required->Add(fieldOf(table[size_t(i)], u"v"))))
            return nullptr;
    }
    int made = 0;
    const int wanted = (4 * n + 2) / 3;
    for (int i = 1; i < n; ++i, ++made)
        if (!addLink(connection.session(), links, fieldOf(table[size_t((i - 1) / 2)], u"id"),
                     fieldOf(table[size_t(i)], u"ref")))
            return nullptr;
    for (int j = 0; made < wanted && j + 2 < n; ++j, ++made)
        if (!addLink(connection.session(), links, fieldOf(table[size_t(j)], u"v"),
                     fieldOf(table[size_t(j + 2)], u"v")))
            return nullptr;
    return query;
}

HRESULT plan(IQESession* session, IQEQueryInfo* query) {
    auto* planner = new CQECompositeQueryInfo(false, false, false, false);
    planner->AddRef();
    const HRESULT hr = planner->build(static_cast<CQESession*>(session), query, 0, 0);
    const bool planned = SUCCEEDED(hr) && planner->getRoot();
    planner->Release();
    return planned ? hr : E_FAIL;
}

void Plan(benchmark::State& state) {
    Connection connection;
    if (!connection.connection()) {
        state.SkipWithError("the database cannot be opened");
        return;
    }
    CComPtr<IQEQueryInfo> query = makeQuery(connection, int(state.range(0)));
    if (!query) {
        state.SkipWithError("the query cannot be made");
        return;
    }
    for (auto _ : state) {
        if (FAILED(plan(connection.session(), query))) {
            state.SkipWithError("planning failed");
            break;
        }
    }
}
BENCHMARK(Plan)->Arg(15)->Arg(30)->Arg(60)->Arg(120)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    zxtest::EngineModule engine;
    if (!engine.attached())
        return 1;
    int result = 1;
    {
        BenchDatabase database("tables.sqlite", tableStatements());
        if (database.path().empty())
            return 1;
        g_database = &database;
        result = zxbench::runBenchmarks(
            argc, argv, {{"Plan/30", "Plan/15"}, {"Plan/60", "Plan/30"}, {"Plan/120", "Plan/60"}},
            [](int64_t count) {
                Connection connection;
                CComPtr<IQEQueryInfo> query = makeQuery(connection, 30);
                if (query)
                    zxbench::countCalls("Plan/30", count,
                                        [&] { plan(connection.session(), query); });
            });
        g_database = nullptr;
    }
    DeleteKeepAliveDbDlls();
    return result;
}
