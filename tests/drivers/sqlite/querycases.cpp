/*
 * Holds the table of query cases, each pairing a query built for the driver with hand-written SQL
 * that selects the expected rows. A case stores closures and not finished queries: the driver
 * closure fills a QueryBuilder, and the object closure, where there is one, makes the same query
 * through ObjectQuery. Operands follow the same scheme with one maker per form. Helpers produce
 * the cases that share a shape; the rest are written out in the table. queryCases hands out the
 * whole table and objectModelCases the entries that have both forms, while comparableRows and
 * expectsNoRows help to compare results.
 */
#include "querycases.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace sqlitetest {

// Returns the table through `c` so that a case can make more fields on it. The required order id,
// name must match the column order of the hand SQL that goes with it.
void customers(QueryBuilder& q, DbTableInfo*& c) {
    c = q.table(u"customers", u"c");
    q.require(newField(c, u"id", kInt)).require(newField(c, u"name", kText));
}

namespace operand {

// Both makers stay empty functions. driverValue and objectValue turn that into a null pointer and
// a default Value, and range reads it as an open end.
Operand none() {
    return {};
}

// The number is captured by copy in two closures. The driver closure makes a new record on each
// call, because the definition it goes into frees it; a stored DbValue could serve only one build.
Operand integer(int64_t value) {
    return {[=] { return integerValue(value); }, [=](ObjectQuery& q) { return q.integer(value); }};
}

Operand real(double value) {
    return {[=] { return realValue(value); }, [=](ObjectQuery& q) { return q.real(value); }};
}

// Both closures hold their own copy of the string, so the argument may be a temporary.
Operand text(const std::u16string& value) {
    return {[=] { return textValue(value); }, [=](ObjectQuery& q) { return q.text(value); }};
}

// Both closures pass year, month and day on unchanged; turning them into a Julian day is left to
// dateValue on the driver side.
Operand date(int16_t year, int16_t month, int16_t day) {
    return {[=] { return dateValue(year, month, day); },
            [=](ObjectQuery& q) { return q.date(year, month, day); }};
}

Operand time(int32_t hour, int32_t minute, int32_t second) {
    return {[=] { return timeValue(hour, minute, second); },
            [=](ObjectQuery& q) { return q.time(hour, minute, second); }};
}

// An operand that is present but has no value, unlike none(): the driver gets a record here and a
// null pointer there. The cases use it for comparisons with no value, and none() for the null
// tests.
Operand empty() {
    return {emptyValue, [](ObjectQuery& q) { return q.empty(); }};
}

// The entries are captured as operands, not as values, so a build makes them afresh along with the
// list. Entries may themselves be ranges, as in the case "list of ranges".
Operand list(std::vector<Operand> values) {
    return {[=] {
                std::vector<DbValue*> made;
                // Entries are called without a check, so none() must not stand in a list: calling
                // an empty std::function throws std::bad_function_call. An entry without a value
                // is written as empty().
                for (const Operand& value : values)
                    made.push_back(value.driver());
                // listValue takes over the records gathered in `made`; the vector itself held only
                // pointers.
                return listValue(made);
            },
            [=](ObjectQuery& q) {
                std::vector<ObjectQuery::Value> made;
                // Entries are made through the same `q` that makes the list, since the Value
                // handles belong to that query.
                for (const Operand& value : values)
                    made.push_back(value.object(q));
                return q.list(made);
            }};
}

// Either end may be none(), which leaves that side unbounded; its inclusive flag then has no bound
// to apply to. range(1200, false, none, false) stands for > 1200.
Operand range(Operand start, bool startInclusive, Operand end, bool endInclusive) {
    return {[=] {
                // rangeValue consumes both records, so nothing is left to free here.
                return rangeValue(start.driver ? start.driver() : nullptr, startInclusive,
                                  end.driver ? end.driver() : nullptr, endInclusive);
            },
            [=](ObjectQuery& q) {
                return q.range(start.object ? start.object(q) : ObjectQuery::Value{},
                               startInclusive, end.object ? end.object(q) : ObjectQuery::Value{},
                               endInclusive);
            }};
}

} // namespace operand

namespace {

// The check is needed for "is null" and "not is null", whose operand is none(): the field range
// then gets a null value pointer.
DbValue* driverValue(const Operand& value) {
    return value.driver ? value.driver() : nullptr;
}

// The object-model counterpart of driverValue: a default Value takes the place of the null
// pointer.
ObjectQuery::Value objectValue(const Operand& value, ObjectQuery& q) {
    return value.object ? value.object(q) : ObjectQuery::Value{};
}

// The object model's customers with id and name required.
ObjectQuery::Table customers(ObjectQuery& q) {
    // The alias must be c as in the driver form, because modifications and expression texts name
    // it, for example "c.id < 3".
    ObjectQuery::Table c = q.table(u"customers", u"c");
    q.require(q.field(c, u"id"));
    q.require(q.field(c, u"name"));
    return c;
}

// The object model's orders grouped by customer with one summary.
ObjectQuery::Table ordersByCustomer(ObjectQuery& q, uint32_t summary, const char16_t* summarised,
                                    ObjectQuery::Field& summaryField) {
    // Hands the summary back through `summaryField`, so that a having, a sort or a TopN can refer
    // to the very field that was required.
    ObjectQuery::Table o = q.table(u"orders", u"o");
    summaryField = q.summary(q.field(o, summarised), summary);
    // The customer is required before the summary, which fixes the columns as customer_id,
    // summary. The driver's ordersByCustomer uses the same order, and hand SQL such as ORDER BY 2
    // counts on it.
    q.require(q.field(o, u"customer_id"));
    q.require(summaryField);
    q.groupBy(q.field(o, u"customer_id"));
    return o;
}

// The orders grouped by customer with one summary, ranked by it.
ObjectBuilder topByCustomer(uint32_t summary, const char16_t* summarised, bool top, int32_t count,
                            bool ties) {
    // The closure captures `summarised` as a bare pointer, so the argument must outlive the case
    // table; string literals do.
    return [=](ObjectQuery& q) {
        ObjectQuery::Field total;
        // Must run before topN, as it creates the table and fills `total`.
        ObjectQuery::Table o = ordersByCustomer(q, summary, summarised, total);
        q.topN(q.field(o, u"customer_id"), total, top, count, ties);
    };
}

// One table's id and another field required, selected by a field range on that field.
CaseBuilders tableWhere(const char16_t* table, const char16_t* alias, const char16_t* required,
                        const char16_t* field, uint32_t type, uint32_t op, Operand value) {
    // `table`, `alias`, `required` and `field` are captured as pointers and read at each build, so
    // they have to be string literals or live equally long. The operand is captured by copy.
    return {[=](QueryBuilder& q) {
                DbTableInfo* t = q.table(table, alias);
                // `type` serves both the required field and the tested one, so a caller that
                // passes two different names must pick fields of the same type.
                q.require(newField(t, u"id", kInt)).require(newField(t, required, type));
                // The tested field gets a record of its own even if the same name was just
                // required: the selection node and the definition each own theirs.
                q.where(fieldRange(newField(t, field, type), op, driverValue(value)));
            },
            [=](ObjectQuery& q) {
                ObjectQuery::Table t = q.table(table, alias);
                q.require(q.field(t, u"id"));
                q.require(q.field(t, required));
                // No types are passed in this form; the field is looked up by name on the table.
                q.where(q.fieldRange(q.field(t, field), op, objectValue(value, q)));
            }};
}

} // namespace

// The usual shape for operator cases: id and name stay the output while one condition on `field`
// varies. `type` must suit the column, since newField records it without looking at the table.
CaseBuilders customersWhere(const char16_t* field, uint32_t type, uint32_t op, Operand value) {
    return {[=](QueryBuilder& q) {
                DbTableInfo* c = nullptr;
                customers(q, c);
                // driverValue is called at build time, giving this definition a value record of
                // its own.
                q.where(fieldRange(newField(c, field, type), op, driverValue(value)));
            },
            [=](ObjectQuery& q) {
                ObjectQuery::Table c = customers(q);
                q.where(q.fieldRange(q.field(c, field), op, objectValue(value, q)));
            }};
}

// For fields lent by reference to fieldValue or fieldOperand, which never enter the definition.
// The strings go first, as they are reached through the record. The table the field points to
// stays with the definition.
void freeField(DbFieldInfo* field) {
    FreeDbFieldInfoStrings(field);
    std::free(field);
}

// `summaryType` is the result type: a sum over amount is passed as kMoney, a count over id as
// kInt. The table comes back through `o` for further fields.
void ordersByCustomer(QueryBuilder& q, DbTableInfo*& o, uint32_t summary, uint32_t summaryType,
                      const char16_t* summarised) {
    o = q.table(u"orders", u"o");
    // customer_id is made twice, once as a required field and once as a group field, because each
    // list owns its records.
    q.require(newField(o, u"customer_id", kInt))
        .require(newField(o, summarised, summaryType, summary))
        .groupBy(newField(o, u"customer_id", kInt));
}

// Works on its own copy of the rows. Sorting drops no duplicates, so a row that comes back twice
// still counts twice. Both results of a comparison must pass through here, or their orders will
// not match.
Rows comparableRows(Rows rows, const QueryCase& queryCase) {
    // Rows of an ordered case are left alone, as their order is part of the expectation.
    if (!queryCase.ordered)
        std::sort(rows.begin(), rows.end());
    return rows;
}

// Tells the cases whose empty result is intended from those where no rows would mean that the test
// data fails to exercise the query.
bool expectsNoRows(const QueryCase& queryCase) {
    // A plain text search: hand SQL that is to yield nothing must contain exactly "WHERE 0". A
    // condition that merely begins with 0, such as "WHERE 0 < id", would match as well and must be
    // written another way.
    return std::string(queryCase.handSql).find("WHERE 0") != std::string::npos;
}

namespace {

// Name is both the required and the tested field. The product names contain characters such as %
// and *, which the pattern cases need.
CaseBuilders productsWhere(uint32_t op, Operand value) {
    return tableWhere(u"products", u"p", u"name", u"name", kText, op, std::move(value));
}

// The tested field is also the second output column, so the hand SQL for the date cases selects
// date(order_date) next to id.
CaseBuilders ordersWhere(const char16_t* field, uint32_t type, uint32_t op, Operand value) {
    return tableWhere(u"orders", u"o", field, field, type, op, std::move(value));
}

// Customers joined to orders with one join type, on o.customer_id = c.id.
CaseBuilders customersJoinOrders(uint32_t joinType) {
    // Customers are the from side and orders the to side, so a left outer join keeps customers
    // without orders and a right outer join keeps orders without a customer. The hand SQL for the
    // right join swaps the tables and uses LEFT JOIN. For the full join it adds the orders whose
    // customer_id is null, which is enough as long as other orders name an existing customer.
    return {[=](QueryBuilder& q) {
                DbTableInfo* c = q.table(u"customers", u"c");
                DbTableInfo* o = q.table(u"orders", u"o");
                q.require(newField(c, u"name", kText))
                    .require(newField(o, u"id", kInt))
                    .require(newField(o, u"amount", kMoney));
                // These two fields serve only the link condition. fieldOperand borrows them, so
                // they are freed by hand below, after the tree has been built.
                DbFieldInfo* orderCustomer = newField(o, u"customer_id", kInt);
                DbFieldInfo* customerId = newField(c, u"id", kInt);
                // The condition names the orders field first although customers are the from side.
                // What the join type keeps is decided by the leaf order, not by the order of the
                // operands.
                q.joins(join(joinType, leaf(c), leaf(o),
                             linkOperator(QEEqualLink, fieldOperand(*orderCustomer),
                                          fieldOperand(*customerId))));
                FreeDbFieldInfoStrings(orderCustomer);
                std::free(orderCustomer);
                FreeDbFieldInfoStrings(customerId);
                std::free(customerId);
            },
            [=](ObjectQuery& q) {
                ObjectQuery::Table c = q.table(u"customers", u"c");
                ObjectQuery::Table o = q.table(u"orders", u"o");
                q.require(q.field(c, u"name"));
                q.require(q.field(o, u"id"));
                q.require(q.field(o, u"amount"));
                // from and to follow the driver form's sides, customers then orders. Swapping them
                // would turn the meaning of the left and right outer joins around.
                q.link(q.field(c, u"id"), q.field(o, u"customer_id"), QEEqualLink, joinType);
            }};
}

// Orders grouped by customer with one summary of their amount.
CaseBuilders summaryByCustomer(uint32_t summary, uint32_t type) {
    // `type` is what the summary returns and varies with the operation: kMoney for a sum, kNumber
    // for an average, kInt for a count.
    return {[=](QueryBuilder& q) {
                DbTableInfo* o = q.table(u"orders", u"o");
                // The hand SQL spells variance out with sums. For amounts 1 and 3 the squares add
                // up to 10 and the squared sum over the count is 16 / 2 = 8, leaving 2: divided by
                // n - 1 = 1 the sample variance is 2, divided by n = 2 the population variance is
                // 1. With one amount, n - 1 is 0 and SQLite yields NULL.
                q.require(newField(o, u"customer_id", kInt))
                    .require(newField(o, u"amount", type, summary))
                    .groupBy(newField(o, u"customer_id", kInt));
            },
            [=](ObjectQuery& q) {
                // `total` is only needed to satisfy the helper; nothing here refers to the summary
                // again.
                ObjectQuery::Field total;
                ordersByCustomer(q, summary, u"amount", total);
            }};
}

// An entry's true flag means that row order counts, and an entry without an object builder is
// driver-only. Required fields must follow the hand SQL's column order. In Like patterns * matches
// a run of characters, ? a single one, and a backslash makes the next character literal, while %
// and _ are ordinary: "*100%" must find just 'Bolt 100%'. Start With has no wildcards, so "Dye*"
// looks for a real star. Text compares without case, hence lower() in the hand SQL. In SQL a
// comparison with NULL is not true, so the negated operators also leave out null columns.
const QueryCase kCases[] = {
    // ---- Range operators with single values ----
    {"equal", customersWhere(u"id", kInt, QESelectIfEqual, operand::integer(3)),
     "SELECT id, name FROM customers WHERE id = 3"},
    {"not equal", customersWhere(u"id", kInt, QESelectIfNotEqual, operand::integer(3)),
     "SELECT id, name FROM customers WHERE id <> 3"},
    {"less than",
     customersWhere(u"credit_limit", kNumber, QESelectIfLessThan, operand::real(1500)),
     "SELECT id, name FROM customers WHERE credit_limit < 1500"},
    {"not less than",
     customersWhere(u"credit_limit", kNumber, QESelectIfNotLessThan,
                    operand::real(1500)),
     "SELECT id, name FROM customers WHERE credit_limit >= 1500"},
    {"greater than, text without case",
     customersWhere(u"name", kText, QESelectIfGreaterThan, operand::text(u"C")),
     "SELECT id, name FROM customers WHERE lower(name) > 'c'"},
    {"not greater than",
     customersWhere(u"name", kText, QESelectIfNotGreaterThan, operand::text(u"c")),
     "SELECT id, name FROM customers WHERE lower(name) <= 'c'"},
    {"equal text without case",
     customersWhere(u"city", kText, QESelectIfEqual, operand::text(u"LYON")),
     "SELECT id, name FROM customers WHERE lower(city) = 'lyon'"},
    {"like", customersWhere(u"name", kText, QESelectIfLike, operand::text(u"*O*")),
     "SELECT id, name FROM customers WHERE instr(lower(name), 'o') > 0"},
    {"like with one character",
     customersWhere(u"name", kText, QESelectIfLike, operand::text(u"birch? ltd")),
     "SELECT id, name FROM customers WHERE id = 3"},
    {"like takes % and _ as they are",
     productsWhere(QESelectIfLike, operand::text(u"*100%")),
     "SELECT id, name FROM products WHERE name = 'Bolt 100%'"},
    {"like with an escaped star",
     productsWhere(QESelectIfLike, operand::text(u"Dye\\*Blue")),
     "SELECT id, name FROM products WHERE name = 'Dye*Blue'"},
    {"like with a trailing escape",
     productsWhere(QESelectIfLike, operand::text(u"Canvas_Roll\\")),
     "SELECT id, name FROM products WHERE name = 'Canvas_Roll'"},
    {"underscore is no wildcard",
     productsWhere(QESelectIfLike, operand::text(u"Canvas_*")),
     "SELECT id, name FROM products WHERE name = 'Canvas_Roll'"},
    {"not like",
     customersWhere(u"name", kText, QESelectIfNotLike, operand::text(u"*o*")),
     "SELECT id, name FROM customers WHERE instr(lower(name), 'o') = 0"},
    {"start with",
     customersWhere(u"name", kText, QESelectIfStartWith, operand::text(u"b")),
     "SELECT id, name FROM customers WHERE id = 3"},
    {"start with wildcards taken as they are",
     productsWhere(QESelectIfStartWith, operand::text(u"Dye*")),
     "SELECT id, name FROM products WHERE id = 4"},
    {"start with nothing",
     customersWhere(u"city", kText, QESelectIfStartWith, operand::text(u"")),
     "SELECT id, name FROM customers WHERE city IS NOT NULL"},
    {"not start with",
     customersWhere(u"city", kText, QESelectIfNotStartWith, operand::text(u"b")),
     "SELECT id, name FROM customers WHERE city NOT LIKE 'b%'"},
    {"is null", customersWhere(u"city", kText, QESelectIfIsNull, operand::none()),
     "SELECT id, name FROM customers WHERE city IS NULL"},
    {"not is null", customersWhere(u"credit_limit", kNumber, QESelectIfNotIsNull, operand::none()),
     "SELECT id, name FROM customers WHERE credit_limit IS NOT NULL"},
    {"equal to no value", customersWhere(u"id", kInt, QESelectIfEqual, operand::empty()),
     "SELECT id, name FROM customers WHERE 0"},
    {"not equal to no value", customersWhere(u"city", kText, QESelectIfNotEqual, operand::empty()),
     "SELECT id, name FROM customers WHERE city IS NOT NULL"},
    // ---- Lists ----
    {"equal to a list",
     customersWhere(u"id", kInt, QESelectIfEqual,
                    operand::list({operand::integer(1), operand::integer(3), operand::integer(5)})),
     "SELECT id, name FROM customers WHERE id IN (1, 3, 5)"},
    {"not equal to a list",
     customersWhere(u"city", kText, QESelectIfNotEqual,
                    operand::list({operand::text(u"bergen"), operand::text(u"LYON")})),
     "SELECT id, name FROM customers WHERE lower(city) NOT IN ('bergen', 'lyon')"},
    {"like a list",
     customersWhere(u"name", kText, QESelectIfLike,
                    operand::list({operand::text(u"A*"), operand::text(u"* Co")})),
     "SELECT id, name FROM customers WHERE name LIKE 'a%' OR name LIKE '% co'"},
    {"start with a list",
     customersWhere(u"name", kText, QESelectIfStartWith,
                    operand::list({operand::text(u"dune"), operand::text(u"elm")})),
     "SELECT id, name FROM customers WHERE id IN (5, 6)"},
    {"list of one",
     customersWhere(u"id", kInt, QESelectIfEqual, operand::list({operand::integer(2)})),
     "SELECT id, name FROM customers WHERE id = 2"},
    {"list with an empty entry",
     customersWhere(u"id", kInt, QESelectIfEqual,
                    operand::list({operand::empty(), operand::integer(4)})),
     "SELECT id, name FROM customers WHERE id = 4"},
    {"list of ranges",
     customersWhere(u"id", kInt, QESelectIfEqual,
                    operand::list({operand::range(operand::integer(1), true, operand::integer(2), true),
                                          operand::range(operand::integer(5), true, operand::none(), true)})),
     "SELECT id, name FROM customers WHERE id <= 2 OR id >= 5"},
    // ---- Ranges ----
    {"range with both ends",
     customersWhere(u"credit_limit", kNumber, QESelectIfEqual,
                    operand::range(operand::real(800), true, operand::real(2500), true)),
     "SELECT id, name FROM customers WHERE credit_limit BETWEEN 800 AND 2500"},
    {"range without its ends",
     customersWhere(u"credit_limit", kNumber, QESelectIfEqual,
                    operand::range(operand::real(800), false, operand::real(2500), false)),
     "SELECT id, name FROM customers WHERE credit_limit > 800 AND credit_limit < 2500"},
    {"range open above",
     customersWhere(u"credit_limit", kNumber, QESelectIfEqual,
                    operand::range(operand::integer(1200), false, operand::none(), false)),
     "SELECT id, name FROM customers WHERE credit_limit > 1200"},
    {"range open below",
     customersWhere(u"credit_limit", kNumber, QESelectIfEqual,
                    operand::range(operand::none(), false, operand::integer(800), true)),
     "SELECT id, name FROM customers WHERE credit_limit <= 800"},
    {"range without bounds",
     customersWhere(u"credit_limit", kNumber, QESelectIfEqual,
                    operand::range(operand::none(), true, operand::none(), true)),
     "SELECT id, name FROM customers WHERE credit_limit IS NOT NULL"},
    {"not in a range",
     customersWhere(u"credit_limit", kNumber, QESelectIfNotEqual,
                    operand::range(operand::real(800), true, operand::real(2500), true)),
     "SELECT id, name FROM customers WHERE credit_limit NOT BETWEEN 800 AND 2500"},
    {"text range",
     customersWhere(u"name", kText, QESelectIfEqual,
                    operand::range(operand::text(u"b"), true, operand::text(u"D"), false)),
     "SELECT id, name FROM customers WHERE lower(name) >= 'b' AND lower(name) < 'd'"},
    // ---- Dates in mixed storage ----
    {"date equal, stored as a Julian day",
     ordersWhere(u"order_date", kDate, QESelectIfEqual, operand::date(2023, 1, 7)),
     "SELECT id, date(order_date) FROM orders WHERE date(order_date) = '2023-01-07'"},
    {"date range over text and Julian days",
     ordersWhere(
         u"order_date", kDate, QESelectIfEqual,
         operand::range(operand::date(2023, 1, 6), true, operand::date(2023, 2, 15), true)),
     "SELECT id, date(order_date) FROM orders "
     "WHERE date(order_date) BETWEEN '2023-01-06' AND '2023-02-15'"},
    {"date before",
     ordersWhere(u"order_date", kDate, QESelectIfLessThan, operand::date(2023, 2, 10)),
     "SELECT id, date(order_date) FROM orders WHERE date(order_date) < '2023-02-10'"},
    {"date in a list",
     ordersWhere(u"order_date", kDate, QESelectIfEqual,
                 operand::list({operand::date(2023, 2, 15), operand::date(2023, 4, 1)})),
     "SELECT id, date(order_date) FROM orders "
     "WHERE date(order_date) IN ('2023-02-15', '2023-04-01')"},
    {"date-time not before",
     [](QueryBuilder& q) {
         // The one date-time comparison with a literal. Midnight is passed as 0 seconds, not as
         // the -1 of a plain date, and Not Less Than includes the bound itself: a customer joined
         // at 2021-01-15 00:00:00 belongs to the result.
         DbTableInfo* c = q.table(u"customers", u"c");
         q.require(newField(c, u"id", kInt)).require(newField(c, u"joined", kDateTime));
         q.where(fieldRange(newField(c, u"joined", kDateTime), QESelectIfNotLessThan,
                            dateTimeValue(2021, 1, 15, 0, 0, 0)));
     },
     "SELECT id, datetime(joined) FROM customers WHERE datetime(joined) >= '2021-01-15 00:00:00'", false, [](ObjectQuery& q) {
         ObjectQuery::Table c = q.table(u"customers", u"c");
         q.require(q.field(c, u"id"));
         q.require(q.field(c, u"joined"));
         // The operand is a date-time here too; q.date would give the field range a value of
         // another kind.
         q.where(q.fieldRange(q.field(c, u"joined"), QESelectIfNotLessThan,
                              q.dateTime(2021, 1, 15, 0, 0, 0)));
     }},
    {"time before",
     ordersWhere(u"ship_time", kTime, QESelectIfLessThan, operand::time(10, 0, 0)),
     "SELECT id, time(ship_time) FROM orders WHERE time(ship_time) < '10:00:00'"},
    // ---- Other operands ----
    {"field against another field",
     [](QueryBuilder& q) {
         // Compares two columns of one row, with no constant involved. stock is typed as a 16-bit
         // integer and price as a number, so the comparison also crosses value types.
         DbTableInfo* p = q.table(u"products", u"p");
         q.require(newField(p, u"id", kInt)).require(newField(p, u"name", kText));
         // price is made apart from the other fields because fieldValue only borrows it; it can be
         // freed as soon as the selection has been built.
         DbFieldInfo* price = newField(p, u"price", kNumber);
         q.where(fieldRange(newField(p, u"stock", QEInt16sValue), QESelectIfGreaterThan,
                            fieldValue(*price)));
         freeField(price);
     },
     "SELECT id, name FROM products WHERE stock > price", false, [](ObjectQuery& q) {
         ObjectQuery::Table p = q.table(u"products", u"p");
         q.require(q.field(p, u"id"));
         q.require(q.field(p, u"name"));
         // Nothing is freed in this form, since `q` keeps the fields it hands out.
         q.where(q.fieldRange(q.field(p, u"stock"), QESelectIfGreaterThan,
                              q.fieldValue(q.field(p, u"price"))));
     }},
    {"parameter value",
     [](QueryBuilder& q) {
         // The parameter is registered as "Customer" and used as "customer", so the case holds
         // only if names are matched without regard to case.
         DbTableInfo* c = nullptr;
         customers(q, c);
         // Defines the parameter and its value in the definition. The parameterValue below carries
         // only a name, and the two meet when the query is processed.
         q.parameter(u"Customer", integerValue(2));
         q.where(
             fieldRange(newField(c, u"id", kInt), QESelectIfEqual, parameterValue(u"customer")));
     },
     "SELECT id, name FROM customers WHERE id = 2", false, [](ObjectQuery& q) {
         ObjectQuery::Table c = customers(q);
         // q.parameter defines the parameter and returns the operand in one step, so there is no
         // second name to vary here.
         q.where(q.fieldRange(q.field(c, u"id"), QESelectIfEqual,
                              q.parameter(c, u"Customer", q.integer(2))));
     }},
    {"parameter holding a list",
     [](QueryBuilder& q) {
         // The parameter's value is a list, so an Equal against it must act as membership, id IN
         // (2, 6), just as for a list written directly as the operand.
         DbTableInfo* c = nullptr;
         customers(q, c);
         q.parameter(u"Ids", listValue({integerValue(2), integerValue(6)}));
         q.where(fieldRange(newField(c, u"id", kInt), QESelectIfEqual, parameterValue(u"Ids")));
     },
     "SELECT id, name FROM customers WHERE id IN (2, 6)", false, [](ObjectQuery& q) {
         ObjectQuery::Table c = customers(q);
         q.where(q.fieldRange(q.field(c, u"id"), QESelectIfEqual,
                              q.parameter(c, u"Ids", q.list({q.integer(2), q.integer(6)}))));
     }},
    // ---- And, Or ----
    {"and of ors",
     [](QueryBuilder& q) {
         // The Or is nested as one child of the And. If the grouping were lost, NO OR fr AND
         // credit > 1000 would let in customers from NO with a low credit limit. "fr" is in lower
         // case while the hand SQL has 'FR', so matching without case is covered inside a nested
         // node too.
         DbTableInfo* c = nullptr;
         customers(q, c);
         q.where(andNode(
             {orNode(
                  {fieldRange(newField(c, u"country", kText), QESelectIfEqual, textValue(u"NO")),
                   fieldRange(newField(c, u"country", kText), QESelectIfEqual, textValue(u"fr"))}),
              fieldRange(newField(c, u"credit_limit", kNumber), QESelectIfGreaterThan,
                         realValue(1000))}));
     },
     "SELECT id, name FROM customers WHERE country IN ('NO', 'FR') AND credit_limit > 1000", false, [](ObjectQuery& q) {
         // The same nesting as in the driver form; the inner Or has to be made first, because
         // andNode takes finished nodes.
         ObjectQuery::Table c = customers(q);
         q.where(q.andNode(
             {q.orNode({q.fieldRange(q.field(c, u"country"), QESelectIfEqual, q.text(u"NO")),
                        q.fieldRange(q.field(c, u"country"), QESelectIfEqual, q.text(u"fr"))}),
              q.fieldRange(q.field(c, u"credit_limit"), QESelectIfGreaterThan, q.real(1000))}));
     }},
    {"or of ands",
     [](QueryBuilder& q) {
         // The reverse nesting: the customer with id 6 qualifies whatever its city or flag. The
         // flag is compared with the integer 0, not with a value of flag type.
         DbTableInfo* c = nullptr;
         customers(q, c);
         q.where(orNode(
             {andNode(
                  {fieldRange(newField(c, u"city", kText), QESelectIfEqual, textValue(u"bergen")),
                   fieldRange(newField(c, u"is_active", kFlag), QESelectIfEqual, integerValue(0))}),
              fieldRange(newField(c, u"id", kInt), QESelectIfEqual, integerValue(6))}));
     },
     "SELECT id, name FROM customers WHERE (city = 'Bergen' AND is_active = 0) OR id = 6", false, [](ObjectQuery& q) {
         // is_active is looked up as a field of the table, and q.integer(0) supplies the same
         // integer operand as the driver form.
         ObjectQuery::Table c = customers(q);
         q.where(q.orNode(
             {q.andNode({q.fieldRange(q.field(c, u"city"), QESelectIfEqual, q.text(u"bergen")),
                         q.fieldRange(q.field(c, u"is_active"), QESelectIfEqual, q.integer(0))}),
              q.fieldRange(q.field(c, u"id"), QESelectIfEqual, q.integer(6))}));
     }},
    // Driver-only: the driver's empty node.
    {"or with a node without content holds for all",
     [](QueryBuilder& q) {
         // A node without content counts as true, which makes the whole Or true. If it were
         // skipped instead, only the customer with id 1 would be left.
         DbTableInfo* c = nullptr;
         customers(q, c);
         q.where(orNode({fieldRange(newField(c, u"id", kInt), QESelectIfEqual, integerValue(1)),
                         emptyNode()}));
     },
     "SELECT id, name FROM customers"},
    {"empty or holds for none",
     [](QueryBuilder& q) {
         // An Or needs one true child, and here there is none, so no row qualifies. It is the
         // opposite of the empty node, which holds for a row by itself.
         DbTableInfo* c = nullptr;
         customers(q, c);
         q.where(orNode({}));
     },
     "SELECT id, name FROM customers WHERE 0", false, [](ObjectQuery& q) {
         // The table handle is not needed, since the selection names no field; the call is there
         // for the required fields.
         customers(q);
         q.where(q.orNode({}));
     }},
    // Driver-only: the driver's empty node.
    {"empty and holds for all",
     [](QueryBuilder& q) {
         // The And has one child, an empty node, and so holds for all rows. The selection must
         // neither filter nor leave a broken WHERE behind.
         DbTableInfo* c = nullptr;
         customers(q, c);
         q.where(andNode({emptyNode()}));
     },
     "SELECT id, name FROM customers"},
    // ---- Joins ----
    {"inner join", customersJoinOrders(QEInnerJoin),
     "SELECT c.name, o.id, o.amount FROM customers c JOIN orders o ON o.customer_id = c.id"},
    {"left outer join", customersJoinOrders(QELeftOuterJoin),
     "SELECT c.name, o.id, o.amount FROM customers c LEFT JOIN orders o ON o.customer_id = c.id"},
    {"right outer join", customersJoinOrders(QERightOuterJoin),
     "SELECT c.name, o.id, o.amount FROM orders o LEFT JOIN customers c ON o.customer_id = c.id"},
    {"full outer join", customersJoinOrders(QEFullOuterJoin),
     "SELECT c.name, o.id, o.amount FROM customers c LEFT JOIN orders o ON o.customer_id = c.id "
     "UNION ALL SELECT NULL, o.id, o.amount FROM orders o WHERE o.customer_id IS NULL"},
    {"table relation join as inner", customersJoinOrders(QETableRelationJoin),
     "SELECT c.name, o.id, o.amount FROM customers c JOIN orders o ON o.customer_id = c.id"},
    // Driver-only: links cannot nest an inner join inside an outer one (an inner link turns
    // the outer links above it inner).
    {"three tables, a join on the to side",
     [](QueryBuilder& q) {
         // The shape is customers LEFT JOIN (orders JOIN order_lines). A customer whose orders
         // have no lines must still come back once, with nulls. Joined from left to right instead,
         // the inner join to the lines would drop that customer.
         DbTableInfo* c = q.table(u"customers", u"c");
         DbTableInfo* o = q.table(u"orders", u"o");
         DbTableInfo* l = q.table(u"order_lines", u"l");
         q.require(newField(c, u"id", kInt))
             .require(newField(o, u"id", kInt))
             .require(newField(l, u"quantity", kInt));
         // Four fields for the two conditions, all borrowed by fieldOperand and freed in the loop
         // at the end.
         DbFieldInfo* cid = newField(c, u"id", kInt);
         DbFieldInfo* ocustomer = newField(o, u"customer_id", kInt);
         DbFieldInfo* oid = newField(o, u"id", kInt);
         DbFieldInfo* lorder = newField(l, u"order_id", kInt);
         // The nested join is built first, because join() sets the parent pointer of the nodes it
         // receives. It then goes into the outer join as its to side, where a leaf would otherwise
         // stand.
         DbLinkTreeNode* inner =
             join(QEInnerJoin, leaf(o), leaf(l),
                  linkOperator(QEEqualLink, fieldOperand(*lorder), fieldOperand(*oid)));
         q.joins(join(QELeftOuterJoin, leaf(c), inner,
                      linkOperator(QEEqualLink, fieldOperand(*ocustomer), fieldOperand(*cid))));
         // Runs after both joins are complete, as the conditions still read these fields while
         // being built.
         for (DbFieldInfo* f : {cid, ocustomer, oid, lorder})
             freeField(f);
     },
     "SELECT c.id, x.oid, x.quantity FROM customers c LEFT JOIN (SELECT o.id AS oid, "
     "o.customer_id AS cid, l.quantity AS quantity FROM orders o JOIN order_lines l "
     "ON l.order_id = o.id) AS x ON x.cid = c.id"},
    // Driver-only: a link condition over values.
    {"three tables in a row with a condition on values",
     [](QueryBuilder& q) {
         // A chain in which the first join becomes the from side of the second. Its condition
         // mixes a comparison of fields with arithmetic on a field.
         DbTableInfo* o = q.table(u"orders", u"o");
         DbTableInfo* l = q.table(u"order_lines", u"l");
         DbTableInfo* p = q.table(u"products", u"p");
         q.require(newField(o, u"id", kInt))
             .require(newField(p, u"name", kText))
             .require(newField(l, u"quantity", kInt));
         DbFieldInfo* oid = newField(o, u"id", kInt);
         DbFieldInfo* lorder = newField(l, u"order_id", kInt);
         DbFieldInfo* lproduct = newField(l, u"product_id", kInt);
         DbFieldInfo* lquantity = newField(l, u"quantity", kInt);
         DbFieldInfo* pid = newField(p, u"id", kInt);
         // The condition is orders.id = lines.order_id And quantity * 2 > 5. A quantity of 3 gives
         // 6 and stays, a quantity of 2 gives 4 and goes. The product must be grouped below the
         // comparison, which the tree states by nesting the Multiply node inside the Greater Than
         // node.
         DbLinkTreeNode* first =
             join(QEInnerJoin, leaf(o), leaf(l),
                  linkOperator(QEAndLink,
                               linkOperator(QEEqualLink, fieldOperand(*lorder), fieldOperand(*oid)),
                               linkOperator(QEGreaterThanLink,
                                            linkOperator(QEMultiplyLink, fieldOperand(*lquantity),
                                                         valueOperand(integerValue(2))),
                                            valueOperand(integerValue(5)))));
         // The second condition uses product_id from order_lines, a table inside the from side's
         // join and not a direct leaf of this one.
         q.joins(join(QEInnerJoin, first, leaf(p),
                      linkOperator(QEEqualLink, fieldOperand(*pid), fieldOperand(*lproduct))));
         for (DbFieldInfo* f : {oid, lorder, lproduct, lquantity, pid})
             freeField(f);
     },
     "SELECT o.id, p.name, l.quantity FROM orders o JOIN order_lines l ON l.order_id = o.id "
     "AND l.quantity * 2 > 5 JOIN products p ON p.id = l.product_id"},
    {"cross join",
     [](QueryBuilder& q) {
         // A join node with a null condition: 4 customers and 3 products would give 12 rows. The
         // object form names the two tables and sets no link.
         DbTableInfo* c = q.table(u"customers", u"c");
         DbTableInfo* p = q.table(u"products", u"p");
         q.require(newField(c, u"id", kInt)).require(newField(p, u"id", kInt));
         q.joins(join(QECrossJoin, leaf(c), leaf(p), nullptr));
     },
     "SELECT c.id, p.id FROM customers c, products p", false, [](ObjectQuery& q) {
         ObjectQuery::Table c = q.table(u"customers", u"c");
         ObjectQuery::Table p = q.table(u"products", u"p");
         q.require(q.field(c, u"id"));
         q.require(q.field(p, u"id"));
     }},
    {"tables outside the tree are cross joined",
     [](QueryBuilder& q) {
         // No tree is given at all, so both tables must still reach the FROM clause, combined row
         // by row. The conditions on c.id and p.id then keep the result small.
         DbTableInfo* c = q.table(u"customers", u"c");
         DbTableInfo* p = q.table(u"products", u"p");
         q.require(newField(c, u"name", kText)).require(newField(p, u"name", kText));
         q.where(andNode(
             {fieldRange(newField(c, u"id", kInt), QESelectIfLessThan, integerValue(3)),
              fieldRange(newField(p, u"id", kInt), QESelectIfGreaterThan, integerValue(4))}));
     },
     "SELECT c.name, p.name FROM customers c, products p WHERE c.id < 3 AND p.id > 4", false, [](ObjectQuery& q) {
         // Without a link the two tables stay unconnected in this form as well; the selection is
         // the only thing that limits the pairs.
         ObjectQuery::Table c = q.table(u"customers", u"c");
         ObjectQuery::Table p = q.table(u"products", u"p");
         q.require(q.field(c, u"name"));
         q.require(q.field(p, u"name"));
         q.where(q.andNode({q.fieldRange(q.field(c, u"id"), QESelectIfLessThan, q.integer(3)),
                            q.fieldRange(q.field(p, u"id"), QESelectIfGreaterThan, q.integer(4))}));
     }},
    {"one table twice under two aliases",
     [](QueryBuilder& q) {
         // Two table records with the same name, told apart only by their aliases. Fields must
         // refer to the alias, since a reference by table name would be ambiguous.
         DbTableInfo* a = q.table(u"customers", u"a");
         DbTableInfo* b = q.table(u"customers", u"b");
         q.require(newField(a, u"name", kText)).require(newField(b, u"name", kText));
         DbFieldInfo* acity = newField(a, u"city", kText);
         DbFieldInfo* bcity = newField(b, u"city", kText);
         DbFieldInfo* aid = newField(a, u"id", kInt);
         DbFieldInfo* bid = newField(b, u"id", kInt);
         // The Less Than on the ids keeps a customer from pairing with itself and lists a pair
         // once: customers 1 and 4 in the same city give (1, 4) but not (4, 1).
         q.joins(join(
             QEInnerJoin, leaf(a), leaf(b),
             linkOperator(QEAndLink,
                          linkOperator(QEEqualLink, fieldOperand(*acity), fieldOperand(*bcity)),
                          linkOperator(QELessThanLink, fieldOperand(*aid), fieldOperand(*bid)))));
         for (DbFieldInfo* f : {acity, bcity, aid, bid})
             freeField(f);
     },
     "SELECT a.name, b.name FROM customers a JOIN customers b ON a.city = b.city AND a.id < b.id", false, [](ObjectQuery& q) {
         // The second call must give a table separate from the first, or both columns would come
         // from one alias.
         ObjectQuery::Table a = q.table(u"customers", u"a");
         ObjectQuery::Table b = q.table(u"customers", u"b");
         q.require(q.field(a, u"name"));
         q.require(q.field(b, u"name"));
         // Two links between the same tables stand for the driver form's And of two conditions.
         q.link(q.field(a, u"city"), q.field(b, u"city"), QEEqualLink, QEInnerJoin);
         q.link(q.field(a, u"id"), q.field(b, u"id"), QELessThanLink, QEInnerJoin);
     }},
    // ---- Grouping with each summary operation ----
    {"sum", summaryByCustomer(QESummaryOp_Sum, kMoney),
     "SELECT customer_id, sum(amount) FROM orders GROUP BY customer_id"},
    {"average", summaryByCustomer(QESummaryOp_Average, kNumber),
     "SELECT customer_id, avg(amount) FROM orders GROUP BY customer_id"},
    {"maximum", summaryByCustomer(QESummaryOp_Max, kMoney),
     "SELECT customer_id, max(amount) FROM orders GROUP BY customer_id"},
    {"minimum", summaryByCustomer(QESummaryOp_Min, kMoney),
     "SELECT customer_id, min(amount) FROM orders GROUP BY customer_id"},
    {"count", summaryByCustomer(QESummaryOp_Count, kInt),
     "SELECT customer_id, count(amount) FROM orders GROUP BY customer_id"},
    {"distinct count", summaryByCustomer(QESummaryOp_DistinctCount, kInt),
     "SELECT customer_id, count(DISTINCT amount) FROM orders GROUP BY customer_id"},
    {"sample standard deviation", summaryByCustomer(QESummaryOp_StandardDev, kNumber),
     "SELECT customer_id, sqrt((sum(amount * amount) - sum(amount) * sum(amount) / count(amount))"
     " / (count(amount) - 1)) FROM orders GROUP BY customer_id"},
    {"population standard deviation", summaryByCustomer(QESummaryOp_PopStandardDev, kNumber),
     "SELECT customer_id, sqrt((sum(amount * amount) - sum(amount) * sum(amount) / count(amount))"
     " / count(amount)) FROM orders GROUP BY customer_id"},
    {"sample variance", summaryByCustomer(QESummaryOp_Variance, kNumber),
     "SELECT customer_id, (sum(amount * amount) - sum(amount) * sum(amount) / count(amount))"
     " / (count(amount) - 1) FROM orders GROUP BY customer_id"},
    {"population variance", summaryByCustomer(QESummaryOp_PopVariance, kNumber),
     "SELECT customer_id, (sum(amount * amount) - sum(amount) * sum(amount) / count(amount))"
     " / count(amount) FROM orders GROUP BY customer_id"},
    {"latest date over mixed storage",
     [](QueryBuilder& q) {
         // order_date is stored partly as text and partly as Julian day numbers. SQLite ranks text
         // above numbers, so a plain max() would prefer a text date whatever its day; the hand SQL
         // converts with date() first.
         DbTableInfo* o = q.table(u"orders", u"o");
         q.require(newField(o, u"status", kText))
             .require(newField(o, u"order_date", kDate, QESummaryOp_Max))
             .groupBy(newField(o, u"status", kText));
     },
     "SELECT status, max(date(order_date)) FROM orders GROUP BY status", false, [](ObjectQuery& q) {
         ObjectQuery::Table o = q.table(u"orders", u"o");
         q.require(q.field(o, u"status"));
         // The summary is made inline, as neither a sort nor a group selection refers to it again.
         q.require(q.summary(q.field(o, u"order_date"), QESummaryOp_Max));
         q.groupBy(q.field(o, u"status"));
     }},
    {"group selection",
     [](QueryBuilder& q) {
         // Filters on the group's sum, so the condition belongs in HAVING, after the rows have
         // been grouped. A customer with orders of 50 and 40 passes with 90, although neither
         // order exceeds 80.
         DbTableInfo* o = nullptr;
         ordersByCustomer(q, o, QESummaryOp_Sum, kMoney, u"amount");
         // The summary field is made again with the same name, type and operation as the required
         // one; that match is what ties the two together in the driver form.
         q.having(fieldRange(newField(o, u"amount", kMoney, QESummaryOp_Sum), QESelectIfGreaterThan,
                             integerValue(80)));
     },
     "SELECT customer_id, sum(amount) FROM orders GROUP BY customer_id HAVING sum(amount) > 80", false, [](ObjectQuery& q) {
         ObjectQuery::Field total;
         ordersByCustomer(q, QESummaryOp_Sum, u"amount", total);
         // `total` is the required summary itself, so it is not made a second time.
         q.having(q.fieldRange(total, QESelectIfGreaterThan, q.integer(80)));
     }},
    {"two group levels with a join",
     [](QueryBuilder& q) {
         // Group fields come from both sides of a join. Their order, country then status, sets the
         // group levels, and it is the same as the order of the first two columns.
         DbTableInfo* c = q.table(u"customers", u"c");
         DbTableInfo* o = q.table(u"orders", u"o");
         q.require(newField(c, u"country", kText))
             .require(newField(o, u"status", kText))
             .require(newField(o, u"id", kInt, QESummaryOp_Count))
             .groupBy(newField(c, u"country", kText))
             .groupBy(newField(o, u"status", kText));
         DbFieldInfo* cid = newField(c, u"id", kInt);
         DbFieldInfo* ocustomer = newField(o, u"customer_id", kInt);
         q.joins(join(QEInnerJoin, leaf(c), leaf(o),
                      linkOperator(QEEqualLink, fieldOperand(*ocustomer), fieldOperand(*cid))));
         // The link fields were borrowed; the five required and group fields above belong to the
         // definition and are not freed here.
         freeField(cid);
         freeField(ocustomer);
     },
     "SELECT c.country, o.status, count(o.id) FROM customers c JOIN orders o "
     "ON o.customer_id = c.id GROUP BY c.country, o.status", false, [](ObjectQuery& q) {
         ObjectQuery::Table c = q.table(u"customers", u"c");
         ObjectQuery::Table o = q.table(u"orders", u"o");
         q.require(q.field(c, u"country"));
         q.require(q.field(o, u"status"));
         q.require(q.summary(q.field(o, u"id"), QESummaryOp_Count));
         // groupBy is called from the outer level to the inner one, as in the driver form.
         q.groupBy(q.field(c, u"country"));
         q.groupBy(q.field(o, u"status"));
         q.link(q.field(c, u"id"), q.field(o, u"customer_id"), QEEqualLink, QEInnerJoin);
     }},
    // ---- TopN ----
    {"top two by sum",
     [](QueryBuilder& q) {
         // The kept groups are compared as a set: the case is not marked as ordered, although its
         // hand SQL sorts in order to pick the two largest sums.
         DbTableInfo* o = nullptr;
         ordersByCustomer(q, o, QESummaryOp_Sum, kMoney, u"amount");
         q.topN(newField(o, u"customer_id", kInt), newField(o, u"amount", kMoney, QESummaryOp_Sum),
                true, 2, false);
     },
     "SELECT customer_id, sum(amount) FROM orders GROUP BY customer_id ORDER BY 2 DESC LIMIT 2", false, topByCustomer(QESummaryOp_Sum, u"amount", true, 2, false)},
    {"bottom two by sum",
     [](QueryBuilder& q) {
         // `top` is false, which turns the ranking around: the groups with the two smallest sums
         // remain.
         DbTableInfo* o = nullptr;
         ordersByCustomer(q, o, QESummaryOp_Sum, kMoney, u"amount");
         q.topN(newField(o, u"customer_id", kInt), newField(o, u"amount", kMoney, QESummaryOp_Sum),
                false, 2, false);
     },
     "SELECT customer_id, sum(amount) FROM orders GROUP BY customer_id ORDER BY 2 ASC LIMIT 2", false, topByCustomer(QESummaryOp_Sum, u"amount", false, 2, false)},
    {"top three by count without ties",
     [](QueryBuilder& q) {
         // Equal counts have to be cut off somewhere. The hand SQL settles it by the lower
         // customer_id: with counts 4, 2, 2, 2 for customers 1 to 4, customers 1, 2 and 3 remain.
         DbTableInfo* o = nullptr;
         ordersByCustomer(q, o, QESummaryOp_Count, kInt, u"id");
         q.topN(newField(o, u"customer_id", kInt), newField(o, u"id", kInt, QESummaryOp_Count),
                true, 3, false);
     },
     "SELECT customer_id, count(id) FROM orders GROUP BY customer_id "
     "ORDER BY 2 DESC, customer_id ASC LIMIT 3", false, topByCustomer(QESummaryOp_Count, u"id", true, 3, false)},
    {"top three by count with ties",
     [](QueryBuilder& q) {
         // With ties the groups level with the third place stay too. Counts of 4, 2, 2, 2, 1 give
         // a threshold of 2, found at OFFSET 2, and so four groups although three were asked for.
         DbTableInfo* o = nullptr;
         ordersByCustomer(q, o, QESummaryOp_Count, kInt, u"id");
         q.topN(newField(o, u"customer_id", kInt), newField(o, u"id", kInt, QESummaryOp_Count),
                true, 3, true);
     },
     "SELECT customer_id, count(id) FROM orders GROUP BY customer_id HAVING count(id) >= "
     "(SELECT n FROM (SELECT count(id) AS n FROM orders GROUP BY customer_id "
     "ORDER BY n DESC LIMIT 1 OFFSET 2))", false, topByCustomer(QESummaryOp_Count, u"id", true, 3, true)},
    {"top two by the group value",
     [](QueryBuilder& q) {
         // The null summary makes the group value the ranking key, so the two highest customer_id
         // values remain and the counts play no part in the choice.
         DbTableInfo* o = nullptr;
         ordersByCustomer(q, o, QESummaryOp_Count, kInt, u"id");
         q.topN(newField(o, u"customer_id", kInt), nullptr, true, 2, false);
     },
     "SELECT customer_id, count(id) FROM orders GROUP BY customer_id ORDER BY 1 DESC LIMIT 2", false, [](ObjectQuery& q) {
         ObjectQuery::Field count;
         ObjectQuery::Table o = ordersByCustomer(q, QESummaryOp_Count, u"id", count);
         // A default Field stands for the missing summary. `count` is filled by the helper but not
         // used for the ranking.
         q.topN(q.field(o, u"customer_id"), ObjectQuery::Field{}, true, 2, false);
     }},
    {"top one city in each country",
     [](QueryBuilder& q) {
         // The TopN is on the inner group level and so applies within each country, not across the
         // whole result. The hand SQL keeps a city if no other in its country has a larger total
         // or, at equal totals, an earlier name. With totals A 5, B 5 and C 3 only A stays.
         // coalesce ranks a null total last, and IS lets null countries match each other.
         DbTableInfo* c = q.table(u"customers", u"c");
         q.require(newField(c, u"country", kText))
             .require(newField(c, u"city", kText))
             .require(newField(c, u"credit_limit", kNumber, QESummaryOp_Sum))
             .groupBy(newField(c, u"country", kText))
             .groupBy(newField(c, u"city", kText));
         q.topN(newField(c, u"city", kText), newField(c, u"credit_limit", kNumber, QESummaryOp_Sum),
                true, 1, false);
     },
     "SELECT g.country, g.city, g.total FROM (SELECT country, city, sum(credit_limit) AS total "
     "FROM customers GROUP BY country, city) AS g WHERE NOT EXISTS (SELECT 1 FROM "
     "(SELECT country, city, sum(credit_limit) AS total FROM customers GROUP BY country, city) "
     "AS h WHERE h.country IS g.country AND (coalesce(h.total, -1e300) > coalesce(g.total, -1e300)"
     " OR (coalesce(h.total, -1e300) = coalesce(g.total, -1e300) AND h.city < g.city)))", false, [](ObjectQuery& q) {
         // The group fields are added country first, so that the city named in topN is the inner
         // level here as well.
         ObjectQuery::Table c = q.table(u"customers", u"c");
         ObjectQuery::Field total = q.summary(q.field(c, u"credit_limit"), QESummaryOp_Sum);
         q.require(q.field(c, u"country"));
         q.require(q.field(c, u"city"));
         q.require(total);
         q.groupBy(q.field(c, u"country"));
         q.groupBy(q.field(c, u"city"));
         q.topN(q.field(c, u"city"), total, true, 1, false);
     }},
    {"all groups when the number is -1",
     [](QueryBuilder& q) {
         // -1 means no limit on the number of groups, so the result must equal the plain grouping.
         // It must not end up as a LIMIT or an offset computed from -1.
         DbTableInfo* o = nullptr;
         ordersByCustomer(q, o, QESummaryOp_Count, kInt, u"id");
         q.topN(newField(o, u"customer_id", kInt), newField(o, u"id", kInt, QESummaryOp_Count),
                true, -1, false);
     },
     "SELECT customer_id, count(id) FROM orders GROUP BY customer_id", false, topByCustomer(QESummaryOp_Count, u"id", true, -1, false)},
    // ---- Sorting, DISTINCT, limit ----
    {"sorted by name without case",
     [](QueryBuilder& q) {
         // Row order counts in this case. NOCASE in the hand SQL puts "birch" before "Cedar",
         // where a comparison by bytes would put capitals first.
         DbTableInfo* c = nullptr;
         customers(q, c);
         q.sortBy(newField(c, u"name", kText));
     },
     "SELECT id, name FROM customers ORDER BY name COLLATE NOCASE", true, [](ObjectQuery& q) {
         ObjectQuery::Table c = customers(q);
         q.sortBy(q.field(c, u"name"), true);
     }},
    {"sorted by two fields",
     [](QueryBuilder& q) {
         // country is only a sort key and not among the required columns. The id as second key
         // settles the order of customers in the same country; without it the ordered comparison
         // would have no single right answer.
         DbTableInfo* c = nullptr;
         customers(q, c);
         q.sortBy(newField(c, u"country", kText), false).sortBy(newField(c, u"id", kInt));
     },
     "SELECT id, name FROM customers ORDER BY country COLLATE NOCASE DESC, id", true, [](ObjectQuery& q) {
         ObjectQuery::Table c = customers(q);
         q.sortBy(q.field(c, u"country"), false);
         q.sortBy(q.field(c, u"id"), true);
     }},
    {"sorted by a summary",
     [](QueryBuilder& q) {
         // Sorts the groups by their sum. There is no second key, so the ordered comparison
         // depends on the customers having different sums.
         DbTableInfo* o = nullptr;
         ordersByCustomer(q, o, QESummaryOp_Sum, kMoney, u"amount");
         q.sortBy(newField(o, u"amount", kMoney, QESummaryOp_Sum), false);
     },
     "SELECT customer_id, sum(amount) FROM orders GROUP BY customer_id ORDER BY 2 DESC", true, [](ObjectQuery& q) {
         ObjectQuery::Field total;
         ordersByCustomer(q, QESummaryOp_Sum, u"amount", total);
         // Sorting by `total` refers to the required summary instead of asking for another one.
         q.sortBy(total, false);
     }},
    {"sorted by a date in mixed storage",
     [](QueryBuilder& q) {
         // Unconverted, SQLite would list the Julian day numbers before the text dates. The id
         // breaks ties between orders of the same day.
         DbTableInfo* o = q.table(u"orders", u"o");
         q.require(newField(o, u"id", kInt)).require(newField(o, u"order_date", kDate));
         q.sortBy(newField(o, u"order_date", kDate)).sortBy(newField(o, u"id", kInt));
     },
     "SELECT id, date(order_date) FROM orders ORDER BY date(order_date), id", true, [](ObjectQuery& q) {
         ObjectQuery::Table o = q.table(u"orders", u"o");
         q.require(q.field(o, u"id"));
         q.require(q.field(o, u"order_date"));
         q.sortBy(q.field(o, u"order_date"), true);
         q.sortBy(q.field(o, u"id"), true);
     }},
    // Driver-only: the client's field is the catalog's date-time.
    {"grouped by a date in mixed storage",
     [](QueryBuilder& q) {
         // joined is used as a plain date here, while "date-time not before" treats the same
         // column as a date-time. Customers who joined at 08:00 and at 17:00 on one day must fall
         // into one group, so the conversion belongs in the GROUP BY as well as in the output.
         DbTableInfo* c = q.table(u"customers", u"c");
         q.require(newField(c, u"joined", kDate))
             .require(newField(c, u"id", kInt, QESummaryOp_Count))
             .groupBy(newField(c, u"joined", kDate));
     },
     "SELECT date(joined), count(id) FROM customers GROUP BY date(joined)"},
    {"distinct",
     [](QueryBuilder& q) {
         // Passes no alias, so the builder falls back to the table name. The object form has no
         // default and spells the same alias out.
         DbTableInfo* c = q.table(u"customers");
         q.require(newField(c, u"country", kText)).distinct();
     },
     "SELECT DISTINCT country FROM customers", false, [](ObjectQuery& q) {
         ObjectQuery::Table c = q.table(u"customers", u"customers");
         q.require(q.field(c, u"country"));
         q.distinct();
     }},
    {"record limit",
     [](QueryBuilder& q) {
         // A limit picks definite rows only together with a sort: here those with the three
         // highest ids, highest first. The sort is stored in the definition and the limit in the
         // options, so both records have to reach the driver.
         DbTableInfo* c = nullptr;
         customers(q, c);
         q.sortBy(newField(c, u"id", kInt), false).limit(3);
     },
     "SELECT id, name FROM customers ORDER BY id DESC LIMIT 3", true, [](ObjectQuery& q) {
         ObjectQuery::Table c = customers(q);
         q.sortBy(q.field(c, u"id"), false);
         q.limit(3);
     }},
    // ---- Modifications and expressions ----
    {"where wrapped by the modifications",
     [](QueryBuilder& q) {
         // The generated condition lands between prefix and suffix, giving ( generated ) AND
         // "c"."country" = 'NO'. The opening bracket is in one piece and the closing one in the
         // other, so the two only work together.
         DbTableInfo* c = nullptr;
         customers(q, c);
         q.where(fieldRange(newField(c, u"id", kInt), QESelectIfGreaterThan, integerValue(1)));
         q.modify(false, u"", u"", false, u"(", u") AND \"c\".\"country\" = 'NO'", false, u"", u"");
     },
     "SELECT id, name FROM customers WHERE id > 1 AND country = 'NO'", false, [](ObjectQuery& q) {
         ObjectQuery::Table c = customers(q);
         q.where(q.fieldRange(q.field(c, u"id"), QESelectIfGreaterThan, q.integer(1)));
         // The same texts as in the driver form, so the alias c and the column name must fit the
         // SQL generated from the object model too.
         q.modify(false, u"", u"", false, u"(", u") AND \"c\".\"country\" = 'NO'", false, u"", u"");
     }},
    {"where replaced by the modifications",
     [](QueryBuilder& q) {
         // Both flags are true, so the texts replace what was generated. If the id > 1 condition
         // were still applied, the customer with id 1 would be missing from the result. The sort
         // order comes from the text alone, since the query has no sort field.
         DbTableInfo* c = nullptr;
         customers(q, c);
         q.where(fieldRange(newField(c, u"id", kInt), QESelectIfGreaterThan, integerValue(1)));
         q.modify(false, u"", u"", true, u"c.id < 3", u"", true, u"c.id DESC", u"");
     },
     "SELECT id, name FROM customers WHERE id < 3 ORDER BY id DESC", true, [](ObjectQuery& q) {
         ObjectQuery::Table c = customers(q);
         q.where(q.fieldRange(q.field(c, u"id"), QESelectIfGreaterThan, q.integer(1)));
         q.modify(false, u"", u"", true, u"c.id < 3", u"", true, u"c.id DESC", u"");
     }},
    {"from and order by around the generated",
     [](QueryBuilder& q) {
         // Adds text around generated clauses without replacing them. The join in the FROM suffix
         // brings in orders under the alias x, a table the definition does not know, so a customer
         // with two orders appears twice.
         DbTableInfo* c = nullptr;
         customers(q, c);
         q.sortBy(newField(c, u"id", kInt));
         // "c.name, " is put before the generated sort on id and needs its trailing comma to give
         // ORDER BY c.name, c.id.
         q.modify(false, u"", u" INNER JOIN orders AS x ON x.customer_id = c.id", false, u"", u"",
                  false, u"c.name, ", u"");
     },
     "SELECT c.id, c.name FROM customers c JOIN orders x ON x.customer_id = c.id "
     "ORDER BY c.name, c.id",
     true, [](ObjectQuery& q) {
         ObjectQuery::Table c = customers(q);
         // The sort must be present here too, because the order-by prefix ends in a comma and
         // needs something to follow it.
         q.sortBy(q.field(c, u"id"), true);
         q.modify(false, u"", u" INNER JOIN orders AS x ON x.customer_id = c.id", false, u"", u"",
                  false, u"c.name, ", u"");
     }},
    {"expression fields",
     [](QueryBuilder& q) {
         // One expression is an output column and the other appears only in the selection. A
         // credit limit of 2400 gives 1200 and passes; 2000 gives exactly 1000 and does not.
         DbTableInfo* c = q.table(u"customers", u"c");
         q.require(newField(c, u"id", kInt))
             .require(newExpression(c, u"shout", u"upper(c.name)", kText));
         q.where(fieldRange(newExpression(c, u"half", u"c.credit_limit / 2", kNumber),
                            QESelectIfGreaterThan, integerValue(1000)));
     },
     "SELECT id, upper(name) FROM customers WHERE credit_limit / 2 > 1000", false, [](ObjectQuery& q) {
         ObjectQuery::Table c = q.table(u"customers", u"c");
         q.require(q.field(c, u"id"));
         // No table is passed, so the text itself must carry the alias: c.name, not name.
         q.require(q.expression(u"upper(c.name)", u"shout", kText));
         q.where(q.fieldRange(q.expression(u"c.credit_limit / 2", u"half", kNumber),
                              QESelectIfGreaterThan, q.integer(1000)));
     }},
};

} // namespace

// GoogleTest finds this overload through the argument's namespace and calls it to print a
// parameter, so a failing case shows its name instead of a dump of bytes.
void PrintTo(const QueryCase& queryCase, std::ostream* out) {
    *out << queryCase.name;
}

// The span refers to kCases directly and stays valid while the program runs. The table is filled
// during dynamic initialisation, so static initialisers in other source files must not rely on it.
std::span<const QueryCase> queryCases() {
    return kCases;
}

// Returns copies in table order, independent of kCases. The closures are copied along, and the
// string literals they point to last for the whole run.
std::vector<QueryCase> objectModelCases() {
    std::vector<QueryCase> cases;
    // Driver-only entries leave objectModel empty and are skipped, so a new case takes part here
    // as soon as it is given an object builder.
    for (const QueryCase& c : kCases)
        if (c.objectModel)
            cases.push_back(c);
    return cases;
}

} // namespace sqlitetest
