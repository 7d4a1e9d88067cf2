// The example's query on the sample database: a program that links the engine's driver layer
// directly, finds the SQLite driver zxdb_sqlite on the driver search path (this program's
// folder), logs on to the sample database, lists its tables, runs a query built as a driver
// query definition (customers joined to their orders, the shipped ones only, sorted by customer
// and date), prints the command and the rows as a small table, and logs off.
//
//     qesamplequery [--help] [database file]   (default: sample/zxqe_sample.sqlite beside it)
//
// Exit code 0 done, 1 failed, 2 wrong arguments (exampleargs.h).
#include "dbdll.h"
#include "dbdllinstancemap.h"
#include "exampleargs.h"
#include "exampletable.h"
#include "dberrorinfo.h"
#include "dllmain.h"
#include "qesession.h"
#include "searchpath.h"

#include "nqlib/sfilesys.h"
#include "nqlib/swcharstring.h"
#include "win/module.h"
#include "zxdb_shared/zxdb_datehelpers.h"
#include "zxdb_shared/zxdb_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using NQLib500::SWCharString;

namespace {

constexpr char16_t kDriverName[] = u"zxdb_sqlite.dll";
// Windows language id for US English; run passes it for all three language arguments of the DbDll
// constructor.
constexpr LCID kEnglish = 1033;

// Reports a failed driver call with the driver's message; false when it failed.
bool succeeded(const char* what, DbResult code, DbErrorInfo*& err) {
    // err is a reference because callers make the driver call inside the same argument list:
    // whichever argument is evaluated first, the pointer is read here, after the call has filled
    // it. A failure without a message still prints the numeric code.
    if (code != DbErr_NoError) {
        std::string message = err && err->message ? SWCharString(err->message).toUtf8() : "";
        std::fprintf(stderr, "qesamplequery: %s failed (%u) %s\n", what, unsigned(code),
                     message.c_str());
    }
    // Released on success as well as on failure, so callers can pass the same err variable to
    // their next driver call.
    ReleaseDbErrorInfo(err);
    return code == DbErr_NoError;
}

// Zeroed C heap memory with no constructor run, so it suits plain records that are then passed to
// their InitDb function. The memory pairs with std::free, as in equal(), not with delete.
template <class Record>
Record* allocate() {
    return static_cast<Record*>(std::calloc(1, sizeof(Record)));
}

// Appends to one of the definition's arrays of pointers.
template <class Element>
void append(Element**& array, uint32_t& count, Element* element) {
    // Grows by one slot per call. The first call passes a null array with count 0, which realloc
    // treats as a plain allocation of one pointer.
    auto* grown =
        static_cast<Element**>(std::realloc(array, (size_t(count) + 1) * sizeof(Element*)));
    // The result goes into a separate variable because realloc returns null on failure and leaves
    // the old block allocated. The program stops here rather than continue with an incomplete
    // definition.
    if (!grown)
        std::abort();
    array = grown;
    array[count++] = element;
}

// The query's definition, freed with it: every record on the C heap, as the engine makes them.
class SampleQuery {
public:
    // Both records are initialised first because append reads the definition's arrays and counts.
    // Tables come next, since each field record points at its table.
    SampleQuery() {
        InitDbQueryDefinition(&definition_);
        InitDbQueryOptions(&options_);
        DbTableInfo* customers = table(u"customers", u"c");
        DbTableInfo* orders = table(u"orders", u"o");
        // The order of the require calls fixes the result columns: name is ordinal 1, id 2,
        // order_date 3 and amount 4. runQuery binds by these ordinals and its table headings
        // follow the same order, so change them together.
        require(field(customers, u"name", QEStringValue));
        require(field(orders, u"id", QEInt64sValue));
        require(field(orders, u"order_date", QEDateValue));
        require(field(orders, u"amount", QECurrencyValue));

        // customers INNER JOIN orders ON o.customer_id = c.id
        DbLinkTreeNode* join = node(DbLinkTreeNode_JoinNode);
        // The join node exists before its two leaves because each leaf stores it as its parent.
        join->joinType = QEInnerJoin;
        join->fromSide = leaf(customers, join);
        join->toSide = leaf(orders, join);
        // Both field records are made just for this call; equal() copies them into the condition
        // and frees them.
        join->linkCondition = equal(field(orders, u"customer_id", QEInt64sValue),
                                    field(customers, u"id", QEInt64sValue), join);
        definition_.linkTree = join;

        // WHERE o.status = 'shipped'
        DbRangeInfo* selection = InitDbRangeInfo(allocate<DbRangeInfo>());
        // The whole selection is a single field range, so this one node is the root and has no
        // children to link.
        selection->nodeKind = DbRangeNode_FieldRange;
        selection->fieldRange = InitDbFieldRange(allocate<DbFieldRange>());
        selection->fieldRange->field = field(orders, u"status", QEStringValue);
        selection->fieldRange->rangeOperator = QESelectIfEqual;
        // The literal is duplicated so that the value holds a heap string like the rest of the
        // definition, not a pointer into the program's constants.
        selection->fieldRange->values = InitDbValueWithBuffer(
            allocate<DbValue>(), QEStringValue, DuplicateWideString(u"shipped"), false);
        definition_.recordSelection = selection;

        // ORDER BY c.name, o.order_date DESC
        sortBy(field(customers, u"name", QEStringValue), true);
        sortBy(field(orders, u"order_date", QEDateValue), false);
    }
    ~SampleQuery() {
        FreeDbQueryDefinition(&definition_);
        FreeDbQueryModifications(&options_);
    }
    // A copy would hold the same heap pointers, and both destructors would then free them.
    SampleQuery(const SampleQuery&) = delete;
    SampleQuery& operator=(const SampleQuery&) = delete;

    // Points into this object, so the SampleQuery must outlive each use of the pointer; runQuery
    // keeps it until all rows are read.
    const DbQueryDefinition* definition() const { return &definition_; }
    const DbQueryOptions* options() const { return &options_; }

private:
    // Registers the table in the definition and returns the same pointer, which the fields and
    // join leaves then share. Each of the three strings is a separate duplicate, even where the
    // text is equal.
    DbTableInfo* table(const char16_t* name, const char16_t* alias) {
        DbTableInfo* table = InitDbTableInfo(allocate<DbTableInfo>());
        table->tableName = DuplicateWideString(name);
        table->qualifiedName = DuplicateWideString(name);
        table->alias = DuplicateWideString(alias);
        table->isLinkable = 1;
        append(definition_.tables, definition_.nTables, table);
        return table;
    }
    // Makes a loose record that belongs to nothing yet. The caller has to hand it to require,
    // sortBy, a field range or equal().
    static DbFieldInfo* field(DbTableInfo* table, const char16_t* name, uint32_t valueType) {
        DbFieldInfo* field = InitDbFieldInfo(allocate<DbFieldInfo>());
        field->table = table;
        field->fieldName = DuplicateWideString(name);
        field->valueType = valueType;
        return field;
    }
    void require(DbFieldInfo* field) {
        append(definition_.requiredFields, definition_.nRequiredFields, field);
    }
    void sortBy(DbFieldInfo* field, bool ascending) {
        DbSortField* sort = InitDbSortField(allocate<DbSortField>());
        sort->field = field;
        sort->ascending = ascending ? 1 : 0;
        append(definition_.sortFields, definition_.nSortFields, sort);
    }
    static DbLinkTreeNode* node(int32_t kind) {
        DbLinkTreeNode* node = InitDbLinkTreeNode(allocate<DbLinkTreeNode>());
        node->nodeKind = kind;
        return node;
    }
    static DbLinkTreeNode* leaf(DbTableInfo* table, DbLinkTreeNode* parent) {
        DbLinkTreeNode* leaf = node(DbLinkTreeNode_TableNode);
        leaf->table = table;
        leaf->parent = parent;
        return leaf;
    }
    // left = right over two fields; the operands hold copies of the field records.
    static DbLinkCondition* equal(DbFieldInfo* left, DbFieldInfo* right, DbLinkTreeNode* owner) {
        DbLinkCondition* condition = InitDbLinkCondition(allocate<DbLinkCondition>());
        condition->nodeKind = DbLinkCondition_OperatorNode;
        condition->linkOperator = QEEqualLink;
        condition->ownerJoin = owner;
        // Addresses of the two child slots, so that one loop can build both operands: pass 0 fills
        // left, pass 1 fills right.
        DbLinkCondition** sides[] = {&condition->left, &condition->right};
        DbFieldInfo* fields[] = {left, right};
        for (int i = 0; i < 2; ++i) {
            DbLinkCondition* operand = InitDbLinkCondition(allocate<DbLinkCondition>());
            operand->nodeKind = DbLinkCondition_ValueNode;
            operand->value = InitDbValue(allocate<DbValue>(), QEUnknownValue);
            SetDbValueFieldInfo(operand->value, fields[i]);
            operand->parent = condition;
            *sides[i] = operand;
            // The operand now has its own copy, so the passed record is released, strings first
            // and then the record. Its table stays, as the definition holds it. A field already
            // given to require or sortBy must therefore never be passed here.
            FreeDbFieldInfoStrings(fields[i]);
            std::free(fields[i]);
        }
        return condition;
    }

    DbQueryDefinition definition_;
    DbQueryOptions options_;
};

// A value of the engine's buffer as text.
std::string valueText(uint32_t valueType, const void* buffer) {
    // Large enough for the numeric and date cases: a 64-bit integer needs at most 20 characters
    // plus the terminator.
    char text[64];
    switch (valueType) {
    case QEInt64sValue:
        std::snprintf(text, sizeof text, "%lld",
                      static_cast<long long>(*static_cast<const int64_t*>(buffer)));
        return text;
    case QECurrencyValue:
        // Currency arrives as a 64-bit integer counting ten-thousandths: 1234500 / 10000.0 prints
        // as 123.45.
        std::snprintf(text, sizeof text, "%.2f",
                      double(*static_cast<const int64_t*>(buffer)) / 10000.0);
        return text;
    case QEDateValue: {
        int16_t year = 0, month = 0, day = 0;
        GetDbDateYMD(static_cast<const DbDateTime*>(buffer), &year, &month, &day);
        // Zero padding keeps the dates the same width: year 2024, month 3, day 5 gives 2024-03-05.
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", int(year), int(month), int(day));
        return text;
    }
    case QEStringValue:
        return SWCharString(static_cast<const char16_t*>(buffer)).toUtf8();
    default:
        return "?";
    }
}

// The logon record with the one property the driver needs.
void setDataFile(DbLogonInfo& logon, const SWCharString& dataFile) {
    DbProperty property;
    InitDbProperty(&property);
    property.propertyName = DuplicateWideString(u"Data File");
    property.valueType = QEStringValue;
    SetDbValueBuffer(property.value, QEStringValue, DuplicateWideString(dataFile.c_str()), false);
    // The logon record receives a copy, so the local property and its duplicated strings are still
    // ours to free on the next line.
    AddDbPropertyCopy(logon.logonProperties, &property);
    FreeDbProperty(&property);
}

bool listTables(DbDll& dll, DbConnectionHandle connection) {
    DbRecordList<DbTableInfo> tables;
    DbErrorInfo* err = nullptr;
    if (!succeeded("listing the tables",
                   dll.fetchTableList(connection, nullptr, nullptr, 1, tables, &err), err))
        return false;
    std::printf("Tables:\n");
    // An empty list leaves just the heading and still counts as success.
    for (const auto& table : tables) {
        std::printf("  %s%s\n", SWCharString(table->qualifiedName).toUtf8().c_str(),
                    table->tableType == QETableType_View ? " (view)" : "");
    }
    return true;
}

bool runQuery(DbDll& dll, DbConnectionHandle connection) {
    SampleQuery query;
    DbErrorInfo* err = nullptr;
    SWCharString shown;
    // Built twice from the same definition: with true for the text printed here, and with false
    // below for the command that is executed.
    if (!succeeded(
            "building the command",
            dll.buildCommand(connection, query.definition(), query.options(), true, shown, &err),
            err))
        return false;
    std::printf("\nShipped orders by customer:\n  %s\n\n", shown.toUtf8().c_str());

    // The engine runs the command the driver builds for the definition, with the definition.
    SWCharString command;
    if (!succeeded(
            "building the command",
            dll.buildCommand(connection, query.definition(), query.options(), false, command, &err),
            err))
        return false;
    DbRowsetHandle rowset = nullptr;
    if (!succeeded("running the query",
                   dll.executeQuery(connection, QueryType_Tables, query.definition(),
                                    query.options(), command, 0, 0, nullptr, &rowset, nullptr,
                                    &err),
                   err))
        return false;

    const uint32_t nColumns = query.definition()->nRequiredFields;
    std::vector<DbFieldBinding> bindings(nColumns);
    bool ok = true;
    for (uint32_t c = 0; c < nColumns && ok; ++c) {
        DbClientBinding binding;
        binding.bindingKind = DbBinding_ByOrdinal;
        // Ordinals start at 1 while the vector starts at 0, so bindings[0] is column 1, the
        // customer name.
        binding.ordinal = c + 1;
        ok = succeeded("binding a field",
                       dll.bindToField(rowset, &binding, nullptr, &bindings[c], &err), err);
    }
    std::vector<std::vector<std::string>> rows;
    DbReadOptions options;
    InitDbReadOptions(&options);
    // The first pass asks for the first record and later passes for the next one. If a binding
    // failed, ok is already false and nothing is read.
    for (uint32_t direction = DbRead_First; ok; direction = DbRead_Next) {
        const DbResult read = dll.readRecord(rowset, direction, nullptr, &options, &err);
        // The end of the rows comes back as a result code other than DbErr_NoError, so it is
        // tested before succeeded(), which would report it as a failure. Skipping that call means
        // err has to be released here.
        if (read == DbErr_EndOfData) {
            ReleaseDbErrorInfo(err);
            break;
        }
        if (!(ok = succeeded("reading a record", read, err)))
            break;
        std::vector<std::string> row;
        for (uint32_t c = 0; c < nColumns && ok; ++c) {
            // Space offered to the driver for the value, aligned so that a 64-bit integer can be
            // read in place. buffer is passed by address and may point elsewhere after the call.
            alignas(8) unsigned char block[512];
            void* buffer = block;
            bool isNull = true;
            uint32_t valueType = 0;
            uint32_t flags = 0;
            ok = succeeded("reading a value",
                           dll.readFieldValue(rowset, bindings[c],
                                              query.definition()->requiredFields[c]->valueType, 0,
                                              &buffer, sizeof block, &isNull, &valueType, &flags,
                                              &err),
                           err);
            // A database null becomes an empty cell. valueText copies the value into a string, so
            // this has to come before the buffer is freed.
            row.push_back(!ok || isNull ? "" : valueText(valueType, buffer));
            // Frees the buffer only when it is no longer the stack block and the flags do not
            // forbid it.
            if (ok && !isNull && buffer != block && !(flags & DbValue_DoNotFreeBuffer))
                dll.freeFieldValue(buffer);
        }
        rows.push_back(std::move(row));
    }
    // Reached from both the normal end and a failed bind or read, so the bindings and then the
    // rowset are released on either path.
    for (DbFieldBinding binding : bindings)
        dll.freeFieldBinding(binding);
    dll.closeRowset(rowset, nullptr);
    // After a failure the rows collected so far are dropped, including a partly filled last one.
    if (ok) {
        zxexample::printTable({"Customer", "Order", "Date", "Amount"}, {false, true, false, true},
                              rows);
    }
    return ok;
}

int run(const SWCharString& dataFile) {
    // The driver search path the engine uses by default: this program's folder.
    SWCharString searchPath;
    GetDefaultSearchPath(searchPath, nullptr);
    DbRefPtr<DbDll> dll(new DbDll(kDriverName, kEnglish, kEnglish, kEnglish, searchPath,
                                  NQLib500::SFileSys::getTempDirname(), true, 0,
                                  &CQESession::driverServiceCallback, 0));
    DbErrorInfo* err = nullptr;
    // A constructor has no result code, so a driver that could not be loaded is detected here,
    // before any other call on it.
    if (!succeeded("loading the driver", dll->verifyInitialized(&err), err))
        return 1;
    SWCharString databaseType;
    dll->fetchDatabaseType(databaseType, nullptr);
    std::printf("Driver %s (%s) from the search path %s\n",
                SWCharString(kDriverName).toUtf8().c_str(), databaseType.toUtf8().c_str(),
                searchPath.toUtf8().c_str());

    DbLogonInfo logon;
    InitDbLogonInfo(&logon);
    setDataFile(logon, dataFile);
    DbRecordPtr<DbLogonInfo> updated;
    DbConnectionHandle connection = nullptr;
    // The outcome is stored first so that the logon record is freed whether or not the logon
    // worked.
    const bool loggedOn = succeeded(
        "logging on", dll->logonServer(&logon, updated, nullptr, u"", &connection, &err), err);
    FreeDbLogonInfo(&logon);
    if (!loggedOn)
        return 1;
    SWCharString server;
    dll->fetchServerName(connection, server, nullptr);
    std::printf("Logged on to %s\n\n", server.toUtf8().c_str());

    // The query is skipped when listing the tables fails, but the logoff below runs in both cases.
    const bool ok = listTables(*dll, connection) && runQuery(*dll, connection);
    // A failed logoff is reported on stderr and leaves the exit code as the listing and the query
    // set it.
    succeeded("logging off", dll->logoffServer(connection, &err), err);
    std::printf("Logged off\n");
    return ok ? 0 : 1;
}

constexpr const char* kUsage =
    "Usage: qesamplequery [--help] [DATABASE]\n"
    "Runs the sample query (customers and their shipped orders) on the SQLite database DATABASE\n"
    "(default: sample/zxqe_sample.sqlite beside this program) through the engine's driver layer\n"
    "and the SQLite driver zxdb_sqlite, and prints the command and the rows.\n"
    "  -h, --help  print this and end\n";

} // namespace

int main(int argc, char** argv) {
    std::optional<std::string> database;
    // A value here is an exit code that ends the program at once; an empty optional means carry
    // on, with database set if a path was given.
    if (const std::optional<int> end = zxexample::readArguments(argc, argv, kUsage, database))
        return *end;
    // The engine library linked into this program is attached as the engine module attaches
    // it, with the program's handle (its messages are the program's exported string table).
    HMODULE self = GetModuleHandleW(nullptr);
    // Windows calls DllMain by itself only for a DLL, so code linked into a program needs this
    // explicit call, made before run uses the engine.
    if (!DllMain(self, DLL_PROCESS_ATTACH, nullptr))
        return 1;
    SWCharString dataFile;
    if (database) {
        dataFile = SWCharString::fromUtf8(*database);
    } else {
        SWCharString folder;
        GetModuleDirectoryOfHandle(nullptr, folder);
        // Joined without a separator, so this relies on the folder text ending in one.
        dataFile = folder + u"sample/zxqe_sample.sqlite";
    }
    // Kept in a variable because the cleanup has to follow run: by then its DbRefPtr has let go of
    // the driver, the kept-alive drivers can be deleted, and the engine is detached last.
    const int result = run(dataFile);
    DeleteKeepAliveDbDlls();
    DllMain(self, DLL_PROCESS_DETACH, nullptr);
    return result;
}
