// The main road end to end, as a client outside the engine travels it: zxqe.so registered and
// its session created by ProgID, connections on the SQLite driver to two database files (the
// sample's customers and products in one, its orders and order lines in the other), a query
// made through the IQE interfaces, opened with IQEQueryInfo::OpenRowset and read through
// IQERowset. Each query of the table gives the rows of the same query written by hand in SQL
// over the two files attached to each other: opened plainly (a hierarchy of rowsets over two
// connections, walked by the test as a client walks it) and as one composite rowset, each with
// batch lookups and record pools off and on.
#include "handsql.h"
#include "objectquerybuilder.h"
#include "querycases.h"
#include "registryvalues.h"
#include "rowtext.h"
#include "sessionproperties.h"
#include "tempfolder.h"

#include "atl/combstr.h"
#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "zxqe.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using sqlitetest::ObjectQuery;
using sqlitetest::Rows;

constexpr HRESULT kEmptyRowset = HRESULT(0x80049010);
constexpr const char16_t* kDatabaseKey =
    u"Software\\Orvane Quillmark\\Zerlithnet\\Zerlith Reports\\Database";

// The two database files, made once from the sample database.
class DatabaseFiles {
public:
    DatabaseFiles() {
        std::filesystem::copy_file(ZXSQLITE_SAMPLE_DB, people());
        std::filesystem::copy_file(ZXSQLITE_SAMPLE_DB, sales());
        sqlitetest::handExecute("DROP VIEW customer_totals; DROP TABLE order_lines; "
                                "DROP TABLE orders;",
                                people());
        sqlitetest::handExecute("DROP VIEW customer_totals; DROP TABLE customers; "
                                "DROP TABLE products;",
                                sales());
    }
    // Customers and products.
    std::string people() const { return folder_.file("people.sqlite"); }
    // Orders and order lines.
    std::string sales() const { return folder_.file("sales.sqlite"); }

private:
    zxtest::TempFolder folder_;
};

enum class File { People, Sales };

// A query of the table: the files of its connections (the builder takes its tables from them
// in turn), the query through the object model and written by hand over both files.
struct EndToEndCase {
    const char* name;
    std::vector<File> connections;
    sqlitetest::ObjectBuilder build;
    const char* handSql;
    bool ordered = false;
};

void PrintTo(const EndToEndCase& c, std::ostream* out) {
    *out << c.name;
}

using Q = ObjectQuery;

ObjectQuery::Node equalText(Q& q, Q::Field field, const char16_t* text) {
    return q.fieldRange(field, QESelectIfEqual, q.text(text));
}

const EndToEndCase kCases[] = {
    {"one table, a selection and a sort",
     {File::People},
     [](Q& q) {
         const Q::Table c = q.table(u"customers", u"customers");
         const Q::Field name = q.field(c, u"name");
         q.require(q.field(c, u"id"));
         q.require(name);
         q.require(q.field(c, u"city"));
         q.where(equalText(q, q.field(c, u"country"), u"NO"));
         q.sortBy(name, false);
     },
     "SELECT id, name, city FROM customers WHERE country = 'NO' ORDER BY name COLLATE NOCASE DESC",
     true},
    {"two tables on one connection, inner",
     {File::Sales},
     [](Q& q) {
         const Q::Table o = q.table(u"orders", u"orders");
         const Q::Table l = q.table(u"order_lines", u"order_lines");
         q.require(q.field(o, u"id"));
         q.require(q.field(o, u"status"));
         q.require(q.field(l, u"product_id"));
         q.require(q.field(l, u"quantity"));
         q.link(q.field(o, u"id"), q.field(l, u"order_id"), QEEqualLink, QEInnerJoin);
     },
     "SELECT o.id, o.status, l.product_id, l.quantity FROM orders AS o "
     "JOIN order_lines AS l ON l.order_id = o.id"},
    {"two tables on one connection, left outer",
     {File::Sales},
     [](Q& q) {
         const Q::Table o = q.table(u"orders", u"orders");
         const Q::Table l = q.table(u"order_lines", u"order_lines");
         q.require(q.field(o, u"id"));
         q.require(q.field(l, u"product_id"));
         q.link(q.field(o, u"id"), q.field(l, u"order_id"), QEEqualLink, QELeftOuterJoin);
     },
     "SELECT o.id, l.product_id FROM orders AS o LEFT JOIN order_lines AS l ON l.order_id = o.id"},
    {"two connections, inner",
     {File::People, File::Sales},
     [](Q& q) {
         const Q::Table c = q.table(u"customers", u"customers");
         const Q::Table o = q.table(u"orders", u"orders");
         q.require(q.field(c, u"name"));
         q.require(q.field(o, u"id"));
         q.require(q.field(o, u"amount"));
         q.link(q.field(c, u"id"), q.field(o, u"customer_id"), QEEqualLink, QEInnerJoin);
     },
     "SELECT c.name, o.id, o.amount FROM customers AS c JOIN orders AS o ON o.customer_id = c.id"},
    {"two connections, left outer",
     {File::People, File::Sales},
     [](Q& q) {
         const Q::Table c = q.table(u"customers", u"customers");
         const Q::Table o = q.table(u"orders", u"orders");
         q.require(q.field(c, u"id"));
         q.require(q.field(c, u"name"));
         q.require(q.field(o, u"id"));
         q.require(q.field(o, u"status"));
         q.link(q.field(c, u"id"), q.field(o, u"customer_id"), QEEqualLink, QELeftOuterJoin);
     },
     "SELECT c.id, c.name, o.id, o.status FROM customers AS c "
     "LEFT JOIN orders AS o ON o.customer_id = c.id"},
    {"three tables over two connections",
     {File::Sales, File::People},
     [](Q& q) {
         const Q::Table o = q.table(u"orders", u"orders");
         const Q::Table c = q.table(u"customers", u"customers");
         const Q::Table l = q.table(u"order_lines", u"order_lines");
         q.require(q.field(c, u"name"));
         q.require(q.field(o, u"id"));
         q.require(q.field(l, u"product_id"));
         q.require(q.field(l, u"quantity"));
         q.link(q.field(c, u"id"), q.field(o, u"customer_id"), QEEqualLink, QEInnerJoin);
         q.link(q.field(o, u"id"), q.field(l, u"order_id"), QEEqualLink, QEInnerJoin);
     },
     "SELECT c.name, o.id, l.product_id, l.quantity FROM customers AS c "
     "JOIN orders AS o ON o.customer_id = c.id JOIN order_lines AS l ON l.order_id = o.id"},
    {"selections on each side of two connections",
     {File::People, File::Sales},
     [](Q& q) {
         const Q::Table c = q.table(u"customers", u"customers");
         const Q::Table o = q.table(u"orders", u"orders");
         q.require(q.field(c, u"name"));
         q.require(q.field(o, u"id"));
         q.link(q.field(c, u"id"), q.field(o, u"customer_id"), QEEqualLink, QEInnerJoin);
         q.where(q.andNode({equalText(q, q.field(c, u"country"), u"NO"),
                            equalText(q, q.field(o, u"status"), u"shipped")}));
     },
     "SELECT c.name, o.id FROM customers AS c JOIN orders AS o ON o.customer_id = c.id "
     "WHERE c.country = 'NO' AND o.status = 'shipped'"},
    {"sorted on both connections, with dates",
     {File::People, File::Sales},
     [](Q& q) {
         const Q::Table c = q.table(u"customers", u"customers");
         const Q::Table o = q.table(u"orders", u"orders");
         const Q::Field name = q.field(c, u"name");
         const Q::Field date = q.field(o, u"order_date");
         q.require(name);
         q.require(q.field(o, u"id"));
         q.require(date);
         q.link(q.field(c, u"id"), q.field(o, u"customer_id"), QEEqualLink, QEInnerJoin);
         q.where(q.fieldRange(date, QESelectIfNotIsNull, Q::Value{}));
         q.sortBy(name, true);
         q.sortBy(date, false);
     },
     "SELECT c.name, o.id, date(o.order_date) FROM customers AS c "
     "JOIN orders AS o ON o.customer_id = c.id WHERE o.order_date IS NOT NULL "
     "ORDER BY c.name COLLATE NOCASE, date(o.order_date) DESC",
     true},
};

// What the engine is set to for a run: batch lookups for the SQLite driver (the batch size; 0:
// off) and the session's record pool. A disagreement found by this test whose mend lies in code
// outside it is named with the settings that show it (in the queries over several connections,
// whose rowsets form a tree); such a run is reported as skipped with the reason until the mend
// lands.
struct Settings {
    const char* name;
    const char16_t* batchSize;
    int32_t recordPoolSize;
    const char* knownFault = nullptr;
};

const Settings kSettings[] = {
    {"batch lookups and record pools off", nullptr, 0},
    {"batch lookups of 2", u"2", 0},
    {"record pools of 3", nullptr, 3},
    {"batch lookups of 2 and record pools of 3", u"2", 3},
};

const QEOpenRowsetOptionEnum kOpenOptions[] = {QEOpenRowset_Default,
                                               QEOpenRowset_CreateComposite};

// A value as text: dates without a time as the hand-written SQL's date() gives them, everything
// else as rowText does.
std::string cellText(const VARIANT& value) {
    SYSTEMTIME parts{};
    if (value.vt == VT_DATE && value.date == double(int64_t(value.date)) &&
        VariantTimeToSystemTime(value.date, &parts)) {
        char text[32];
        std::snprintf(text, sizeof text, "%04u-%02u-%02u", unsigned(parts.wYear),
                      unsigned(parts.wMonth), unsigned(parts.wDay));
        return text;
    }
    return zxtest::rowText(value);
}

// Reads a rowset and, through its child rowsets, the rows they give together, as a client
// does: on each of its records every child rowset is read from its first record; a child
// without records drops the record unless it is outer-joined to its parent (its fields are
// then null); the records of several children combine. Each row holds the texts of the
// required fields in their order ("NULL" for a field of an outer child without a record).
class RowsetReader {
public:
    explicit RowsetReader(const std::vector<CComPtr<IQEField>>& fields) : fields_(fields) {}

    Rows read(IQERowset* root) {
        Rows rows;
        for (const Partial& partial : records(root, true))
            rows.push_back(partial.complete());
        return rows;
    }

private:
    struct Partial {
        std::vector<std::string> cells;
        std::vector<bool> set;
        std::vector<std::string> complete() const {
            std::vector<std::string> row;
            for (size_t i = 0; i < cells.size(); ++i)
                row.push_back(set[i] ? cells[i] : "NULL");
            return row;
        }
    };

    // The columns of the rowset that hold required fields, by field position.
    std::vector<CComPtr<IQERowsetColumn>> columnsOf(IQERowset* rowset) {
        std::vector<CComPtr<IQERowsetColumn>> found(fields_.size());
        CComPtr<IQERowsetColumns> columns;
        EXPECT_EQ(S_OK, rowset->get_Columns(&columns));
        if (!columns)
            return found;
        for (size_t i = 0; i < fields_.size(); ++i) {
            CComBSTR fullName;
            if (FAILED(fields_[i]->get_FullName(&fullName)))
                continue;
            CComPtr<IQERowsetColumn> column;
            if (SUCCEEDED(columns->get_Item(CComVariant(fullName), &column)))
                found[i] = column;
        }
        return found;
    }

    std::vector<CComPtr<IQERowset>> childrenOf(IQERowset* rowset) {
        std::vector<CComPtr<IQERowset>> children;
        CComPtr<IQERowsets> collection;
        LONG count = 0;
        if (FAILED(rowset->get_ChildRowsets(&collection)) || !collection ||
            FAILED(collection->get_Count(&count)))
            return children;
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IQERowset> child;
            EXPECT_EQ(S_OK, collection->get_Item(CComVariant(i), &child));
            if (child)
                children.push_back(child);
        }
        return children;
    }

    static bool outerJoined(IQERowset* child) {
        CComQIPtr<IQERowsetHierarchy> hierarchy{child};
        VARIANT_BOOL outer = VARIANT_FALSE;
        return hierarchy && SUCCEEDED(hierarchy->get_DoOuterJoinWithParent(&outer)) && outer;
    }

    std::vector<Partial> records(IQERowset* rowset, bool isRoot) {
        std::vector<Partial> result;
        if (!isRoot) {
            const HRESULT hr = rowset->MoveFirst();
            if (hr == kEmptyRowset)
                return result;
            EXPECT_EQ(S_OK, hr);
            if (FAILED(hr))
                return result;
        }
        const std::vector<CComPtr<IQERowsetColumn>> columns = columnsOf(rowset);
        const std::vector<CComPtr<IQERowset>> children = childrenOf(rowset);
        for (;;) {
            VARIANT_BOOL atEnd = VARIANT_TRUE;
            EXPECT_EQ(S_OK, rowset->get_EOF(&atEnd));
            if (atEnd)
                break;
            Partial own{std::vector<std::string>(fields_.size()),
                        std::vector<bool>(fields_.size(), false)};
            for (size_t i = 0; i < columns.size(); ++i) {
                if (!columns[i])
                    continue;
                CComVariant value;
                EXPECT_EQ(S_OK, columns[i]->get_Value(&value));
                own.cells[i] = cellText(value);
                own.set[i] = true;
            }
            std::vector<Partial> combined{own};
            for (const CComPtr<IQERowset>& child : children) {
                std::vector<Partial> childRecords = records(child, false);
                if (childRecords.empty() && outerJoined(child))
                    continue; // the child's fields stay null
                std::vector<Partial> next;
                for (const Partial& left : combined)
                    for (const Partial& right : childRecords) {
                        Partial both = left;
                        for (size_t i = 0; i < both.cells.size(); ++i)
                            if (right.set[i]) {
                                both.cells[i] = right.cells[i];
                                both.set[i] = true;
                            }
                        next.push_back(std::move(both));
                    }
                combined = std::move(next);
            }
            result.insert(result.end(), combined.begin(), combined.end());
            const HRESULT moved = rowset->MoveNext();
            EXPECT_TRUE(SUCCEEDED(moved)) << std::hex << moved;
            if (FAILED(moved))
                break;
        }
        return result;
    }

    const std::vector<CComPtr<IQEField>>& fields_;
};

// The module's own entry points, for registering it in each test's registry and for asking it
// whether it may go.
using DllEntry = HRESULT (*)();

class EndToEnd : public ::testing::TestWithParam<EndToEndCase> {
protected:
    static void SetUpTestSuite() {
        files_ = new DatabaseFiles;
        module_ = dlopen(ZXQE_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, module_) << dlerror();
        registerServer_ = reinterpret_cast<DllEntry>(dlsym(module_, "DllRegisterServer"));
        canUnloadNow_ = reinterpret_cast<LPFNCANUNLOADNOW>(dlsym(module_, "DllCanUnloadNow"));
        ASSERT_NE(nullptr, registerServer_);
        ASSERT_NE(nullptr, canUnloadNow_);
    }
    static void TearDownTestSuite() {
        delete files_;
        files_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(module_);
        ASSERT_EQ(S_OK, registerServer_());
    }
    void TearDown() override {
        if (canUnloadNow_) {
            EXPECT_EQ(S_OK, canUnloadNow_()) << "the test left objects of the engine";
        }
    }

    static CComPtr<IQESession> sessionByProgId() {
        CLSID clsid{};
        EXPECT_EQ(S_OK, CLSIDFromProgID(u"QueryEngine.QESession.13", &clsid));
        CComPtr<IQESession> session;
        EXPECT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQESession,
                                         reinterpret_cast<void**>(&session)));
        return session;
    }

    static CComPtr<IQEConnection> openConnection(IQESession* session, File file) {
        CComPtr<IQEConnection> connection;
        EXPECT_EQ(S_OK, session->CreateConnection(&connection));
        if (!connection)
            return connection;
        EXPECT_EQ(S_OK, connection->put_DatabaseDLL(CComBSTR(u"zxdb_sqlite.dll")));
        CComPtr<IQEProperties> logon;
        CComPtr<IQEProperty> dataFile;
        EXPECT_EQ(S_OK, connection->get_LogonProperties(&logon));
        EXPECT_EQ(S_OK, session->CreateProperty(&dataFile));
        if (!logon || !dataFile)
            return nullptr;
        const std::string path = file == File::People ? files_->people() : files_->sales();
        EXPECT_EQ(S_OK, dataFile->put_Name(CComBSTR(u"Data File")));
        EXPECT_EQ(S_OK, dataFile->put_Value(CComVariant(std::u16string_view(zx::toUtf16(path)))));
        EXPECT_EQ(S_OK, logon->Add(dataFile));
        EXPECT_EQ(S_OK, connection->Open(QEOpenConnection_Default));
        return connection;
    }

    // The connection's capability "Batch lookup size for cache join" as text (the SQLite driver
    // answers 0 unless the registry lists it); "none" without it.
    static std::string batchLookupSize(IQEConnection* connection) {
        CComPtr<IQEProperties> capabilities;
        CComPtr<IQEProperty> property;
        CComVariant value;
        if (!connection || FAILED(connection->get_Properties(&capabilities)) || !capabilities ||
            FAILED(capabilities->get_Item(CComVariant(u"Batch lookup size for cache join"),
                                          &property)) ||
            !property || FAILED(property->get_Value(&value)))
            return "none";
        return zxtest::rowText(value);
    }

    static inline DatabaseFiles* files_ = nullptr;
    static inline void* module_ = nullptr;
    static inline DllEntry registerServer_ = nullptr;
    static inline LPFNCANUNLOADNOW canUnloadNow_ = nullptr;
};

TEST_P(EndToEnd, TheRowsAreThoseOfTheHandWrittenSql) {
    const EndToEndCase& c = GetParam();
    Rows expected = sqlitetest::handRows(c.handSql, files_->people(), {{"sales", files_->sales()}});
    ASSERT_FALSE(expected.empty()) << "a case that shows nothing";
    if (!c.ordered)
        std::sort(expected.begin(), expected.end());
    for (const Settings& settings : kSettings) {
        SCOPED_TRACE(settings.name);
        if (settings.knownFault && c.connections.size() > 1)
            GTEST_SKIP() << settings.name << ": " << settings.knownFault;
        if (settings.batchSize) {
            zxtest::setRegistryText(HKEY_CURRENT_USER, kDatabaseKey,
                                    u"BatchLookupEnabledDrvNames", u"zxdb_sqlite.dll");
            zxtest::setRegistryText(HKEY_CURRENT_USER, kDatabaseKey, u"BatchLookupCacheSizeList",
                                    settings.batchSize);
        } else {
            zxtest::deleteRegistryValue(HKEY_CURRENT_USER, kDatabaseKey,
                                        u"BatchLookupEnabledDrvNames");
            zxtest::deleteRegistryValue(HKEY_CURRENT_USER, kDatabaseKey,
                                        u"BatchLookupCacheSizeList");
        }
        for (const QEOpenRowsetOptionEnum options : kOpenOptions) {
            SCOPED_TRACE(options == QEOpenRowset_CreateComposite ? "composite" : "hierarchy");
            CComPtr<IQESession> session = sessionByProgId();
            ASSERT_TRUE(session);
            ASSERT_EQ(S_OK, zxtest::setSessionProperty(session, u"Record Pool Size",
                                                       CComVariant(settings.recordPoolSize)));
            std::vector<CComPtr<IQEConnection>> connections;
            for (File file : c.connections) {
                connections.push_back(openConnection(session, file));
                EXPECT_EQ(settings.batchSize ? zx::toUtf8(settings.batchSize) : "0",
                          batchLookupSize(connections.back()));
            }
            Rows rows;
            {
                sqlitetest::ObjectQueryBuilder query(session, connections);
                c.build(query);
                std::vector<CComPtr<IQEField>> required;
                CComPtr<IQEFields> fields;
                LONG count = 0;
                ASSERT_EQ(S_OK, query.query()->get_RequiredFields(&fields));
                ASSERT_EQ(S_OK, fields->get_Count(&count));
                for (LONG i = 0; i < count; ++i) {
                    CComPtr<IQEField> field;
                    ASSERT_EQ(S_OK, fields->get_Item(CComVariant(i), &field));
                    required.push_back(field);
                }
                CComPtr<IQERowset> rowset;
                ASSERT_EQ(S_OK, query.query()->OpenRowset(options, &rowset));
                ASSERT_TRUE(rowset);
                rows = RowsetReader(required).read(rowset);
            }
            if (!c.ordered)
                std::sort(rows.begin(), rows.end());
            EXPECT_EQ(expected, rows);
            for (const CComPtr<IQEConnection>& connection : connections) {
                if (connection) {
                    EXPECT_EQ(S_OK, connection->Close());
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Queries, EndToEnd, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<EndToEndCase>& tested) {
                             return sqlitetest::testName(tested.param.name);
                         });

} // namespace
