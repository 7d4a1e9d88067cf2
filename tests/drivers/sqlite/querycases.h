// The table of query cases over the sample database: each a driver query definition and the
// same query written by hand in SQL, whose rows it must give. Shared by the tests that run the
// definitions through the driver's entry points and those that run them through the engine's
// driver layer; the builders of the definitions' usual parts come with it. Beside its definition
// a case says the same query through the engine's object model (objectquery.h), for the
// planner's tests; cases the object model cannot say are driver-only.
#ifndef ZXDB_TESTS_QUERYCASES_H
#define ZXDB_TESTS_QUERYCASES_H

#include "handsql.h"
#include "objectquery.h"
#include "querybuilder.h"

#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace sqlitetest {

inline constexpr uint32_t kInt = QEInt64sValue;
inline constexpr uint32_t kText = QEStringValue;
inline constexpr uint32_t kNumber = QENumberValue;
inline constexpr uint32_t kMoney = QECurrencyValue;
inline constexpr uint32_t kDate = QEDateValue;
inline constexpr uint32_t kTime = QETimeValue;
inline constexpr uint32_t kDateTime = QEDatetimeValue;
inline constexpr uint32_t kFlag = QEBooleanValue;

using DriverBuilder = std::function<void(QueryBuilder&)>;
using ObjectBuilder = std::function<void(ObjectQuery&)>;

// A case's query said both ways.
struct CaseBuilders {
    DriverBuilder build;
    ObjectBuilder objectModel;
};

struct QueryCase {
    QueryCase(const char* caseName, CaseBuilders builders, const char* sql, bool inOrder = false)
        : name(caseName), build(std::move(builders.build)),
          objectModel(std::move(builders.objectModel)), handSql(sql), ordered(inOrder) {}
    QueryCase(const char* caseName, DriverBuilder driver, const char* sql, bool inOrder = false,
              ObjectBuilder objectBuilder = {})
        : name(caseName), build(std::move(driver)), objectModel(std::move(objectBuilder)),
          handSql(sql), ordered(inOrder) {}

    const char* name;
    DriverBuilder build;
    // Empty for a driver-only case.
    ObjectBuilder objectModel;
    const char* handSql;
    // Whether the rows come in the order of the hand-written query; otherwise both sides are
    // compared sorted.
    bool ordered = false;
};

// An operand of a selection said both ways; an empty one stands for none.
struct Operand {
    std::function<DbValue*()> driver;
    std::function<ObjectQuery::Value(ObjectQuery&)> object;
};

namespace operand {
Operand none();
Operand integer(int64_t value);
Operand real(double value);
Operand text(const std::u16string& value);
Operand date(int16_t year, int16_t month, int16_t day);
Operand time(int32_t hour, int32_t minute, int32_t second);
Operand empty();
Operand list(std::vector<Operand> values);
Operand range(Operand start, bool startInclusive, Operand end, bool endInclusive);
} // namespace operand

std::span<const QueryCase> queryCases();
// The cases that say their query through the object model too.
std::vector<QueryCase> objectModelCases();

// A case in a test's failure message: its name.
void PrintTo(const QueryCase& queryCase, std::ostream* out);

// The rows of a case, sorted unless the case fixes their order.
Rows comparableRows(Rows rows, const QueryCase& queryCase);
// Whether the hand-written query of a case is meant to give no rows.
bool expectsNoRows(const QueryCase& queryCase);

// Customers with id and name required.
void customers(QueryBuilder& q, DbTableInfo*& c);
// Customers selected by one field range on a field of the customers table.
CaseBuilders customersWhere(const char16_t* field, uint32_t type, uint32_t op, Operand value);
// The orders grouped by customer with one summary, for TopN.
void ordersByCustomer(QueryBuilder& q, DbTableInfo*& o, uint32_t summary, uint32_t summaryType,
                      const char16_t* summarised);
// Frees a field record that a builder only copied from.
void freeField(DbFieldInfo* field);

} // namespace sqlitetest

#endif
