// Initialisers, copies, free helpers and setters of the driver records beyond their sizes.
#include "support_testing.h"

namespace {

using zxdbtest::AssertionLog;
using zxdbtest::AssertionReport;
using zxdbtest::heapText;
using zxdbtest::textOf;
using Reports = std::vector<AssertionReport>;

// Two styles of setup are checked here. Records such as DbInitInfo are declared and then filled by
// an InitDb function, while DbTableListOptions and DbClientBinding get their defaults from
// construction alone, which is why those two can be const. Several InitDb functions return the
// record they were given, so a field can be read straight from the call. The literal sizes pin the
// layout, so adding a field to one of these records means changing the number here too.
TEST(RecordDefaults, InitialisersWriteSizeAndDefaults) {
    DbInitInfo init;
    InitDbInitInfo(&init);
    EXPECT_EQ(56u, init.size);
    EXPECT_EQ(1u, init.runtimeLocation);
    EXPECT_EQ(nullptr, init.callback);

    const DbTableListOptions list;
    EXPECT_EQ(56u, list.size);
    for (DbFlag flag : {list.includeBaseTables, list.includeViews, list.includeSystemTables,
                        list.includeSynonyms, list.includeStoredProcedures, list.includeAliases})
        EXPECT_EQ(1, flag);
    EXPECT_EQ(0, list.maxNTables);

    DbMatchLogonOptions match;
    EXPECT_EQ(1u, InitDbMatchLogonOptions(&match)->optionWord);
    DbReadOptions read;
    EXPECT_EQ(8u, InitDbReadOptions(&read)->size);
    DbConnectionParameterOptions parameters;
    EXPECT_EQ(8u, InitDbConnectionParameterOptions(&parameters)->size);

    const DbClientBinding binding;
    EXPECT_EQ(48u, binding.size);
    EXPECT_EQ(uint32_t{DbBinding_ByOrdinal}, binding.bindingKind);
    EXPECT_EQ(uint32_t{QEUnknownValue}, binding.bufferType);

    // The limit is switched on by default, but with a count of -1 rather than 0. Copying from a
    // null source gives the same -1, as the last test of these records expects.
    DbTopNInfo topN;
    InitDbTopNInfo(&topN);
    EXPECT_EQ(1, topN.doTopN);
    EXPECT_EQ(-1, topN.numberToDo);
    DbSortField sort;
    EXPECT_EQ(1, InitDbSortField(&sort)->ascending);
    DbFieldRange range;
    EXPECT_EQ(uint32_t{QESelectIfEqual}, InitDbFieldRange(&range)->rangeOperator);

    // After initialisation these two records already hold a property collection, so each is kept
    // in a Scoped that names its release function. A plain local would leave the collection
    // unreleased.
    zxdbtest::Scoped<DbLogonInfo, FreeDbLogonInfo> logon;
    InitDbLogonInfo(logon.get());
    EXPECT_NE(nullptr, logon->logonProperties);
    EXPECT_EQ(1, logon->canFreeBinaryData);
    zxdbtest::Scoped<DbTableInfo, FreeDbTableInfo> table;
    InitDbTableInfo(table.get());
    EXPECT_NE(nullptr, table->properties);
    EXPECT_EQ(uint32_t{QETableType_BaseTable}, table->tableType);
}

// The source chain is built from stack records and copied by the copy constructor, which has to
// duplicate the linked records as well as the first one. The walk expects the codes 1, 2, 3 and
// then a null link. The message pointers must differ, since source and copy each release their own
// text.
TEST(ErrorInfo, CopiesAndFreesAWholeChain) {
    DbErrorInfo third(3, u"third");
    DbErrorInfo second(2, u"second");
    DbErrorInfo first(1, u"first");
    first.nativeError = 100;
    first.next = &second;
    second.next = &third;
    {
        // The inner block ends the copy's life while the sources are still linked, so a copy that
        // shared a link or a message with them would show up when both are released.
        const DbErrorInfo copy(first);
        const DbErrorInfo* link = &copy;
        for (uint32_t code : {1u, 2u, 3u}) {
            ASSERT_NE(nullptr, link);
            EXPECT_EQ(code, link->errorCode);
            link = link->next;
        }
        EXPECT_EQ(nullptr, link);
        EXPECT_EQ(100u, copy.nativeError);
        EXPECT_EQ(u"second", textOf(copy.next->message));
        EXPECT_NE(second.message, copy.next->message);
    }
    // The stack links are not the chain's to free.
    first.next = nullptr;
    // Both links must be cleared before the locals are destroyed, and the third record needs
    // nothing because its link was never set.
    second.next = nullptr;

    // The C forms over caller memory.
    DbErrorInfo* head = static_cast<DbErrorInfo*>(std::malloc(sizeof(DbErrorInfo)));
    // The memory comes from malloc and no constructor runs, so the init call has to come before
    // any field is read. A null message is accepted and stays null.
    InitDbErrorInfo(head, 7, nullptr);
    EXPECT_EQ(nullptr, head->message);
    // The second record is on the heap because FreeDbErrorInfo(head) is left to release it with
    // the chain. The head itself is not released by that call, so the caller frees it afterwards.
    head->next = static_cast<DbErrorInfo*>(std::malloc(sizeof(DbErrorInfo)));
    InitDbErrorInfo(head->next, 8, u"next");
    DbErrorInfo copy;
    CopyDbErrorInfo(&copy, head);
    EXPECT_EQ(8u, copy.next->errorCode);
    FreeDbErrorInfo(head);
    std::free(head);
}

// A count of 2 without an array is inconsistent input. The copy reports it once but still keeps
// the count and builds an array of two null entries, so later code can index it by nQualifiers.
TEST(TableInfo, ReportsMissingQualifiersAndCopiesEmptyOnes) {
    AssertionLog log;
    DbTableInfo source;
    InitDbTableInfo(&source);
    source.nQualifiers = 2; // without its array
    zxdbtest::Scoped<DbTableInfo, FreeDbTableInfo> copy;
    CopyDbTableInfo(copy.get(), &source);
    // The count goes back to 0 before the release, so the source no longer claims entries it does
    // not have. The log is read after that release, so the single expected report is the one made
    // by the copy.
    source.nQualifiers = 0;
    FreeDbTableInfo(&source);
    EXPECT_EQ((Reports{{"dbapi", "otherTable->qualifiers != NULL"}}), log.reports());
    ASSERT_EQ(2u, copy->nQualifiers);
    ASSERT_NE(nullptr, copy->qualifiers);
    EXPECT_EQ(nullptr, copy->qualifiers[0]);
}

// A null source gives a freshly initialised record instead of an untouched one: current size, an
// empty collection of its own and the flag that lets it free binary data. The alias setter takes a
// copy of the text, drops the former alias on a second call, and with null leaves no alias at all.
TEST(TableInfo, NullSourceAndSettersGiveOwnedRecords) {
    zxdbtest::Scoped<DbTableInfo, FreeDbTableInfo> copy;
    CopyDbTableInfo(copy.get(), nullptr);
    EXPECT_EQ(136u, copy->size);
    EXPECT_NE(nullptr, copy->properties);
    EXPECT_EQ(1, copy->canFreeBinaryData);
    SetDbTableInfoAlias(copy.get(), u"first");
    SetDbTableInfoAlias(copy.get(), u"second");
    EXPECT_EQ(u"second", textOf(copy->alias));
    SetDbTableInfoAlias(copy.get(), nullptr);
    EXPECT_EQ(nullptr, copy->alias);
}

TEST(TableInfo, BinaryDataTheRecordDoesNotOwnIsNotFreed) {
    unsigned char bytes[4] = {};
    DbTableInfo table;
    InitDbTableInfo(&table);
    table.binaryData = bytes;
    table.binaryDataLength = sizeof(bytes);
    // Initialisation makes the record the owner of its binary data, so the flag has to be cleared
    // before the release when the bytes belong to someone else. The rest of the record, such as
    // the property collection, is released regardless.
    table.canFreeBinaryData = 0;
    FreeDbTableInfo(&table); // freeing the stack bytes would be reported by the sanitizer
    EXPECT_EQ(nullptr, table.properties);
}

// A new binding starts out bound by ordinal, and setting a name also switches its kind to binding
// by name. Releasing sets the name to null, which is what makes the second FreeDbBuffer call
// harmless.
TEST(ClientBinding, SettingANameReplacesTheOldOne) {
    DbClientBinding binding;
    SetDbBindingString(&binding, u"Amount");
    SetDbBindingString(&binding, u"Price");
    EXPECT_EQ(u"Price", textOf(binding.fieldName));
    EXPECT_EQ(uint32_t{DbBinding_ByName}, binding.bindingKind);
    FreeDbBuffer(&binding);
    EXPECT_EQ(nullptr, binding.fieldName);
    FreeDbBuffer(&binding);
}

// One release function serves two unrelated record types. That works only while both keep their
// two owned strings at byte offsets 24 and 32, so moving either field in one record would make the
// function free the wrong pointers.
TEST(InitInfo, BothRecordsWithStringsAt24And32ReleaseThem) {
    DbInitInfo init;
    InitDbInitInfo(&init);
    init.searchPath = heapText(u"/opt/drivers");
    init.tempPath = heapText(u"/tmp/");
    FreeDbInitInfoStrings(&init);
    EXPECT_EQ(nullptr, init.searchPath);
    EXPECT_EQ(nullptr, init.tempPath);

    DbTableListOptions options;
    options.matchTableName = heapText(u"Ord%");
    options.matchOwnerName = heapText(u"dbo");
    FreeDbInitInfoStrings(&options);
    EXPECT_EQ(nullptr, options.matchTableName);
    EXPECT_EQ(nullptr, options.matchOwnerName);
}

// The options record owns the modifications record as well as the strings inside it, so the record
// must come from malloc. One call releases all of it.
TEST(QueryOptions, FreeingTheModificationsClearsThePointer) {
    DbQueryOptions options;
    InitDbQueryOptions(&options);
    options.queryModifications =
        static_cast<DbQueryModifications*>(std::malloc(sizeof(DbQueryModifications)));
    InitDbQueryModifications(options.queryModifications);
    options.queryModifications->wherePrefix = heapText(u"/* hint */");
    options.queryModifications->orderBySuffix = heapText(u"NULLS LAST");
    FreeDbQueryModifications(&options);
    EXPECT_EQ(nullptr, options.queryModifications);
    FreeDbQueryModifications(&options); // a second release finds nothing to free
}

// Builds a heap node that the release of its parent can free. The child array comes from calloc,
// so newQualifier(u"catalog", 2) starts with two null children and the caller fills in the ones it
// wants. With nChildren 0 no array is allocated.
DbTableQualifier* newQualifier(std::u16string_view name, uint32_t nChildren) {
    auto* node = static_cast<DbTableQualifier*>(std::malloc(sizeof(DbTableQualifier)));
    InitDbTableQualifier(node);
    node->qualifierName = heapText(name);
    node->nChildren = nChildren;
    if (nChildren != 0)
        node->children =
            static_cast<DbTableQualifier**>(std::calloc(nChildren, sizeof(DbTableQualifier*)));
    return node;
}

TEST(TableQualifier, CopiesTheTreeWithoutParentsAndNullChildrenAsEmptyNodes) {
    DbTableQualifier* root = newQualifier(u"catalog", 2);
    root->children[0] = newQualifier(u"dbo", 1);
    root->children[0]->parent = root;
    root->children[0]->children[0] = newQualifier(u"sales", 0);
    // children[1] stays null
    zxdbtest::Scoped<DbTableQualifier, FreeDbTableQualifier> copy;
    // The source tree is released before any check, so a node or string that the copy merely
    // shared would be read after it was freed. FreeDbTableQualifier releases what hangs below the
    // root but not the root's own memory, hence the separate free.
    CopyDbTableQualifier(copy.get(), root);
    FreeDbTableQualifier(root);
    std::free(root);

    ASSERT_EQ(2u, copy->nChildren);
    const DbTableQualifier* owner = copy->children[0];
    EXPECT_EQ(u"dbo", textOf(owner->qualifierName));
    // The source node had its parent set to root. The copy drops that link, so it cannot point
    // back into the source tree.
    EXPECT_EQ(nullptr, owner->parent);
    ASSERT_EQ(1u, owner->nChildren);
    EXPECT_EQ(u"sales", textOf(owner->children[0]->qualifierName));
    ASSERT_NE(nullptr, copy->children[1]);
    EXPECT_EQ(nullptr, copy->children[1]->qualifierName);
    EXPECT_EQ(48u, copy->children[1]->size);
}

// The source records are assembled from local arrays with heap strings in them. They must
// therefore not go through the FreeDb functions, and their strings are freed one by one, while the
// copies own everything and are released as a whole.
TEST(IndexAndForeignKey, CopiesAreDeepAndAlwaysHaveKeyColumns) {
    DbChar* names[] = {heapText(u"id"), heapText(u"line")};
    DbIndexInfo index{sizeof(DbIndexInfo), heapText(u"pk"), 2, names, 1, 1};
    DbIndexInfo indexCopy;
    CopyDbIndexInfo(&indexCopy, &index);
    EXPECT_EQ(u"line", textOf(indexCopy.fieldNames[1]));
    EXPECT_NE(names[1], indexCopy.fieldNames[1]);
    EXPECT_EQ(1, indexCopy.hasUniqueValues);
    FreeDbIndexInfo(&indexCopy);
    std::free(index.indexName);
    std::free(names[0]);
    std::free(names[1]);

    // The key has no columns record, yet its copy must get an empty one, so readers of a copied
    // key can use keyColumns without a null check.
    DbForeignKeyInfo key{
        sizeof(DbForeignKeyInfo), nullptr, nullptr, nullptr, QEInnerJoin, QEEqualLink};
    DbForeignKeyInfo keyCopy;
    CopyDbForeignKeyInfo(&keyCopy, &key);
    ASSERT_NE(nullptr, keyCopy.keyColumns);
    EXPECT_EQ(48u, keyCopy.keyColumns->size);
    EXPECT_EQ(uint32_t{QEEqualLink}, keyCopy.linkOperator);
    FreeDbForeignKeyInfo(&keyCopy);

    DbChar* from[] = {heapText(u"customer")};
    DbChar* to[] = {heapText(u"id")};
    DbForeignKeyColumns columns{
        sizeof(DbForeignKeyColumns), heapText(u"Orders"), heapText(u"Customers"), 1, from, to};
    key.keyColumns = &columns;
    CopyDbForeignKeyInfo(&keyCopy, &key);
    EXPECT_EQ(u"Customers", textOf(keyCopy.keyColumns->primaryKeyTableName));
    EXPECT_EQ(u"id", textOf(keyCopy.keyColumns->primaryKeyColumnNames[0]));
    FreeDbForeignKeyInfo(&keyCopy);
    std::free(columns.foreignKeyTableName);
    std::free(columns.primaryKeyTableName);
    std::free(from[0]);
    std::free(to[0]);
}

// A null pointer is placed at three levels: the second argument, the second function and the
// second category. Each must become an initialised record in the copy, with the counts unchanged,
// so that code looping up to the count never meets a null entry.
TEST(ServerFunctions, NullEntriesCopyAsEmptyRecords) {
    DbServerFunctionArgument argument{sizeof(DbServerFunctionArgument), heapText(u"x"),
                                      QENumberValue};
    DbServerFunctionArgument* arguments[] = {&argument, nullptr};
    DbTypeMappingItem item{sizeof(DbTypeMappingItem), heapText(u"FLOAT"), QENumberValue};
    DbTypeMappingItem* items[] = {&item};
    DbTypeMappingList mapping{sizeof(DbTypeMappingList), 1, items, 1};
    DbServerFunction function{
        sizeof(DbServerFunction), heapText(u"ABS"), QENumberValue, 2, arguments, &mapping,
        QEServerFn_HasKeyword};
    DbServerFunction* functions[] = {&function, nullptr};
    DbServerFunctionCategory category{sizeof(DbServerFunctionCategory), heapText(u"Math"), 2,
                                      functions};
    DbServerFunctionCategory* categories[] = {&category, nullptr};
    const DbServerFunctionList list{sizeof(DbServerFunctionList), 2, categories};

    DbServerFunctionList copy;
    CopyDbServerFunctionList(&copy, &list);
    ASSERT_EQ(2u, copy.nCategories);
    const DbServerFunction* abs = copy.categories[0]->functions[0];
    EXPECT_EQ(u"ABS", textOf(abs->functionName));
    EXPECT_EQ(u"x", textOf(abs->arguments[0]->argumentName));
    EXPECT_EQ(uint32_t{QEUnknownValue}, abs->arguments[1]->valueType);
    ASSERT_NE(nullptr, abs->typeMapping);
    EXPECT_EQ(u"FLOAT", textOf(abs->typeMapping->items[0]->nativeTypeName));
    EXPECT_EQ(uint32_t{QEUnknownValue}, copy.categories[0]->functions[1]->returnType);
    EXPECT_EQ(32u, copy.categories[1]->size);
    // The count is reset along with the release, so the emptied list no longer claims two
    // categories. Of the source, only the four strings came from the heap.
    FreeDbServerFunctionCategories(&copy);
    EXPECT_EQ(0u, copy.nCategories);
    for (void* text :
         {static_cast<void*>(argument.argumentName), static_cast<void*>(item.nativeTypeName),
          static_cast<void*>(function.functionName), static_cast<void*>(category.categoryName)})
        std::free(text);
}

// The node must be on the heap, because the release of its parent frees it.
DbRangeInfo* newRangeNode(int32_t kind) {
    auto* node = static_cast<DbRangeInfo*>(std::malloc(sizeof(DbRangeInfo)));
    InitDbRangeInfo(node)->nodeKind = kind;
    return node;
}

TEST(RangeInfo, CopiesByKindAndReportsInvalidKinds) {
    // The log is declared before the copy and so outlives it. The copy also contains a node of the
    // invalid kind 4, whose release at the end of the test makes another report.
    AssertionLog log;
    DbRangeInfo* root = newRangeNode(DbRangeNode_Or);
    root->nChildren = 4;
    root->children = static_cast<DbRangeInfo**>(std::calloc(4, sizeof(DbRangeInfo*)));
    root->children[0] = newRangeNode(DbRangeNode_Empty);
    root->children[1] = newRangeNode(4); // invalid
    root->children[2] = newRangeNode(DbRangeNode_FieldRange);
    root->children[2]->fieldRange = static_cast<DbFieldRange*>(std::malloc(sizeof(DbFieldRange)));
    InitDbFieldRange(root->children[2]->fieldRange)->rangeOperator = QESelectIfLike;
    // children[3] stays null: an empty node in the copy

    zxdbtest::Scoped<DbRangeInfo, FreeDbRangeInfo> copy;
    CopyDbRangeInfo(copy.get(), root);
    EXPECT_EQ((Reports{{"dbapi", "FALSE"}}), log.reports());
    // All four children survive, in order. The invalid one keeps its kind 4 but carries no
    // content, and the null one becomes a node of kind None, which differs from the Empty kind
    // kept by the first child.
    ASSERT_EQ(4u, copy->nChildren);
    EXPECT_EQ(DbRangeNode_Empty, copy->children[0]->nodeKind);
    EXPECT_EQ(4, copy->children[1]->nodeKind);
    EXPECT_EQ(nullptr, copy->children[1]->fieldRange);
    const DbFieldRange* range = copy->children[2]->fieldRange;
    ASSERT_NE(nullptr, range);
    EXPECT_EQ(uint32_t{QESelectIfLike}, range->rangeOperator);
    // A field range always has a field of its own.
    EXPECT_NE(nullptr, range->field);
    EXPECT_EQ(DbRangeNode_None, copy->children[3]->nodeKind);

    // Freeing reports the invalid node and releases it all the same.
    log.reports().clear();
    FreeDbRangeInfo(root);
    std::free(root);
    EXPECT_EQ((Reports{{"dbapi", "FALSE"}}), log.reports());
}

// Copies from a null source still hold allocated field records: two in the top-N record and one in
// the range. They belong to the copy, so the loop frees each field's strings first and then the
// field itself.
TEST(TopNInfoAndFieldRange, CopiesAlwaysHoldTheirFields) {
    DbTopNInfo topN;
    CopyDbTopNInfo(&topN, nullptr);
    EXPECT_EQ(-1, topN.numberToDo);
    DbFieldRange range;
    CopyDbFieldRange(&range, nullptr);
    for (DbFieldInfo* field : {topN.groupField, topN.summaryField, range.field}) {
        ASSERT_NE(nullptr, field);
        EXPECT_EQ(88u, field->size);
        FreeDbFieldInfoStrings(field);
        std::free(field);
    }
}

} // namespace
