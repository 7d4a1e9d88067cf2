// Copies of query definitions: the copy's required fields and record selection point at the
// copy's own tables, parameter values are kept only for parameters that take input, and the
// size-gated fields are read only from sources whose size covers them.
#include "support_testing.h"

namespace {

using zxdbtest::heapText;
using zxdbtest::textOf;

DbTableInfo* newTable(std::u16string_view name, std::u16string_view alias) {
    auto* table = static_cast<DbTableInfo*>(std::malloc(sizeof(DbTableInfo)));
    InitDbTableInfo(table);
    table->tableName = heapText(name);
    table->alias = heapText(alias);
    return table;
}

DbFieldInfo* newField(std::u16string_view name, DbTableInfo* table) {
    auto* field = static_cast<DbFieldInfo*>(std::malloc(sizeof(DbFieldInfo)));
    InitDbFieldInfo(field);
    field->fieldName = heapText(name);
    field->table = table;
    return field;
}

DbRangeInfo* newFieldRangeNode(DbFieldInfo* field) {
    auto* node = static_cast<DbRangeInfo*>(std::malloc(sizeof(DbRangeInfo)));
    InitDbRangeInfo(node);
    node->nodeKind = DbRangeNode_FieldRange;
    node->fieldRange = static_cast<DbFieldRange*>(std::malloc(sizeof(DbFieldRange)));
    InitDbFieldRange(node->fieldRange);
    node->fieldRange->field = field;
    node->fieldRange->values = zxdbtest::newScalar<int32_t>(QEInt32sValue, 3);
    return node;
}

DbParameter* newParameter(std::u16string_view name, uint32_t direction) {
    auto* parameter = static_cast<DbParameter*>(std::malloc(sizeof(DbParameter)));
    InitDbParameter(parameter);
    parameter->parameterName = heapText(name);
    parameter->direction = direction;
    return parameter;
}

template <class T>
T** newArray(std::initializer_list<T*> entries) {
    auto** array = static_cast<T**>(std::calloc(entries.size(), sizeof(T*)));
    size_t i = 0;
    for (T* entry : entries)
        array[i++] = entry;
    return array;
}

// A definition over the tables "A" and "B" (a third table "Z" lives outside it), with a
// required field of each, a record and a group selection, a join tree, a sort and a group
// field, four parameters and a TopN request.
class QueryDefinitionCopy : public testing::Test {
protected:
    void SetUp() override {
        InitDbQueryDefinition(&source_);
        tableA_ = newTable(u"TA", u"A");
        tableB_ = newTable(u"TB", u"B");
        source_.nTables = 2;
        source_.tables = newArray({tableA_, tableB_});
        source_.nRequiredFields = 3;
        source_.requiredFields = newArray(
            {newField(u"a1", tableA_), newField(u"b1", tableB_), newField(u"z1", outside_.get())});
        source_.recordSelection = newFieldRangeNode(newField(u"a2", tableA_));
        source_.groupSelection = newFieldRangeNode(newField(u"b2", tableB_));
        source_.linkTree = static_cast<DbLinkTreeNode*>(std::malloc(sizeof(DbLinkTreeNode)));
        InitDbLinkTreeNode(source_.linkTree);
        source_.linkTree->addFromSideTable(tableA_, nullptr);
        source_.linkTree->addToSideTable(tableB_, nullptr);
        auto* sort = static_cast<DbSortField*>(std::malloc(sizeof(DbSortField)));
        InitDbSortField(sort)->field = newField(u"a3", tableA_);
        sort->ascending = 0;
        source_.nSortFields = 1;
        source_.sortFields = newArray({sort});
        auto* group = static_cast<DbGroupField*>(std::malloc(sizeof(DbGroupField)));
        InitDbGroupField(group)->field = newField(u"b3", tableB_);
        source_.nGroupFields = 1;
        source_.groupFields = newArray({group});
        source_.nParameters = 4;
        source_.parameters = newArray({newParameter(u"in", QEInputParameter),
                                       newParameter(u"out", QEOutputParameter),
                                       newParameter(u"inout", QEInputOutputParameter),
                                       newParameter(u"noValue", QEInputParameter)});
        source_.parameterValues =
            newArray<DbValue>({zxdbtest::newScalar<int32_t>(QEInt32sValue, 1),
                               zxdbtest::newScalar<int32_t>(QEInt32sValue, 2),
                               zxdbtest::newScalar<int32_t>(QEInt32sValue, 3), nullptr});
        source_.selectDistinct = 1;
        auto* topN = static_cast<DbTopNInfo*>(std::malloc(sizeof(DbTopNInfo)));
        InitDbTopNInfo(topN)->groupField = newField(u"a4", tableA_);
        topN->numberToDo = 5;
        source_.nTopNInfos = 1;
        source_.topNInfos = newArray({topN});
    }

    void TearDown() override { FreeDbQueryDefinition(&source_); }

    // A table the definition does not hold, with an alias none of its tables has.
    zxdbtest::Scoped<DbTableInfo, FreeDbTableInfo> outside_;
    DbQueryDefinition source_;
    DbTableInfo* tableA_ = nullptr;
    DbTableInfo* tableB_ = nullptr;
};

TEST_F(QueryDefinitionCopy, PointsRequiredFieldsAndRecordSelectionAtItsOwnTablesByAlias) {
    InitDbTableInfo(outside_.get());
    outside_->alias = heapText(u"Z");
    zxdbtest::Scoped<DbQueryDefinition, FreeDbQueryDefinition> copy;
    CopyDbQueryDefinition(copy.get(), &source_);

    ASSERT_EQ(2u, copy->nTables);
    DbTableInfo* copyA = copy->tables[0];
    DbTableInfo* copyB = copy->tables[1];
    EXPECT_NE(tableA_, copyA);
    EXPECT_EQ(u"A", textOf(copyA->alias));
    ASSERT_EQ(3u, copy->nRequiredFields);
    EXPECT_EQ(copyA, copy->requiredFields[0]->table);
    EXPECT_EQ(copyB, copy->requiredFields[1]->table);
    // No copied table has the alias "Z": the field keeps the table it had.
    EXPECT_EQ(outside_.get(), copy->requiredFields[2]->table);
    EXPECT_EQ(copyA, copy->recordSelection->fieldRange->field->table);

    // The rest keeps pointing at the source's tables.
    EXPECT_EQ(tableB_, copy->groupSelection->fieldRange->field->table);
    EXPECT_EQ(tableA_, copy->sortFields[0]->field->table);
    EXPECT_EQ(0, copy->sortFields[0]->ascending);
    EXPECT_EQ(tableB_, copy->groupFields[0]->field->table);
    EXPECT_EQ(tableA_, copy->topNInfos[0]->groupField->table);
    DbTableInfo* leaf = nullptr;
    ASSERT_EQ(DbErr_NoError, copy->linkTree->firstTable(&leaf, nullptr));
    EXPECT_EQ(tableA_, leaf);
}

TEST_F(QueryDefinitionCopy, KeepsParameterValuesOnlyForInputParameters) {
    zxdbtest::Scoped<DbQueryDefinition, FreeDbQueryDefinition> copy;
    CopyDbQueryDefinition(copy.get(), &source_);
    ASSERT_EQ(4u, copy->nParameters);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(textOf(source_.parameters[i]->parameterName),
                  textOf(copy->parameters[i]->parameterName));
    DbValue** values = copy->parameterValues;
    ASSERT_NE(nullptr, values[0]);
    EXPECT_EQ(1, zxdbtest::bufferContent<int32_t>(values[0]->content));
    EXPECT_NE(source_.parameterValues[0]->content, values[0]->content);
    // An output parameter has no value even though the source holds one.
    EXPECT_EQ(nullptr, values[1]);
    ASSERT_NE(nullptr, values[2]);
    EXPECT_EQ(3, zxdbtest::bufferContent<int32_t>(values[2]->content));
    // An input parameter without a source value gets an empty value.
    ASSERT_NE(nullptr, values[3]);
    EXPECT_EQ(uint32_t{DbValueKind_None}, values[3]->kind);
}

// selectDistinct from a size of 114, the TopN records from 128; the copy keeps the source's
// size.
TEST_F(QueryDefinitionCopy, ReadsNothingBeyondTheSourceSize) {
    struct Case {
        uint32_t size;
        DbFlag selectDistinct;
        uint32_t nTopNInfos;
    };
    for (const Case& c : {Case{112, 0, 0}, Case{113, 0, 0}, Case{114, 1, 0}, Case{120, 1, 0},
                          Case{124, 1, 0}, Case{127, 1, 0}, Case{128, 1, 1}}) {
        SCOPED_TRACE(c.size);
        auto shorter = zxdbtest::exactSize(source_, c.size);
        zxdbtest::Scoped<DbQueryDefinition, FreeDbQueryDefinition> copy;
        CopyDbQueryDefinition(copy.get(), shorter.get());
        EXPECT_EQ(c.size, copy->size);
        EXPECT_EQ(c.selectDistinct, copy->selectDistinct);
        EXPECT_EQ(c.nTopNInfos, copy->nTopNInfos);
        EXPECT_EQ(c.nTopNInfos != 0, copy->topNInfos != nullptr);
        EXPECT_EQ(2u, copy->nTables);
        EXPECT_EQ(4u, copy->nParameters);
    }
}

TEST_F(QueryDefinitionCopy, ReportsMissingRequiredFieldsAndCopiesThemEmpty) {
    zxdbtest::AssertionLog log;
    DbFieldInfo* kept = source_.requiredFields[1];
    source_.requiredFields[1] = nullptr;
    zxdbtest::Scoped<DbQueryDefinition, FreeDbQueryDefinition> copy;
    CopyDbQueryDefinition(copy.get(), &source_);
    source_.requiredFields[1] = kept;
    EXPECT_EQ(
        (std::vector<zxdbtest::AssertionReport>{{"dbapi", "requiredFields[reqFieldN] != NULL"}}),
        log.reports());
    ASSERT_NE(nullptr, copy->requiredFields[1]);
    EXPECT_EQ(nullptr, copy->requiredFields[1]->fieldName);
}

TEST(QueryDefinition, NullSourceCopiesAsAnEmptyDefinition) {
    DbQueryDefinition copy;
    CopyDbQueryDefinition(&copy, nullptr);
    EXPECT_EQ(128u, copy.size);
    EXPECT_EQ(0u, copy.nTables);
    EXPECT_EQ(nullptr, copy.linkTree);
    FreeDbQueryDefinition(&copy);
}

TEST(QueryDefinition, ParameterArraysOfAnyShapeAreFreed) {
    // Only one of the two parallel arrays present: each is released on its own.
    DbQueryDefinition definition;
    InitDbQueryDefinition(&definition);
    definition.nParameters = 2;
    definition.parameters = newArray<DbParameter>({newParameter(u"p", QEInputParameter), nullptr});
    FreeDbQueryDefinition(&definition);
    EXPECT_EQ(nullptr, definition.parameters);
    EXPECT_EQ(0u, definition.nParameters);
}

} // namespace
