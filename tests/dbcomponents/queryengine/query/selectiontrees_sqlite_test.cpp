// Selection trees on the sample database: each tree, converted into the driver's range records
// and run by the SQLite driver through the engine's driver layer, and tested record by record
// with the local range test over the same table's rows, gives the rows of the same selection
// written by hand in SQL; once ignoring case and once with the driver's "Case Sensitive" logon
// option and the local test's flag both set.
#include "dbdllinstancemap.h"
#include "enginedriver.h"
#include "qedatabasefield.h"
#include "matchrangevalue.h"
#include "mockcatalog.h"
#include "qerangevalue.h"
#include "querybuilder.h"
#include "querycases.h"
#include "rangeinfotree.h"
#include "sessiontesting.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "iqerangeinfonodes.h"
#include "vtconvert.h"
#include "win/safearray.h"
#include "zxdb_shared/zxdb_dbapi.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace sqlitetest;
using ::testing::NiceMock;

// OLE dates of the days the cases compare with.
constexpr double k2023_01_01 = 44927.0;
// OLE dates count days from 30 December 1899. The first of January 2023 is 44927; 31 days of
// January and nine of February more give 44967.
constexpr double k2023_02_10 = 44967.0;
// Eighteen days after the tenth of February: 44967 + 18 = 44985.
constexpr double k2023_02_28 = 44985.0;

// One description serves three uses: the engine's mock fields, the columns asked of the driver,
// and the type in which the local test reads each value.
struct Column {
    const char16_t* name;
    uint32_t type;
};
// The order of the columns counts: the local test requires them in this order and binds them by
// position.
struct Table {
    const char16_t* name;
    std::vector<Column> columns; // the first is the key "id"
};
const Table kCustomers{u"customers",
                       {{u"id", kInt},
                        {u"name", kText},
                        {u"city", kText},
                        {u"country", kText},
                        {u"credit_limit", kNumber},
                        {u"joined", kDateTime}}};
const Table kOrders{u"orders",
                    {{u"id", kInt},
                     {u"customer_id", kInt},
                     {u"order_date", kDate},
                     {u"ship_time", kTime},
                     {u"amount", kMoney},
                     {u"status", kText}}};

// Declared ahead because Trees refers to the fixture while the fixture's parameter type, TreeCase,
// refers to Trees. The methods of Trees are therefore defined below the fixture.
class SelectionTreesTest;

// What a case builds its tree from: the fields of its table, and nodes and values of the session.
class Trees {
public:
    explicit Trees(SelectionTreesTest& test) : test_(test) {}
    IQEField* field(const char16_t* name);
    // The operator is a plain number, which keeps the table of cases short; the definition casts
    // it to the enumeration.
    CComPtr<IQERangeInfoNode> range(const char16_t* name, int op, const CComVariant& value);
    // Starts from a field range, unlike either(), so its trees contain the placeholder that both
    // evaluations must skip.
    CComPtr<IQERangeInfoNode> both(std::initializer_list<IQERangeInfoNode*> children);
    CComPtr<IQERangeInfoNode> either(std::initializer_list<IQERangeInfoNode*> children);
    CComVariant list(std::vector<CComVariant> elements);
    CComVariant between(const CComVariant& start, bool startInclusive, const CComVariant& end,
                        bool endInclusive);
    CComVariant fieldValue(const char16_t* name);
    // Sets the type by hand, because a plain double would make the variant a number and not a
    // date.
    static CComVariant date(double ole) {
        CComVariant value;
        value.vt = VT_DATE;
        value.date = ole;
        return value;
    }

private:
    SelectionTreesTest& test_;
};

// The tree is given as a function because its nodes need a session and fields, and those exist
// just while a test runs. The table of cases is built long before that.
struct TreeCase {
    const char* name;
    const Table* table;
    std::function<CComPtr<IQERangeInfoNode>(Trees&)> build;
    const char* where;              // by hand, ignoring case
    // Left empty, it means that the condition above serves for both runs.
    const char* whereWithCase = ""; // by hand, with regard to case, when it differs
};

using Ids = std::vector<std::string>;

class SelectionTreesTest : public zxtest::SessionTest,
                           public ::testing::WithParamInterface<TreeCase> {
public:
    // Returns a borrowed pointer that the fixture's map keeps alive. An unknown name, such as a
    // misspelt one in a case, is reported by name and gives null.
    IQEField* field(const char16_t* name) {
        auto found = fields_.find(name);
        EXPECT_NE(fields_.end(), found) << u8(name);
        return found == fields_.end() ? nullptr : found->second.p;
    }
    CComPtr<IQERangeInfoNode> node(QERangeNodeTypeEnum type) {
        CComPtr<IQERangeInfoNode> made;
        EXPECT_EQ(S_OK, session_->CreateRangeInfoNode(&made));
        EXPECT_EQ(S_OK, made->put_NodeType(type));
        return made;
    }
    // Trees is not part of the fixture, so it needs this public way to the session for creating
    // range values.
    CQESession* session() const { return owner(); }

protected:
    void TearDown() override {
        // The base class goes first, so its clean-up runs while the driver libraries that are kept
        // alive are still there.
        SessionTest::TearDown();
        DeleteKeepAliveDbDlls();
    }
    void SetUp() override {
        // The base class has to come first, since the fields below are created with the session it
        // sets up.
        SessionTest::SetUp();
        const Table& table = *GetParam().table;
        ON_CALL(*table_, get_QualifiedName(::testing::_))
            .WillByDefault(zxtest::textOf(table.name));
        for (const Column& column : table.columns) {
            // A record made just for the creation call. Its name is a heap copy, freed again below
            // in the same round.
            DbFieldInfo record;
            InitDbFieldInfo(&record);
            record.fieldName = DuplicateWideString(column.name);
            record.valueType = column.type;
            CQEDatabaseField* made = nullptr;
            ASSERT_EQ(S_OK, CQEDatabaseField::CreateFromDriverInfo(&made, owner(), table_, &record));
            FreeDbFieldInfoStrings(&record);
            // Keyed by the column name, which is how the cases refer to fields. The pointer stored
            // here is also the key under which the local test files the field's value in a row.
            fields_[column.name] = CComPtr<IQEField>(static_cast<IQEDatabaseField*>(made));
        }
    }

    // The ids the driver selects with the converted tree.
    Ids driverIds(const EngineConnection& connection, IQERangeInfoNode* tree) {
        const Table& table = *GetParam().table;
        QueryBuilder query;
        DbTableInfo* record = query.table(table.name);
        // Ties the mock table of the engine's fields to the table record of this query, so that
        // the converted ranges refer to the table the driver is going to read.
        const QETableToDbTableMap tables{{table_.p, record}};
        // The id is the one column asked for; it is enough to compare which rows were selected.
        query.require(newField(record, u"id", kInt));
        // Allocated with malloc and initialised before the conversion, because the query takes the
        // record over and this function does not free it.
        auto* selection = InitDbRangeInfo(static_cast<DbRangeInfo*>(std::malloc(sizeof(DbRangeInfo))));
        const HRESULT hr =
            ConvertIQERangeInfoNodeToDbRangeInfo(tree, *selection, owner(), &tables, nullptr);
        // Handed over before the result is looked at, so that a record from a failed conversion
        // has an owner too.
        query.where(selection);
        EXPECT_EQ(S_OK, hr);
        // Returns a text that cannot be an id. An empty list would agree with the expected rows of
        // a case that selects none, such as AnEmptyOr.
        if (FAILED(hr))
            return {"<not converted>"};
        EngineRowset rowset(connection, QueryType_Tables, query.definition(), query.options());
        EXPECT_TRUE(rowset.ok()) << u8(rowset.outcome().message);
        if (!rowset.ok())
            return {"<failed>"};
        Ids ids;
        for (const auto& row : rowset.rows({kInt}))
            ids.push_back(row[0]);
        // Sorted as text, so "10" comes before "2". The hand-written query's ids are sorted the
        // same way, and the order of the rows is not part of the test.
        return sorted(ids);
    }

    // The ids of every row of the table that the local test passes.
    Ids localIds(const EngineConnection& connection, IQERangeInfoNode* tree, bool caseSensitive) {
        const Table& table = *GetParam().table;
        QueryBuilder query;
        DbTableInfo* record = query.table(table.name);
        // No condition is set, so the driver returns the whole table and the selection is left to
        // matches(). All columns are needed because a case may compare any of them.
        for (const Column& column : table.columns)
            query.require(newField(record, column.name, column.type));
        EngineRowset rowset(connection, QueryType_Tables, query.definition(), query.options());
        EXPECT_TRUE(rowset.ok()) << u8(rowset.outcome().message);
        if (!rowset.ok())
            return {"<failed>"};
        std::vector<DbFieldBinding> bindings;
        // Positions in the rowset start at 1, those in the table description at 0.
        for (size_t i = 0; i < table.columns.size(); ++i)
            bindings.push_back(rowset.bind(uint32_t(i + 1)));
        Ids ids;
        // Reads First once and Next from then on. Any code but NoError ends the loop, so a read
        // that broke off early would show as ids missing from the result.
        for (uint32_t direction = DbRead_First;; direction = DbRead_Next) {
            if (rowset.read(direction).code != DbErr_NoError)
                break;
            Row row;
            // Filed under the field's pointer, because that is what a node of the tree gives back
            // when it is asked for its field or for a field used as its value.
            for (size_t i = 0; i < table.columns.size(); ++i)
                row[fields_[table.columns[i].name].p] =
                    valueOf(rowset, bindings[i], table.columns[i].type);
            bool passes = false;
            EXPECT_EQ(S_OK, matches(tree, row, caseSensitive, passes));
            if (passes) {
                CComVariant id;
                // The id is turned into text, since the driver's ids and the hand-written query's
                // ids are compared as strings.
                EXPECT_EQ(S_OK, VariantChangeType(&id, &row[fields_[u"id"].p], 0, VT_BSTR));
                ids.push_back(NQLib500::SWCharString(id.bstrVal).toUtf8());
            }
        }
        // Released while the rowset is still open. The early return above comes before any binding
        // is made, so it has nothing to release.
        for (DbFieldBinding binding : bindings)
            EXPECT_EQ(DbErr_NoError, rowset.dll().freeFieldBinding(binding));
        return sorted(ids);
    }

    // The condition stands last in the statement, so one with a top-level OR needs no brackets
    // around it.
    Ids handIds(const char* where) {
        Ids ids;
        for (const auto& row : handRows(std::string("SELECT id FROM ") + u8(GetParam().table->name) +
                                            " WHERE " + where,
                                        samplePath()))
            ids.push_back(row[0]);
        return sorted(ids);
    }

private:
    using Row = std::map<IQEField*, CComVariant>;

    static Ids sorted(Ids ids) {
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    static CComVariant valueOf(const EngineRowset& rowset, DbFieldBinding column, uint32_t type) {
        // Offers the driver a buffer on the stack, aligned for eight-byte values. The driver gets
        // the address of the pointer and may replace it with a buffer of its own.
        alignas(8) unsigned char block[1024] = {};
        void* buffer = block;
        // Starts as true, so a read that fails without writing anything yields a null value and
        // not a conversion of the zeroed block.
        bool isNull = true;
        uint32_t returnedType = QEUnknownValue;
        uint32_t flags = 0;
        CComVariant value;
        EXPECT_EQ(DbErr_NoError,
                  rowset.dll().readFieldValue(rowset.handle(), column, type, 0, &buffer,
                                              sizeof block, &isNull, &returnedType, &flags,
                                              nullptr));
        // A database null becomes VT_NULL and leaves before the conversion, because there is no
        // value in the buffer to convert.
        if (isNull) {
            value.vt = VT_NULL;
            return value;
        }
        // Converts by the type the driver returned, which need not be the type that was asked for.
        EXPECT_EQ(DbErr_NoError, ConvertValueToVariant(buffer, returnedType, value));
        // Freed after the conversion has read it, and just when the driver replaced the stack
        // block and did not forbid the freeing by its flag.
        if (buffer != block && !(flags & DbValue_DoNotFreeBuffer))
            rowset.dll().freeFieldValue(buffer);
        return value;
    }

    // The field range without a field that an append to a fresh node leaves first, which the
    // driver's tree leaves out as well.
    static bool isPlaceholder(IQERangeInfoNode* node) {
        // Recognised by a get_Field that fails on a node of the field range type. Other node types
        // stop the test before the field is asked for.
        QERangeNodeTypeEnum type = QERange_UnspecifiedNode;
        CComPtr<IQEField> field;
        return SUCCEEDED(node->get_NodeType(&type)) && type == QERange_FieldRangeNode &&
               FAILED(node->get_Field(&field));
    }

    // The rowsets' evaluation of a tree over one record: an operand that is a field stands for
    // the record's value of that field.
    HRESULT matches(IQERangeInfoNode* node, Row& row, bool caseSensitive, bool& passes) {
        // Groups are settled by recursion over their children, field ranges by MatchRangeValue.
        // The result is valid when the call returns a success.
        QERangeNodeTypeEnum type = QERange_UnspecifiedNode;
        node->get_NodeType(&type);
        if (type == QERange_AndNode || type == QERange_OrNode) {
            CComPtr<IQERangeInfoNodes> children;
            LONG count = 0;
            node->get_ChildNodes(&children);
            children->get_Count(&count);
            for (LONG i = 0; i < count; ++i) {
                CComPtr<IQERangeInfoNode> child;
                children->get_Item(i, &child);
                // Skipped before the recursion, which would otherwise go on to use a field that is
                // not there.
                if (isPlaceholder(child))
                    continue;
                const HRESULT hr = matches(child, row, caseSensitive, passes);
                // Stops as soon as the group is decided: an Or at the first child that passes, an
                // And at the first that does not. In an And, passes == false is such a child, and
                // false is then also the group's result.
                if (FAILED(hr) || passes == (type == QERange_OrNode))
                    return hr;
            }
            // No child decided the group, so an And passes and an Or does not. This also settles
            // groups without children: an empty Or selects no row, an empty And all of them.
            passes = type == QERange_AndNode;
            return S_OK;
        }
        CComPtr<IQEField> field;
        QERangeOperatorEnum op = QESelectIfEqual;
        CComVariant operand;
        node->get_Field(&field);
        node->get_Operator(&op);
        node->get_Value(&operand);
        if (operand.vt == VT_DISPATCH) {
            // A range value arrives as VT_DISPATCH too, so the query for IQEField tells them
            // apart: a field gives way to the record's value, a range stays as the operand.
            if (CComQIPtr<IQEField> other{operand.pdispVal})
                operand = row[other.p];
        }
        QEValueTypeEnum dataType = QEUnknownValue;
        field->get_DataType(&dataType);
        // The comparison follows the field's own type, not the type of the variants, so that a
        // date column is compared as a date.
        return MatchRangeValue(row[field.p], operand, dataType, op, caseSensitive, passes);
    }

    // Declared before the fields, which are created with it. Members are destroyed in reverse
    // order, so the fixture's hold on the fields ends before that on the table.
    CComPtr<zxtest::MockTable> table_{new NiceMock<zxtest::MockTable>};
    std::map<std::u16string, CComPtr<IQEField>> fields_;
};

IQEField* Trees::field(const char16_t* name) {
    return test_.field(name);
}
CComPtr<IQERangeInfoNode> Trees::range(const char16_t* name, int op, const CComVariant& value) {
    CComPtr<IQERangeInfoNode> made = test_.node(QERange_FieldRangeNode);
    // The field goes in before the value, so that the node knows its type when the value arrives.
    EXPECT_EQ(S_OK, made->put_Field(field(name)));
    // In the cases, odd numbers are the plain tests and the even number after each is its
    // negation: 1 equal, 3 less, 5 greater, 7 like, 9 starts with, 11 is null; 2, 4, 6, 8, 10 and
    // 12 the opposites.
    EXPECT_EQ(S_OK, made->put_Operator(QERangeOperatorEnum(op)));
    EXPECT_EQ(S_OK, made->put_Value(value));
    return made;
}
CComPtr<IQERangeInfoNode> Trees::both(std::initializer_list<IQERangeInfoNode*> children) {
    // The first append turns this field range into an And and leaves a placeholder as its first
    // child. The cases thus cover trees as a caller gets them by appending to a fresh node.
    CComPtr<IQERangeInfoNode> made = test_.node(QERange_FieldRangeNode);
    for (IQERangeInfoNode* child : children)
        EXPECT_EQ(S_OK, made->AppendANDedCriteria(child));
    return made;
}
CComPtr<IQERangeInfoNode> Trees::either(std::initializer_list<IQERangeInfoNode*> children) {
    // Already an Or before anything is appended, so a call without children gives an empty Or and
    // not a placeholder.
    CComPtr<IQERangeInfoNode> made = test_.node(QERange_OrNode);
    for (IQERangeInfoNode* child : children)
        EXPECT_EQ(S_OK, made->AppendORedCriteria(child));
    return made;
}
CComVariant Trees::list(std::vector<CComVariant> elements) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, ULONG(elements.size()));
    // Stores a copy of each element; the array goes to the variant returned below, which destroys
    // it later.
    for (LONG i = 0; i < LONG(elements.size()); ++i)
        SafeArrayPutElement(array, &i, &elements[size_t(i)]);
    CComVariant value;
    value.vt = VT_ARRAY | VT_VARIANT;
    value.parray = array;
    return value;
}
// An empty variant as start or end means that the range has no bound on that side, and the flag
// for that side then has no effect.
CComVariant Trees::between(const CComVariant& start, bool startInclusive, const CComVariant& end,
                           bool endInclusive) {
    CQERangeValue* made = nullptr;
    EXPECT_EQ(S_OK, CQERangeValue::CreateInstance(&made, test_.session(), &start, &end,
                                                  startInclusive, endInclusive, false));
    CComVariant value;
    value.vt = VT_DISPATCH;
    // Takes over the reference that CreateInstance returned, so there is no AddRef here; the
    // variant releases it.
    value.pdispVal = static_cast<IQERangeValue*>(made);
    return value;
}
CComVariant Trees::fieldValue(const char16_t* name) {
    // This constructor adds a reference of its own, so the fixture's field stays valid after the
    // variant is gone.
    return CComVariant(static_cast<IDispatch*>(field(name)));
}

// Makes a double of whole numbers too, so 800 and 1200.5 reach the nodes with the same variant
// type.
CComVariant number(double value) {
    return CComVariant(value);
}
CComVariant text(const char16_t* value) {
    return CComVariant(value);
}

// In SQL a comparison with NULL is not true, and neither is its negation. The conditions for
// negated operators mostly spell this out with IS NOT NULL: a row without a value is not selected
// by "not equal" either. SQLite's LIKE ignores the case of ASCII letters and GLOB regards it,
// hence the pairs. The condition "0" selects nothing.
const TreeCase kCases[] = {
    // Scalars with every operator.
    {"EqualText", &kCustomers, [](Trees& t) { return t.range(u"city", 1, text(u"Lyon")); },
     "city = 'Lyon' COLLATE NOCASE", "city = 'Lyon'"},
    {"NotEqualText", &kCustomers, [](Trees& t) { return t.range(u"city", 2, text(u"bergen")); },
     "city IS NOT NULL AND NOT (city = 'bergen' COLLATE NOCASE)",
     "city IS NOT NULL AND NOT (city = 'bergen')"},
    {"LessThan", &kCustomers, [](Trees& t) { return t.range(u"credit_limit", 3, number(1200.5)); },
     "credit_limit < 1200.5"},
    {"NotLessThan", &kCustomers,
     [](Trees& t) { return t.range(u"credit_limit", 4, number(1200.5)); },
     "credit_limit IS NOT NULL AND NOT (credit_limit < 1200.5)"},
    {"GreaterThan", &kCustomers, [](Trees& t) { return t.range(u"credit_limit", 5, number(800)); },
     "credit_limit > 800"},
    {"NotGreaterThan", &kCustomers,
     [](Trees& t) { return t.range(u"credit_limit", 6, number(800)); },
     "credit_limit IS NOT NULL AND NOT (credit_limit > 800)"},
    {"Like", &kCustomers, [](Trees& t) { return t.range(u"name", 7, text(u"a*")); },
     "name LIKE 'a%'", "name GLOB 'a*'"},
    {"LikeOneCharacter", &kCustomers, [](Trees& t) { return t.range(u"name", 7, text(u"?L*")); },
     "name LIKE '_l%'", "name GLOB '?L*'"},
    {"LikeAnEscapedCharacter", &kCustomers,
     [](Trees& t) { return t.range(u"name", 7, text(u"*\\{?x}*")); }, "name LIKE '%{_x}%'"},
    {"NotLike", &kCustomers, [](Trees& t) { return t.range(u"name", 8, text(u"*;*")); },
     "name IS NOT NULL AND NOT (name LIKE '%;%')"},
    {"StartWith", &kCustomers, [](Trees& t) { return t.range(u"name", 9, text(u"bi")); },
     "name LIKE 'bi%'", "substr(name, 1, 2) = 'bi'"},
    {"StartWithAPatternCharacter", &kCustomers,
     [](Trees& t) { return t.range(u"name", 9, text(u"O'")); }, "name LIKE 'O''%'"},
    {"NotStartWith", &kCustomers, [](Trees& t) { return t.range(u"name", 10, text(u"D")); },
     "NOT (name LIKE 'D%')", "NOT (substr(name, 1, 1) = 'D')"},
    {"IsNull", &kCustomers, [](Trees& t) { return t.range(u"city", 11, CComVariant()); },
     "city IS NULL"},
    {"NotIsNull", &kCustomers, [](Trees& t) { return t.range(u"credit_limit", 12, CComVariant()); },
     "credit_limit IS NOT NULL"},

    // Lists of alternatives.
    {"EqualToAList", &kCustomers,
     [](Trees& t) { return t.range(u"country", 1, t.list({text(u"no"), text(u"FR")})); },
     "country IN ('NO', 'FR')", "country IN ('no', 'FR')"},
    {"NotEqualToAList", &kCustomers,
     [](Trees& t) { return t.range(u"country", 2, t.list({text(u"NO"), text(u"IE")})); },
     "country IS NOT NULL AND country NOT IN ('NO', 'IE')"},
    {"LikeAnyPattern", &kCustomers,
     [](Trees& t) { return t.range(u"name", 7, t.list({text(u"a*"), text(u"*co")})); },
     "name LIKE 'a%' OR name LIKE '%co'", "name GLOB 'a*' OR name GLOB '*co'"},
    {"StartWithAnyPrefix", &kCustomers,
     [](Trees& t) { return t.range(u"name", 9, t.list({text(u"elm"), text(u"Dune")})); },
     "name LIKE 'elm%' OR name LIKE 'dune%'", "0"},
    {"EqualToANumberList", &kOrders,
     [](Trees& t) { return t.range(u"amount", 1, t.list({number(45), number(300)})); },
     "amount IN (45, 300)"},

    // Ranges.
    {"InAClosedRange", &kCustomers,
     [](Trees& t) {
         // Both bounds belong to the range, so a limit of exactly 800 or exactly 2500 is selected.
         return t.range(u"credit_limit", 1, t.between(number(800), true, number(2500), true));
     },
     "credit_limit >= 800 AND credit_limit <= 2500"},
    {"InAHalfOpenRange", &kCustomers,
     [](Trees& t) {
         // Differs from the closed range in the start alone: a limit of exactly 800 is now left
         // out.
         return t.range(u"credit_limit", 1, t.between(number(800), false, number(2500), true));
     },
     "credit_limit > 800 AND credit_limit <= 2500"},
    {"InARangeOpenBelow", &kCustomers,
     [](Trees& t) {
         // The start is marked as included but has no value, so nothing but the upper bound limits
         // the range.
         return t.range(u"credit_limit", 1, t.between(CComVariant(), true, number(1200.5), false));
     },
     "credit_limit < 1200.5"},
    {"InARangeWithoutBounds", &kCustomers,
     [](Trees& t) {
         // A range without bounds still asks for a value, so it selects the rows that are not null
         // and not the whole table.
         return t.range(u"credit_limit", 1, t.between(CComVariant(), true, CComVariant(), true));
     },
     "credit_limit IS NOT NULL"},
    {"OutsideARange", &kCustomers,
     [](Trees& t) {
         // The negation applies to the range as a whole, so the bounds themselves are not
         // selected, and null does not count as lying outside.
         return t.range(u"credit_limit", 2, t.between(number(800), true, number(2500), true));
     },
     "credit_limit IS NOT NULL AND NOT (credit_limit >= 800 AND credit_limit <= 2500)"},
    {"TextInARange", &kCustomers,
     [](Trees& t) { return t.range(u"name", 1, t.between(text(u"B"), true, text(u"D"), false)); },
     "name >= 'B' COLLATE NOCASE AND name < 'D' COLLATE NOCASE", "name >= 'B' AND name < 'D'"},

    // Another field of the record.
    {"GreaterThanAField", &kOrders,
     [](Trees& t) { return t.range(u"id", 5, t.fieldValue(u"customer_id")); },
     "id > customer_id"},
    {"EqualToAField", &kOrders,
     [](Trees& t) { return t.range(u"id", 1, t.fieldValue(u"customer_id")); },
     "id = customer_id"},

    // Dates stored as text and as Julian day numbers, and times of day.
    {"DateEqual", &kOrders,
     [](Trees& t) { return t.range(u"order_date", 1, t.date(k2023_02_10)); },
     "julianday(order_date) = julianday('2023-02-10')"},
    {"DateNotLessThan", &kOrders,
     [](Trees& t) { return t.range(u"order_date", 4, t.date(k2023_02_10)); },
     "order_date IS NOT NULL AND julianday(order_date) >= julianday('2023-02-10')"},
    {"DateInARange", &kOrders,
     [](Trees& t) {
         return t.range(u"order_date", 1,
                        t.between(t.date(k2023_01_01), true, t.date(k2023_02_28), true));
     },
     "julianday(order_date) BETWEEN julianday('2023-01-01') AND julianday('2023-02-28')"},
    {"DateTimeGreaterThan", &kCustomers,
     [](Trees& t) { return t.range(u"joined", 5, t.date(44197.5)); },
     "julianday(joined) > julianday('2021-01-01 12:00:00')"},
    {"TimeLessThan", &kOrders,
     [](Trees& t) { return t.range(u"ship_time", 3, t.date(10.0 / 24)); },
     "time(ship_time) < '10:00:00'"},

    // And and Or.
    {"And", &kCustomers,
     [](Trees& t) {
         // The city is written in lower case on purpose: it finds Bergen when case is ignored and
         // nothing when it counts, where the And has no rows left.
         return t.both({t.range(u"city", 1, text(u"bergen")), t.range(u"credit_limit", 5, number(1000))});
     },
     "city = 'Bergen' AND credit_limit > 1000", "0"},
    {"Or", &kCustomers,
     [](Trees& t) {
         // The second alternative tests for null, so a row without a city is selected whatever its
         // country is.
         return t.either({t.range(u"country", 1, text(u"IE")), t.range(u"city", 11, CComVariant())});
     },
     "country = 'IE' OR city IS NULL"},
    {"OrOverAnd", &kCustomers,
     [](Trees& t) {
         // The inner And comes from both(), so its placeholder sits two levels down, below an Or.
         // If it counted as a condition that holds, the And would be unaffected; as one that
         // fails, the And would select nothing.
         return t.either({t.both({t.range(u"country", 1, text(u"FR")),
                                  t.range(u"credit_limit", 3, number(1000))}),
                          t.range(u"name", 7, text(u"*quoted*"))});
     },
     "(country = 'FR' AND credit_limit < 1000) OR name LIKE '%quoted%'",
     "(country = 'FR' AND credit_limit < 1000) OR name GLOB '*quoted*'"},
    {"AndOverOr", &kOrders,
     [](Trees& t) {
         // With regard to case "Cancelled" matches no row, as the table has the word in lower
         // case, so just the open orders remain from the Or.
         return t.both({t.either({t.range(u"status", 1, text(u"open")),
                                  t.range(u"status", 1, text(u"Cancelled"))}),
                        t.range(u"amount", 5, number(40))});
     },
     "status IN ('open', 'cancelled') AND amount > 40", "status = 'open' AND amount > 40"},
    {"AnEmptyOr", &kOrders, [](Trees& t) { return t.either({}); }, "0"},
};

INSTANTIATE_TEST_SUITE_P(Trees, SelectionTreesTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TreeCase>& param) {
                             // The test framework accepts letters and digits in these names and
                             // wants them unique, so a new case needs a name without spaces that
                             // is not taken yet.
                             return std::string(param.param.name);
                         });

TEST_P(SelectionTreesTest, TheDriverAndTheLocalTestGiveTheRowsOfTheHandWrittenSql) {
    const TreeCase& c = GetParam();
    // Declared before the connections made in the loop, so it outlives them.
    EngineSession engine;
    Trees trees(*this);
    // Built once and used for both runs and both evaluations, so neither the conversion nor the
    // local test may change it.
    CComPtr<IQERangeInfoNode> tree = c.build(trees);
    ASSERT_TRUE(tree);
    for (const bool caseSensitive : {false, true}) {
        SCOPED_TRACE(caseSensitive ? "with regard to case" : "ignoring case");
        Logon logon(samplePath());
        // The driver gets its case rule at logon, so each run needs a connection of its own. The
        // local test takes the same rule as an argument, and the two have to agree.
        logon.set(u"Case Sensitive", caseSensitive ? u"Yes" : u"No");
        EngineConnection connection(engine, logon);
        ASSERT_TRUE(connection.ok()) << u8(connection.logonOutcome().message);
        const Ids expected = handIds(caseSensitive && *c.whereWithCase ? c.whereWithCase : c.where);
        // Two empty lists would agree without proving anything. The check is left out for cases
        // that expect no rows and for the run with regard to case, where an empty result can be
        // the right one.
        if (!caseSensitive && std::string(c.where) != "0") {
            EXPECT_FALSE(expected.empty()) << "a case without rows tests little";
        }
        EXPECT_EQ(expected, driverIds(connection, tree)) << "the driver";
        EXPECT_EQ(expected, localIds(connection, tree, caseSensitive)) << "the local test";
    }
}

} // namespace
