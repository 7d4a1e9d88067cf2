// The table of query cases over the sample database: each a driver query definition and the
// same query written by hand in SQL, whose rows it must give. Shared by the tests that run the
// definitions through the driver's entry points and those that run them through the engine's
// driver layer; the builders of the definitions' usual parts come with it.
#ifndef ZXDB_TESTS_QUERYCASES_H
#define ZXDB_TESTS_QUERYCASES_H

#include "handsql.h"
#include "querybuilder.h"

#include <functional>
#include <span>

namespace sqlitetest {

inline constexpr uint32_t kInt = QEInt64sValue;
inline constexpr uint32_t kText = QEStringValue;
inline constexpr uint32_t kNumber = QENumberValue;
inline constexpr uint32_t kMoney = QECurrencyValue;
inline constexpr uint32_t kDate = QEDateValue;
inline constexpr uint32_t kTime = QETimeValue;
inline constexpr uint32_t kDateTime = QEDatetimeValue;
inline constexpr uint32_t kFlag = QEBooleanValue;

struct QueryCase {
    const char* name;
    std::function<void(QueryBuilder&)> build;
    const char* handSql;
    // Whether the rows come in the order of the hand-written query; otherwise both sides are
    // compared sorted.
    bool ordered = false;
};

std::span<const QueryCase> queryCases();

// The rows of a case, sorted unless the case fixes their order.
Rows comparableRows(Rows rows, const QueryCase& queryCase);
// Whether the hand-written query of a case is meant to give no rows.
bool expectsNoRows(const QueryCase& queryCase);

// Customers with id and name required.
void customers(QueryBuilder& q, DbTableInfo*& c);
// Customers selected by one field range on a field of the customers table.
std::function<void(QueryBuilder&)> customersWhere(const char16_t* field, uint32_t type, uint32_t op,
                                                  std::function<DbValue*()> value);
// The orders grouped by customer with one summary, for TopN.
void ordersByCustomer(QueryBuilder& q, DbTableInfo*& o, uint32_t summary, uint32_t summaryType,
                      const char16_t* summarised);
// Frees a field record that a builder only copied from.
void freeField(DbFieldInfo* field);

} // namespace sqlitetest

#endif
