// The example client, a host of the engine as a reporting product is one: it includes only the
// engine's client header (zxqe.h) and links only the platform library. It registers the engine
// module with the regsvr32 tool, in a registry of its own, loads the module itself (dlopen),
// creates a session by the ProgID "QueryEngine.QESession.13" through the module's
// DllGetClassObject, opens a connection on the SQLite driver zxdb_sqlite to the sample database,
// and runs a query over its tables: customers linked to their orders, the shipped ones only,
// sorted by customer and, newest first, by date. It prints the query's command and the rows it
// reads through IQERowset, releases everything, and asks the module whether it may go
// (DllCanUnloadNow).
//
//     qeclient [--help] [path of zxqe.so]      (default: zxqe.so beside this program)
//
// The registry is the folder that ZX_REGISTRY_DIR names; when it is not set, the folder
// "registry" beside this program (in the build tree), so the example never writes to the
// registry of the user or of the machine. The tool's messages (its success, or what went wrong)
// are shown as it prints them. Exit code 0 done, 1 failed, 2 wrong arguments (exampleargs.h).
#include "exampleargs.h"
#include "exampletable.h"

#include "zxqe.h"

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

constexpr const char16_t* kSessionProgId = u"QueryEngine.QESession.13";
// The driver as a connection names it: its module zxdb_sqlite.so on the driver search path (the
// session's default: this program's folder, then the engine's).
constexpr const char16_t* kSqliteDriver = u"zxdb_sqlite.dll";

// ---- Small helpers over the platform's types ------------------------------------------------

// An interface pointer that releases its object.
struct Releaser {
    void operator()(IUnknown* object) const noexcept { object->Release(); }
};
template <class T>
using Ref = std::unique_ptr<T, Releaser>;

// The object a getter hands out, held; `hr` receives the getter's result.
template <class T, class Call>
Ref<T> take(HRESULT& hr, Call&& call) {
    T* raw = nullptr;
    hr = call(&raw);
    return Ref<T>(SUCCEEDED(hr) ? raw : nullptr);
}

// A VARIANT that clears itself.
class Value {
public:
    Value() noexcept { VariantInit(&v_); }
    explicit Value(const char16_t* text) : Value() {
        v_.vt = VT_BSTR;
        v_.bstrVal = SysAllocString(text);
    }
    explicit Value(LONG number) : Value() {
        v_.vt = VT_I4;
        v_.lVal = number;
    }
    explicit Value(IUnknown* object) : Value() {
        v_.vt = VT_UNKNOWN;
        v_.punkVal = object;
        object->AddRef();
    }
    ~Value() { VariantClear(&v_); }
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;

    VARIANT* operator&() noexcept { return &v_; }
    const VARIANT& get() const noexcept { return v_; }

private:
    VARIANT v_;
};

// A BSTR argument, freed after the call.
class Text {
public:
    explicit Text(const char16_t* text) : b_(SysAllocString(text)) {}
    ~Text() { SysFreeString(b_); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    operator BSTR() const noexcept { return b_; }

private:
    BSTR b_;
};

std::string textOf(BSTR text) {
    return zx::toUtf8(std::u16string_view(text ? text : u"", SysStringLen(text)));
}

// Tells what failed, with the engine's message when it left one on the thread.
int fail(const char* what, HRESULT hr = E_FAIL) {
    std::string message;
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) == S_OK && info) {
        BSTR description = nullptr;
        if (SUCCEEDED(info->GetDescription(&description)))
            message = textOf(description);
        SysFreeString(description);
        info->Release();
    }
    std::fprintf(stderr, "qeclient: %s (0x%08X)%s%s\n", what, unsigned(hr),
                 message.empty() ? "" : ": ", message.c_str());
    return 1;
}

// ---- The host's part: registration and loading ----------------------------------------------

std::filesystem::path programFolder() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : self.parent_path();
}

void useOwnRegistry() {
    if (std::getenv("ZX_REGISTRY_DIR"))
        return;
    setenv("ZX_REGISTRY_DIR", (programFolder() / "registry").c_str(), 1);
}

// Runs "regsvr32 <module>" (the tool beside this program) and waits for it; the tool tells what
// it did.
bool registerEngine(const std::string& module) {
    const std::string tool = (programFolder() / "regsvr32").string();
    std::string moduleArgument = module;
    char* arguments[] = {const_cast<char*>(tool.c_str()), moduleArgument.data(), nullptr};
    std::fflush(stdout);
    pid_t child = 0;
    if (posix_spawn(&child, tool.c_str(), nullptr, nullptr, arguments, environ) != 0) {
        std::fprintf(stderr, "qeclient: cannot start the regsvr32 tool %s\n", tool.c_str());
        return false;
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "qeclient: regsvr32 could not register %s (exit code %d)\n",
                     module.c_str(), WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        return false;
    }
    return true;
}

// The loaded module's two entry points.
struct EngineModule {
    void* handle = nullptr;
    LPFNGETCLASSOBJECT getClassObject = nullptr;
    LPFNCANUNLOADNOW canUnloadNow = nullptr;
};

bool loadEngine(const std::string& path, EngineModule& engine) {
    engine.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!engine.handle) {
        std::fprintf(stderr, "qeclient: cannot load %s: %s\n", path.c_str(), dlerror());
        return false;
    }
    engine.getClassObject =
        reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(engine.handle, "DllGetClassObject"));
    engine.canUnloadNow =
        reinterpret_cast<LPFNCANUNLOADNOW>(dlsym(engine.handle, "DllCanUnloadNow"));
    if (!engine.getClassObject || !engine.canUnloadNow) {
        std::fprintf(stderr, "qeclient: %s does not export DllGetClassObject and DllCanUnloadNow\n",
                     path.c_str());
        return false;
    }
    return true;
}

// The session by its ProgID: the class id from the registry, the object from the module's
// class factory.
Ref<IQESession> createSession(const EngineModule& engine, HRESULT& hr) {
    CLSID clsid{};
    hr = CLSIDFromProgID(kSessionProgId, &clsid);
    if (FAILED(hr))
        return nullptr;
    Ref<IClassFactory> factory = take<IClassFactory>(hr, [&](IClassFactory** out) {
        return engine.getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(out));
    });
    if (!factory)
        return nullptr;
    return take<IQESession>(hr, [&](IQESession** out) {
        return factory->CreateInstance(nullptr, IID_IQESession, reinterpret_cast<void**>(out));
    });
}

// ---- The client's part: the object model ----------------------------------------------------

// The session property's value as text.
std::string sessionProperty(IQESession* session, const char16_t* name) {
    HRESULT hr = S_OK;
    Ref<IQEProperties> properties =
        take<IQEProperties>(hr, [&](IQEProperties** out) { return session->get_Properties(out); });
    Ref<IQEProperty> property = properties ? take<IQEProperty>(hr, [&](IQEProperty** out) {
        return properties->get_Item(Value(name).get(), out);
    })
                                           : nullptr;
    Value value;
    Value text;
    if (!property || FAILED(property->get_Value(&value)) ||
        FAILED(VariantChangeType(&text, &value, 0, VT_BSTR)))
        return {};
    return textOf(text.get().bstrVal);
}

// A connection on the SQLite driver to the database file, open.
Ref<IQEConnection> openConnection(IQESession* session, const std::u16string& database,
                                  HRESULT& hr) {
    Ref<IQEConnection> connection = take<IQEConnection>(
        hr, [&](IQEConnection** out) { return session->CreateConnection(out); });
    if (!connection)
        return nullptr;
    // The driver instance is made here, with the session's driver settings as they are now.
    if (FAILED(hr = connection->put_DatabaseDLL(Text(kSqliteDriver))))
        return nullptr;
    Ref<IQEProperties> logon = take<IQEProperties>(
        hr, [&](IQEProperties** out) { return connection->get_LogonProperties(out); });
    Ref<IQEProperty> dataFile =
        take<IQEProperty>(hr, [&](IQEProperty** out) { return session->CreateProperty(out); });
    if (!logon || !dataFile || FAILED(hr = dataFile->put_Name(Text(u"Data File"))) ||
        FAILED(hr = dataFile->put_Value(Value(database.c_str()).get())) ||
        FAILED(hr = logon->Add(dataFile.get())))
        return nullptr;
    if (FAILED(hr = connection->Open(QEOpenConnection_Default)))
        return nullptr;
    return connection;
}

// The query and what it names, held while it runs.
struct SampleQuery {
    Ref<IQEQueryInfo> query;
    std::vector<Ref<IQEField>> fields;
};

Ref<IQEField> fieldOf(IQETable* table, const char16_t* name, HRESULT& hr) {
    Ref<IQEFields> fields =
        take<IQEFields>(hr, [&](IQEFields** out) { return table->get_Fields(out); });
    if (!fields)
        return nullptr;
    return take<IQEField>(
        hr, [&](IQEField** out) { return fields->get_Item(Value(name).get(), out); });
}

// customers c INNER JOIN orders o ON c.id = o.customer_id WHERE o.status = 'shipped'
// ORDER BY c.name, o.order_date DESC; the columns: the customer's name, the order's id, date
// and amount.
bool buildQuery(IQESession* session, IQEConnection* connection, SampleQuery& sample,
                HRESULT& hr) {
    Ref<IQETables> tables =
        take<IQETables>(hr, [&](IQETables** out) { return connection->get_Tables(out); });
    if (!tables)
        return false;
    auto table = [&](const char16_t* name) {
        return take<IQETable>(
            hr, [&](IQETable** out) { return tables->get_Item(Value(name).get(), out); });
    };
    Ref<IQETable> customers = table(u"customers");
    Ref<IQETable> orders = table(u"orders");
    if (!customers || !orders)
        return false;
    const struct {
        IQETable* table;
        const char16_t* name;
    } named[] = {{customers.get(), u"name"},        {orders.get(), u"id"},
                 {orders.get(), u"order_date"},     {orders.get(), u"amount"},
                 {customers.get(), u"id"},          {orders.get(), u"customer_id"},
                 {orders.get(), u"status"}};
    for (const auto& n : named) {
        sample.fields.push_back(fieldOf(n.table, n.name, hr));
        if (!sample.fields.back())
            return false;
    }
    IQEField* const customerName = sample.fields[0].get();
    IQEField* const orderDate = sample.fields[2].get();

    sample.query = take<IQEQueryInfo>(
        hr, [&](IQEQueryInfo** out) { return session->CreateQueryInfo(out); });
    if (!sample.query)
        return false;
    Ref<IQEFields> required = take<IQEFields>(
        hr, [&](IQEFields** out) { return sample.query->get_RequiredFields(out); });
    if (!required)
        return false;
    for (size_t i = 0; i < 4; ++i)
        if (FAILED(hr = required->Add(sample.fields[i].get())))
            return false;

    Ref<IQELink> link = take<IQELink>(hr, [&](IQELink** out) { return session->CreateLink(out); });
    Ref<IQELinks> links =
        take<IQELinks>(hr, [&](IQELinks** out) { return sample.query->get_Links(out); });
    if (!link || !links || FAILED(hr = link->put_FromField(sample.fields[4].get())) ||
        FAILED(hr = link->put_ToField(sample.fields[5].get())) ||
        FAILED(hr = link->put_LinkOperator(QEEqualLink)) ||
        FAILED(hr = link->put_JoinType(QEInnerJoin)) || FAILED(hr = links->Add(link.get())))
        return false;

    Ref<IQERangeInfoNode> shipped = take<IQERangeInfoNode>(
        hr, [&](IQERangeInfoNode** out) { return session->CreateRangeInfoNode(out); });
    if (!shipped || FAILED(hr = shipped->put_NodeType(QERange_FieldRangeNode)) ||
        FAILED(hr = shipped->put_Field(sample.fields[6].get())) ||
        FAILED(hr = shipped->put_Operator(QESelectIfEqual)) ||
        FAILED(hr = shipped->put_Value(Value(u"shipped").get())) ||
        FAILED(hr = sample.query->put_RangeInfo(shipped.get())))
        return false;

    Ref<IQESortFields> sorts = take<IQESortFields>(
        hr, [&](IQESortFields** out) { return sample.query->get_SortFields(out); });
    return sorts && SUCCEEDED(hr = sorts->Add(customerName, VARIANT_TRUE)) &&
           SUCCEEDED(hr = sorts->Add(orderDate, VARIANT_FALSE));
}

// A command text on one line, without the line breaks it may end with.
std::string shownCommand(BSTR text) {
    std::string shown = textOf(text);
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r'))
        shown.pop_back();
    return shown;
}

// The command texts of the query, as shown to a user: one text, or one per driver query.
bool printCommands(IQEQueryInfo* query, HRESULT& hr) {
    Value commands;
    if (FAILED(hr = query->BuildCommands(VARIANT_TRUE, &commands)))
        return false;
    std::printf("\nShipped orders by customer:\n");
    const VARIANT& v = commands.get();
    if (v.vt == VT_BSTR) {
        std::printf("  %s\n\n", shownCommand(v.bstrVal).c_str());
        return true;
    }
    if (v.vt != (VT_ARRAY | VT_BSTR) || !v.parray)
        return true;
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(v.parray, 1, &lower);
    SafeArrayGetUBound(v.parray, 1, &upper);
    for (LONG i = lower; i <= upper; ++i) {
        BSTR text = nullptr;
        if (SUCCEEDED(SafeArrayGetElement(v.parray, &i, &text)))
            std::printf("  %s\n", shownCommand(text).c_str());
        SysFreeString(text);
    }
    std::printf("\n");
    return true;
}

// The OLE date of a date column's value: a VT_DATE, or a driver's date-time carried in a decimal
// (the Julian day in Hi32, the seconds of the day in Mid32).
bool dateOf(const VARIANT& value, DATE& date) {
    if (value.vt == VT_DATE) {
        date = value.date;
        return true;
    }
    if (value.vt == VT_DECIMAL) {
        date = double(LONG(value.decVal.Hi32)) - 2415018.0 + double(value.decVal.Mid32) / 86400.0;
        return true;
    }
    return false;
}

// A column value as the table shows it: dates as yyyy-mm-dd, currency with two decimals, other
// numbers and text as they are, nothing for a null value.
std::string cellText(const VARIANT& value, bool dateColumn) {
    if (value.vt == VT_EMPTY || value.vt == VT_NULL)
        return "";
    if (value.vt == VT_BSTR)
        return textOf(value.bstrVal);
    char text[64];
    if (value.vt == VT_CY) {
        std::snprintf(text, sizeof text, "%.2f", double(value.cyVal.int64) / 10000.0);
        return text;
    }
    DATE date = 0;
    SYSTEMTIME parts{};
    if (dateColumn && dateOf(value, date) && VariantTimeToSystemTime(date, &parts)) {
        std::snprintf(text, sizeof text, "%04u-%02u-%02u", unsigned(parts.wYear),
                      unsigned(parts.wMonth), unsigned(parts.wDay));
        return text;
    }
    Value shown;
    if (SUCCEEDED(VariantChangeType(&shown, &value, 0, VT_BSTR)))
        return textOf(shown.get().bstrVal);
    return "?";
}

// The columns of the rowset in their order (those of the required fields), each value read on
// every row until the end.
constexpr size_t kDateColumn = 2;

bool printRows(IQERowset* rowset, HRESULT& hr) {
    Ref<IQERowsetColumns> columns = take<IQERowsetColumns>(
        hr, [&](IQERowsetColumns** out) { return rowset->get_Columns(out); });
    LONG count = 0;
    if (!columns || FAILED(hr = columns->get_Count(&count)))
        return false;
    std::vector<Ref<IQERowsetColumn>> byPosition;
    for (LONG c = 0; c < count; ++c) {
        byPosition.push_back(take<IQERowsetColumn>(hr, [&](IQERowsetColumn** out) {
            return columns->get_Item(Value(c).get(), out);
        }));
        if (!byPosition.back())
            return false;
    }
    std::vector<std::vector<std::string>> rows;
    for (;;) {
        VARIANT_BOOL atEnd = VARIANT_TRUE;
        if (FAILED(hr = rowset->get_EOF(&atEnd)))
            return false;
        if (atEnd)
            break;
        std::vector<std::string> row;
        for (size_t c = 0; c < byPosition.size(); ++c) {
            Value value;
            if (FAILED(hr = byPosition[c]->get_Value(&value)))
                return false;
            row.push_back(cellText(value.get(), c == kDateColumn));
        }
        rows.push_back(std::move(row));
        if (FAILED(hr = rowset->MoveNext()))
            return false;
    }
    zxexample::printTable({"Customer", "Order", "Date", "Amount"}, {false, true, false, true},
                          rows);
    return true;
}

// Opens the query and prints its rows. A query that the engine cannot open yet (E_NOTIMPL) is
// told, not failed.
bool runQuery(IQEQueryInfo* query, HRESULT& hr) {
    if (!printCommands(query, hr))
        return false;
    Ref<IQERowset> rowset = take<IQERowset>(
        hr, [&](IQERowset** out) { return query->OpenRowset(QEOpenRowset_Default, out); });
    if (hr == E_NOTIMPL) {
        std::printf("Opening a query is not built into this engine yet (E_NOTIMPL).\n");
        hr = S_OK;
        return true;
    }
    return rowset && printRows(rowset.get(), hr);
}

int useEngine(const std::string& path, const std::u16string& database) {
    EngineModule engine;
    if (!loadEngine(path, engine))
        return 1;
    HRESULT hr = S_OK;
    {
        Ref<IQESession> session = createSession(engine, hr);
        if (!session)
            return fail("cannot create a session by its ProgID", hr);
        std::printf("Engine module: %s\n", path.c_str());
        std::printf("Query Engine Version: %s\n",
                    sessionProperty(session.get(), u"Query Engine Version").c_str());
        Ref<IQEConnection> connection = openConnection(session.get(), database, hr);
        if (!connection)
            return fail("cannot open the connection to the sample database", hr);
        BSTR server = nullptr;
        connection->get_ServerName(&server);
        std::printf("Connected to %s through %s\n", textOf(server).c_str(),
                    zx::toUtf8(kSqliteDriver).c_str());
        SysFreeString(server);
        {
            SampleQuery sample;
            if (!buildQuery(session.get(), connection.get(), sample, hr))
                return fail("cannot build the query", hr);
            if (!runQuery(sample.query.get(), hr))
                return fail("cannot run the query", hr);
        }
        connection->Close();
    }
    // Every object is released: the engine may go.
    hr = engine.canUnloadNow();
    std::printf("DllCanUnloadNow: %s\n", hr == S_OK ? "S_OK" : "S_FALSE");
    if (hr != S_OK)
        return fail("the engine still holds objects", hr);
    return 0;
}

int run(const std::string& path, const std::u16string& database) {
    useOwnRegistry();
    if (!registerEngine(path))
        return 1;
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(hr))
        return fail("cannot start the component library", hr);
    const int result = useEngine(path, database);
    CoUninitialize();
    return result;
}

constexpr const char* kUsage =
    "Usage: qeclient [--help] [ENGINE]\n"
    "Registers the engine module ENGINE (default: zxqe.so beside this program) with the regsvr32\n"
    "tool, loads it, creates a session by its ProgID \"QueryEngine.QESession.13\", runs the\n"
    "sample query (customers and their shipped orders) on sample/zxqe_sample.sqlite beside this\n"
    "program through the SQLite driver zxdb_sqlite, and prints its command and rows. The\n"
    "registry is the folder ZX_REGISTRY_DIR names; unset, the folder \"registry\" beside this\n"
    "program.\n"
    "  -h, --help  print this and end\n";

} // namespace

int main(int argc, char** argv) {
    std::optional<std::string> engine;
    if (const std::optional<int> end = zxexample::readArguments(argc, argv, kUsage, engine))
        return *end;
    const std::filesystem::path folder = programFolder();
    const std::string path = engine ? *engine : (folder / "zxqe.so").string();
    return run(path, zx::toUtf16((folder / "sample" / "zxqe_sample.sqlite").string()));
}
