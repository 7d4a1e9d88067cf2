/*
 * Builds an engine query from the calls of a query case. Tables, fields, values and selection
 * nodes are kept in vectors, and the handle a caller receives is the index of its entry; nothing
 * is removed, so handles stay good for the builder's life. Calls that make something store it and
 * return a handle, and calls such as where or sortBy look handles up and put the objects into
 * query_. Failed engine calls are recorded as test failures, and a null object is often stored in
 * their place so that numbering continues.
 */
#include "objectquerybuilder.h"

#include "atl/combstr.h"
#include "iqeexpressionfield.h"
#include "iqefields.h"
#include "iqelink.h"
#include "iqelinks.h"
#include "iqeparameter.h"
#include "iqeparametervalues.h"
#include "iqequerymodifications.h"
#include "iqequeryoptions.h"
#include "iqerangeinfonodes.h"
#include "iqerangevalue.h"
#include "iqesortfields.h"
#include "iqesummaryfield.h"
#include "iqetables.h"
#include "iqetopninfo.h"
#include "iqetopninfos.h"
#include "win/safearray.h"
#include "win/vardate.h"

#include <gtest/gtest.h>

#include <limits>

namespace sqlitetest {

namespace {

// VARIANT_TRUE is -1, so a plain conversion of `true`, which gives 1, would not do.
VARIANT_BOOL flag(bool on) {
    return on ? VARIANT_TRUE : VARIANT_FALSE;
}

// The type is set by hand because constructing a CComVariant from a double makes a VT_R8 number,
// as real() wants, and not a date.
CComVariant oleDate(double days) {
    CComVariant value;
    value.vt = VT_DATE;
    value.date = days;
    return value;
}

// The time fields stay zero, so the result is a whole number of days counted from 30 December
// 1899; 1 January 1900 gives 2.
double oleDay(int16_t year, int16_t month, int16_t day) {
    SYSTEMTIME time{};
    time.wYear = WORD(year);
    time.wMonth = WORD(month);
    time.wDay = WORD(day);
    double days = 0;
    EXPECT_TRUE(SystemTimeToVariantTime(&time, &days));
    return days;
}

// The time as a fraction of a day: 06:00:00 is 21600 seconds, and 21600 / 86400 is 0.25.
double oleTime(int32_t hour, int32_t minute, int32_t second) {
    return double((hour * 60 + minute) * 60 + second) / 86400.0;
}

// The parameter type a value of the case asks for (the first element's of a list).
QEValueTypeEnum parameterType(const VARIANT& value) {
    VARTYPE type = value.vt;
    if (value.vt == (VT_ARRAY | VT_VARIANT) && value.parray) {
        VARIANT first;
        VariantInit(&first);
        LONG index = 0;
        // Reading element 0 of an empty list fails; `type` then stays the array type and the
        // result is QEUnknownValue.
        if (SUCCEEDED(SafeArrayGetElement(value.parray, &index, &first)))
            type = first.vt;
        // SafeArrayGetElement returned a copy of the element, which has to be released here.
        VariantClear(&first);
    }
    switch (type) {
    case VT_I4:
    case VT_I8:
        return QEInt64sValue;
    case VT_R8:
        return QENumberValue;
    // Dates, date-times and times of a case are all VT_DATE, so each of them gives QEDateValue.
    case VT_DATE:
        return QEDateValue;
    case VT_BSTR:
        return QEStringValue;
    default:
        return QEUnknownValue;
    }
}

} // namespace

CComPtr<IQETable> AliasedTable(IQETable* table, const std::vector<CComPtr<IQETable>>& held,
                               const char16_t* alias) {
    CComPtr<IQETable> aliased(table);
    CComPtr<IQEFields> fields;
    EXPECT_EQ(S_OK, table->get_Fields(&fields)); // a copy takes the fields read
    for (const auto& other : held) {
        // Compares object identity. The first request for a table puts the alias on the
        // connection's own object; a second request for the same object gets a copy, so the first
        // alias is not overwritten. `held` must therefore list the tables handed out earlier and
        // not yet this one. The pointer is emptied before MakeCopy writes to it, or the reference
        // it holds would be lost.
        if (other.p == table) {
            // Named again: another alias is another table object.
            aliased = nullptr;
            EXPECT_EQ(S_OK, table->MakeCopy(&aliased));
            break;
        }
    }
    // Null when the copy failed; the caller then stores the null.
    if (aliased) {
        CComBSTR aliasText(alias);
        EXPECT_EQ(S_OK, aliased->put_Alias(aliasText));
    }
    return aliased;
}

ObjectQueryBuilder::ObjectQueryBuilder(IQESession* session, IQEConnection* connection)
    : ObjectQueryBuilder(session, std::vector<CComPtr<IQEConnection>>{connection}) {}

// connection_ must take the first connection before the vector is moved into connections_. An
// empty vector makes at() throw, so at least one connection is required.
ObjectQueryBuilder::ObjectQueryBuilder(IQESession* session,
                                       std::vector<CComPtr<IQEConnection>> connections)
    : session_(session), connection_(connections.at(0)), connections_(std::move(connections)) {
    EXPECT_EQ(S_OK, session_->CreateQueryInfo(&query_));
}

// Gives null both for a handle that means none (id -1) and for a stored field that is null, so
// callers cannot tell the two apart.
IQEField* ObjectQueryBuilder::fieldOf(Field field) const {
    return field.valid() && size_t(field.id) < fields_.size() ? fields_[size_t(field.id)].p
                                                              : nullptr;
}

// A null field is recorded as a failure but still stored. Its handle then counts as valid(),
// although fieldOf returns null for it.
ObjectQuery::Field ObjectQueryBuilder::keep(IQEField* field) {
    EXPECT_TRUE(field);
    fields_.emplace_back(field);
    return Field{int(fields_.size() - 1)};
}

ObjectQuery::Value ObjectQueryBuilder::keep(const CComVariant& value) {
    values_.push_back(value);
    return Value{int(values_.size() - 1)};
}

// Returns a copy; a handle that means none gives an empty variant.
CComVariant ObjectQueryBuilder::valueOf(Value value) const {
    return value.valid() && size_t(value.id) < values_.size() ? values_[size_t(value.id)]
                                                              : CComVariant();
}

// limit() and modify() change the object returned here and put nothing back into the query.
CComPtr<IQEQueryOptions> ObjectQueryBuilder::options() {
    CComPtr<IQEQueryOptions> options;
    EXPECT_EQ(S_OK, query_->get_QueryOptions(&options));
    return options;
}

ObjectQuery::Table ObjectQueryBuilder::table(const char16_t* name, const char16_t* alias) {
    CComPtr<IQETables> tables;
    // Tables are dealt out over the connections in turn: with two connections, the first, second
    // and third table come from connections 0, 1 and 0. With one connection the remainder is 0
    // each time.
    EXPECT_EQ(S_OK, connections_[tables_.size() % connections_.size()]->get_Tables(&tables));
    CComPtr<IQETable> table;
    if (tables) {
        EXPECT_EQ(S_OK, tables->get_Item(CComVariant(name), &table));
    }
    if (table)
        table = AliasedTable(table, tables_, alias);
    // Stored even when null, so that the id matches the position and the turn of the connections
    // moves on.
    tables_.push_back(table);
    return Table{int(tables_.size() - 1)};
}

ObjectQuery::Field ObjectQueryBuilder::field(Table table, const char16_t* name) {
    CComPtr<IQEField> found;
    // A default Table has id -1, which becomes a huge size_t and fails the range test, so no
    // separate check for negative ids is needed.
    IQETable* owner = size_t(table.id) < tables_.size() ? tables_[size_t(table.id)].p : nullptr;
    CComPtr<IQEFields> fields;
    if (owner && SUCCEEDED(owner->get_Fields(&fields)) && fields) {
        EXPECT_EQ(S_OK, fields->get_Item(CComVariant(name), &found));
    }
    return keep(found);
}

ObjectQuery::Field ObjectQueryBuilder::summary(Field summarized, uint32_t operation) {
    CComPtr<IQESummaryField> made;
    EXPECT_EQ(S_OK, session_->CreateSummaryField(&made));
    // The calls below dereference `made`, and EXPECT_EQ does not stop the function.
    if (!made)
        return keep(nullptr);
    EXPECT_EQ(S_OK, made->put_SummarizedField(fieldOf(summarized)));
    EXPECT_EQ(S_OK, made->put_SummaryOperation(QESummaryOpTypeEnum(operation)));
    return keep(made);
}

ObjectQuery::Field ObjectQueryBuilder::expression(const char16_t* text, const char16_t* name,
                                                  uint32_t valueType) {
    CComPtr<IQEExpressionField> made;
    CComBSTR expressionText(text);
    CComBSTR fieldName(name);
    // Expression fields are made on the first connection, whatever connection the tables came
    // from.
    EXPECT_EQ(S_OK, connection_->CreateExpressionField(expressionText, fieldName,
                                                       QEValueTypeEnum(valueType), 0, 0, 0, &made));
    // Asks the new object for its IQEField interface, the form in which fields are stored; a
    // failed creation ends as a null field, which keep() reports.
    CComQIPtr<IQEField> field{made.p};
    return keep(field);
}

// The query's own collection is fetched and added to, so repeated calls append in the order of the
// case. sortBy and groupBy work the same way.
void ObjectQueryBuilder::require(Field field) {
    CComPtr<IQEFields> fields;
    EXPECT_EQ(S_OK, query_->get_RequiredFields(&fields));
    EXPECT_EQ(S_OK, fields->Add(fieldOf(field)));
}

void ObjectQueryBuilder::sortBy(Field field, bool ascending) {
    CComPtr<IQESortFields> sorts;
    EXPECT_EQ(S_OK, query_->get_SortFields(&sorts));
    EXPECT_EQ(S_OK, sorts->Add(fieldOf(field), flag(ascending)));
}

void ObjectQueryBuilder::groupBy(Field field) {
    CComPtr<IQEFields> groups;
    EXPECT_EQ(S_OK, query_->get_GroupFields(&groups));
    EXPECT_EQ(S_OK, groups->Add(fieldOf(field)));
}

void ObjectQueryBuilder::link(Field from, Field to, uint32_t linkOperator, uint32_t joinType) {
    CComPtr<IQELink> made;
    EXPECT_EQ(S_OK, session_->CreateLink(&made));
    // Both ends, the operator and the join type are set before the link is added, so the query
    // never holds a half-filled one.
    EXPECT_EQ(S_OK, made->put_FromField(fieldOf(from)));
    EXPECT_EQ(S_OK, made->put_ToField(fieldOf(to)));
    EXPECT_EQ(S_OK, made->put_LinkOperator(QELinkOperatorEnum(linkOperator)));
    EXPECT_EQ(S_OK, made->put_JoinType(QEJoinTypeEnum(joinType)));
    CComPtr<IQELinks> links;
    EXPECT_EQ(S_OK, query_->get_Links(&links));
    EXPECT_EQ(S_OK, links->Add(made));
}

void ObjectQueryBuilder::where(Node selection) {
    // The id is used without a range check, here and in having() and parent(), so the node must
    // come from fieldRange, andNode or orNode of this same builder.
    EXPECT_EQ(S_OK, query_->put_RangeInfo(nodes_[size_t(selection.id)]));
}

void ObjectQueryBuilder::having(Node selection) {
    EXPECT_EQ(S_OK, query_->put_GroupRangeInfo(nodes_[size_t(selection.id)]));
}

void ObjectQueryBuilder::topN(Field group, Field summary, bool top, int32_t count, bool ties) {
    CComPtr<IQETopNInfo> made;
    EXPECT_EQ(S_OK, session_->CreateTopNInfo(&made));
    EXPECT_EQ(S_OK, made->put_GroupField(fieldOf(group)));
    // Without a summary the property is left as the engine created it.
    if (summary.valid()) {
        // Fields are stored as IQEField, so the summary interface has to be asked for; a field
        // that was not made by summary() can fail the check here.
        CComQIPtr<IQESummaryField> summaryField{fieldOf(summary)};
        EXPECT_TRUE(summaryField);
        EXPECT_EQ(S_OK, made->put_SummaryField(summaryField));
    }
    EXPECT_EQ(S_OK, made->put_DoTopN(flag(top)));
    EXPECT_EQ(S_OK, made->put_NumberToDo(count));
    EXPECT_EQ(S_OK, made->put_IncludeTies(flag(ties)));
    CComPtr<IQETopNInfos> infos;
    EXPECT_EQ(S_OK, query_->get_TopNInfos(&infos));
    EXPECT_EQ(S_OK, infos->Add(made));
}

void ObjectQueryBuilder::distinct() {
    EXPECT_EQ(S_OK, query_->put_SelectDistinctRecords(VARIANT_TRUE));
}

void ObjectQueryBuilder::limit(uint32_t records) {
    EXPECT_EQ(S_OK, options()->put_MaxRecordsToRead(records));
}

void ObjectQueryBuilder::modify(bool overrideFrom, const std::u16string& fromPrefix,
                                const std::u16string& fromSuffix, bool overrideWhere,
                                const std::u16string& wherePrefix,
                                const std::u16string& whereSuffix, bool overrideOrderBy,
                                const std::u16string& orderByPrefix,
                                const std::u16string& orderBySuffix) {
    CComPtr<IQEQueryModifications> changes;
    EXPECT_EQ(S_OK, options()->get_SQLModifications(&changes));
    // Leaves the function at once, since each line below dereferences `changes`.
    ASSERT_TRUE(changes);
    // The temporary string lives until the end of the statement that uses it, so it outlasts the
    // put call.
    auto text = [](const std::u16string& value) { return CComBSTR(value.c_str()); };
    EXPECT_EQ(S_OK, changes->put_OverrideFrom(flag(overrideFrom)));
    EXPECT_EQ(S_OK, changes->put_FromPrefix(text(fromPrefix)));
    EXPECT_EQ(S_OK, changes->put_FromSuffix(text(fromSuffix)));
    EXPECT_EQ(S_OK, changes->put_OverrideWhere(flag(overrideWhere)));
    EXPECT_EQ(S_OK, changes->put_WherePrefix(text(wherePrefix)));
    EXPECT_EQ(S_OK, changes->put_WhereSuffix(text(whereSuffix)));
    EXPECT_EQ(S_OK, changes->put_OverrideOrderBy(flag(overrideOrderBy)));
    EXPECT_EQ(S_OK, changes->put_OrderByPrefix(text(orderByPrefix)));
    EXPECT_EQ(S_OK, changes->put_OrderBySuffix(text(orderBySuffix)));
}

ObjectQuery::Value ObjectQueryBuilder::integer(int64_t value) {
    // Values that fit 32 bits become VT_I4 and larger ones VT_I8: 2147483647 is still VT_I4,
    // 2147483648 is VT_I8. parameterType treats both alike.
    if (value >= std::numeric_limits<int32_t>::min() &&
        value <= std::numeric_limits<int32_t>::max())
        return keep(CComVariant(int32_t(value)));
    return keep(CComVariant(value));
}

ObjectQuery::Value ObjectQueryBuilder::real(double value) {
    return keep(CComVariant(value));
}

ObjectQuery::Value ObjectQueryBuilder::text(const std::u16string& value) {
    return keep(CComVariant(std::u16string_view(value)));
}

ObjectQuery::Value ObjectQueryBuilder::date(int16_t year, int16_t month, int16_t day) {
    return keep(oleDate(oleDay(year, month, day)));
}

ObjectQuery::Value ObjectQueryBuilder::dateTime(int16_t year, int16_t month, int16_t day,
                                                int32_t hour, int32_t minute, int32_t second) {
    // Day number and day fraction are added: 1 January 1900 at 06:00:00 is 2 + 0.25 = 2.25.
    return keep(oleDate(oleDay(year, month, day) + oleTime(hour, minute, second)));
}

ObjectQuery::Value ObjectQueryBuilder::time(int32_t hour, int32_t minute, int32_t second) {
    // With no day part the value lies between 0 and 1 for times within one day.
    return keep(oleDate(oleTime(hour, minute, second)));
}

ObjectQuery::Value ObjectQueryBuilder::empty() {
    // This is a valid handle to an empty variant, unlike a default Value: fieldRange passes this
    // one to the node but skips the default.
    return keep(CComVariant());
}

ObjectQuery::Value ObjectQueryBuilder::list(const std::vector<Value>& values) {
    // The lower bound is 0, which parameterType relies on when it reads the first element.
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, ULONG(values.size()));
    for (LONG i = 0; i < LONG(values.size()); ++i) {
        CComVariant element = valueOf(values[size_t(i)]);
        // The array receives a copy of the element, so the local one can be released at the end of
        // each pass.
        SafeArrayPutElement(array, &i, &element);
    }
    CComVariant value;
    // The local variant now owns the array and frees it on return; keep() stores a copy of its
    // own.
    value.vt = VT_ARRAY | VT_VARIANT;
    value.parray = array;
    return keep(value);
}

ObjectQuery::Value ObjectQueryBuilder::range(Value start, bool startInclusive, Value end,
                                             bool endInclusive) {
    CComPtr<IQERangeValue> made;
    EXPECT_EQ(S_OK, session_->CreateRangeValue(&made));
    if (!made)
        return keep(CComVariant());
    // An end that is none is not put at all, which leaves it unbounded, while both inclusive flags
    // are set in any case.
    if (start.valid()) {
        EXPECT_EQ(S_OK, made->put_StartValue(valueOf(start)));
    }
    if (end.valid()) {
        EXPECT_EQ(S_OK, made->put_EndValue(valueOf(end)));
    }
    EXPECT_EQ(S_OK, made->put_StartInclusive(flag(startInclusive)));
    EXPECT_EQ(S_OK, made->put_EndInclusive(flag(endInclusive)));
    // The cast picks the VT_DISPATCH constructor. The stored variant holds its own reference, so
    // the range survives when `made` goes.
    return keep(CComVariant(static_cast<IDispatch*>(made.p)));
}

ObjectQuery::Value ObjectQueryBuilder::fieldValue(Field field) {
    return keep(CComVariant(static_cast<IDispatch*>(fieldOf(field))));
}

ObjectQuery::Value ObjectQueryBuilder::parameter(Table table, const char16_t* name,
                                                 Value inputValue) {
    IQETable* owner = size_t(table.id) < tables_.size() ? tables_[size_t(table.id)].p : nullptr;
    const CComVariant input = valueOf(inputValue);
    // list() makes array variants, so a list of integers gives a multiple-value parameter of type
    // QEInt64sValue, taken from its first element.
    const bool several = (input.vt & VT_ARRAY) != 0;
    CComPtr<IQEParameter> made;
    CComBSTR parameterName(name);
    CComBSTR description(u"");
    EXPECT_TRUE(owner);
    if (owner) {
        EXPECT_EQ(S_OK, owner->MakeParameter(parameterName, description, QEInputParameter,
                                             parameterType(input), 0, 0, VARIANT_TRUE,
                                             flag(several), VARIANT_FALSE, CComVariant(), &made));
    }
    if (!made)
        return keep(CComVariant());
    // The input value goes to the query's parameter values, keyed by the parameter object, while
    // the operand returned is the parameter itself. Both must be the same object for the query to
    // find the value.
    CComPtr<IQEParameterValues> values;
    EXPECT_EQ(S_OK, query_->get_ParameterInputValues(&values));
    EXPECT_EQ(S_OK, values->Add(made, input));
    return keep(CComVariant(static_cast<IDispatch*>(made.p)));
}

ObjectQuery::Node ObjectQueryBuilder::fieldRange(Field field, uint32_t op, Value value) {
    CComPtr<IQERangeInfoNode> node;
    EXPECT_EQ(S_OK, session_->CreateRangeInfoNode(&node));
    EXPECT_EQ(S_OK, node->put_NodeType(QERange_FieldRangeNode));
    EXPECT_EQ(S_OK, node->put_Field(fieldOf(field)));
    EXPECT_EQ(S_OK, node->put_Operator(QERangeOperatorEnum(op)));
    // A test without an operand, such as one for null, passes no value, and the node's Value is
    // then left untouched.
    if (value.valid()) {
        EXPECT_EQ(S_OK, node->put_Value(valueOf(value)));
    }
    nodes_.push_back(node);
    return Node{int(nodes_.size() - 1)};
}

// Trees grow from the leaves up, since children must already have ids. Two fieldRange calls on a
// new builder give nodes 0 and 1, andNode over them gives node 2, and where() takes node 2.
ObjectQuery::Node ObjectQueryBuilder::parent(QERangeNodeTypeEnum type,
                                             const std::vector<Node>& children) {
    CComPtr<IQERangeInfoNode> node;
    EXPECT_EQ(S_OK, session_->CreateRangeInfoNode(&node));
    EXPECT_EQ(S_OK, node->put_NodeType(type));
    CComPtr<IQERangeInfoNodes> nodes;
    EXPECT_EQ(S_OK, node->get_ChildNodes(&nodes));
    for (Node child : children)
        EXPECT_EQ(S_OK, nodes->Add(nodes_[size_t(child.id)]));
    nodes_.push_back(node);
    return Node{int(nodes_.size() - 1)};
}

ObjectQuery::Node ObjectQueryBuilder::andNode(const std::vector<Node>& children) {
    return parent(QERange_AndNode, children);
}

ObjectQuery::Node ObjectQueryBuilder::orNode(const std::vector<Node>& children) {
    return parent(QERange_OrNode, children);
}

} // namespace sqlitetest
