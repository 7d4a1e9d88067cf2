/*
 * Turns a fixed table of SQLite functions into a heap-allocated tree of records: categories, their
 * functions and the functions' arguments. makeServerFunctionList picks the categories whose
 * selection bit is asked for and hands each of their functions to fillFunction. Each record is
 * linked into its parent, and counted there, before its texts are allocated, so a build that fails
 * part way can be released as it stands.
 */
#include "serverfunctions.h"

#include "heaprecords.h"

#include "zxdb_shared/zxdb_dbapi.h"
#include "zxdb_shared/zxdb_records.h"

#include <initializer_list>

namespace zxsqlite {

namespace {

constexpr uint32_t kString = QEStringValue;
constexpr uint32_t kNumber = QENumberValue;
constexpr uint32_t kInteger = QEInt64sValue;
constexpr uint32_t kAny = QEUnknownValue;
// Goes into the attributes of a function that takes further arguments after the listed ones, such
// as coalesce with three values.
constexpr uint32_t kMany = QEServerFn_InfiniteParams;

struct Argument {
    const char16_t* name;
    uint32_t valueType;
};

// An argument has no mark for being optional, so one that SQLite lets a call leave out, such as
// the digits of round, is listed like a required one.
struct Function {
    const char16_t* name;
    uint32_t returnType;
    std::initializer_list<Argument> arguments;
    uint32_t attributes = 0;
};

struct Category {
    const char16_t* name;
    uint32_t selection;
    std::initializer_list<Function> functions;
};

// min and max stand here twice, because SQLite takes them as scalar functions with two or more
// arguments and as aggregates with one.
const std::initializer_list<Category> kCategories = {
    {u"String",
     kServerFunctions,
     {
         {u"upper", kString, {{u"text", kString}}},
         {u"lower", kString, {{u"text", kString}}},
         {u"length", kInteger, {{u"text", kString}}},
         {u"substr", kString, {{u"text", kString}, {u"start", kInteger}, {u"length", kInteger}}},
         {u"trim", kString, {{u"text", kString}}},
         {u"ltrim", kString, {{u"text", kString}}},
         {u"rtrim", kString, {{u"text", kString}}},
         {u"replace", kString, {{u"text", kString}, {u"find", kString}, {u"replacement", kString}}},
         {u"instr", kInteger, {{u"text", kString}, {u"find", kString}}},
         {u"printf", kString, {{u"format", kString}, {u"value", kAny}}, kMany},
         {u"coalesce", kAny, {{u"value", kAny}, {u"value", kAny}}, kMany},
         {u"ifnull", kAny, {{u"value", kAny}, {u"fallback", kAny}}},
     }},
    {u"Math",
     kServerFunctions,
     {
         {u"abs", kNumber, {{u"number", kNumber}}},
         {u"round", kNumber, {{u"number", kNumber}, {u"digits", kInteger}}},
         {u"ceil", kNumber, {{u"number", kNumber}}},
         {u"floor", kNumber, {{u"number", kNumber}}},
         {u"sqrt", kNumber, {{u"number", kNumber}}},
         {u"power", kNumber, {{u"base", kNumber}, {u"exponent", kNumber}}},
         {u"max", kAny, {{u"value", kAny}, {u"value", kAny}}, kMany},
         {u"min", kAny, {{u"value", kAny}, {u"value", kAny}}, kMany},
     }},
    {u"Date/Time",
     kServerFunctions,
     {
         {u"date", kString, {{u"value", kAny}}, kMany},
         {u"time", kString, {{u"value", kAny}}, kMany},
         {u"datetime", kString, {{u"value", kAny}}, kMany},
         {u"julianday", kNumber, {{u"value", kAny}}, kMany},
         {u"strftime", kString, {{u"format", kString}, {u"value", kAny}}, kMany},
     }},
    {u"Aggregate",
     kAggregateFunctions,
     {
         {u"sum", kNumber, {{u"value", kNumber}}},
         {u"total", kNumber, {{u"value", kNumber}}},
         {u"avg", kNumber, {{u"value", kNumber}}},
         {u"count", kInteger, {{u"value", kAny}}},
         {u"min", kAny, {{u"value", kAny}}},
         {u"max", kAny, {{u"value", kAny}}},
         {u"group_concat", kString, {{u"value", kAny}, {u"separator", kString}}},
         {u"stdev_samp", kNumber, {{u"value", kNumber}}},
         {u"stdev_pop", kNumber, {{u"value", kNumber}}},
         {u"var_samp", kNumber, {{u"value", kNumber}}},
         {u"var_pop", kNumber, {{u"value", kNumber}}},
     }},
};

// Fills a record already linked into its list, so that a failure part way releases it with the
// list.
void fillFunction(DbServerFunction& record, const Function& function) {
    record.size = sizeof(DbServerFunction);
    record.functionName = heapText(function.name);
    record.returnType = function.returnType;
    record.attributes = function.attributes;
    // The array has its full length from the start, while nArguments grows with each linked entry
    // and so counts only the slots that are filled.
    record.arguments = heapArray<DbServerFunctionArgument>(function.arguments.size());
    for (const Argument& argument : function.arguments) {
        auto* entry = heapRecord<DbServerFunctionArgument>();
        // Linked before heapText, which may throw: an entry not yet reachable from the record
        // would leak.
        record.arguments[record.nArguments++] = entry;
        entry->size = sizeof(DbServerFunctionArgument);
        entry->argumentName = heapText(argument.name);
        entry->valueType = argument.valueType;
    }
}

} // namespace

DbServerFunctionList* makeServerFunctionList(uint32_t selection) {
    // Stands before the try because a failure here leaves nothing to release.
    auto* list = heapRecord<DbServerFunctionList>();
    list->size = sizeof(DbServerFunctionList);
    try {
        // The array is allocated once, so the matching categories are counted first, with the same
        // test as in the filling loop. A selection of 1 gives three, 2 gives one, 3 gives all four
        // and 0 gives none.
        size_t wanted = 0;
        for (const Category& category : kCategories)
            wanted += (category.selection & selection) ? 1 : 0;
        list->categories = heapArray<DbServerFunctionCategory>(wanted);
        for (const Category& category : kCategories) {
            if (!(category.selection & selection))
                continue;
            auto* record = heapRecord<DbServerFunctionCategory>();
            list->categories[list->nCategories++] = record;
            record->size = sizeof(DbServerFunctionCategory);
            record->categoryName = heapText(category.name);
            record->functions = heapArray<DbServerFunction>(category.functions.size());
            for (const Function& function : category.functions) {
                auto* entry = heapRecord<DbServerFunction>();
                record->functions[record->nFunctions++] = entry;
                fillFunction(*entry, function);
            }
        }
    } catch (...) {
        releaseServerFunctionList(list);
        throw;
    }
    return list;
}

void releaseServerFunctionList(DbServerFunctionList* list) noexcept {
    // The contents go first, since they are reached through the list. The list record itself goes
    // to std::free, so heapRecord has to allocate it in a way that std::free accepts.
    FreeDbServerFunctionCategories(list);
    std::free(list);
}

} // namespace zxsqlite
