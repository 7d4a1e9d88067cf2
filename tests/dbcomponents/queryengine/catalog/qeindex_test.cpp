// A table's indexes: fetched from the driver (after the fields) when first asked for, as
// SQLite's own index lists describe them; the "QEIndexes" rows; the names of key columns
// resolved against the table's fields; Update; a driver without indexes or failing; a change
// of ExternalIndexes.
#include "catalogtesting.h"
#include "schemarowsettesting.h"

#include "iqeindex.h"
#include "iqeindexes.h"
#include "qeindex.h"
#include "qeindexes.h"

#include "zxdb_shared/zxdb_dbdllcommon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using sqlitetest::handRows;
using zxtest::textOf;
using zxtest::utf16Of;
using zxtest::utf8Of;

// Tests get indexes either from a table, which asks its driver, or from madeIndex, which feeds the
// index class a record directly. The free functions after the class turn an index into one line of
// text, so that results can be compared as strings with what SQLite reports.
class IndexTest : public zxtest::CatalogTest {
protected:
    // An index of the table made from a record the test builds.
    CComPtr<IQEIndex> madeIndex(IQETable* table, const char16_t* name,
                                const std::vector<const char16_t*>& columns,
                                uint16_t primaryKey = 0, uint16_t unique = 0) {
        // The entries are allocated copies and are released with free below. A null column stays a
        // null entry, so a test can offer a missing name; free accepts null.
        std::vector<DbChar*> names;
        for (const char16_t* column : columns)
            names.push_back(column ? DuplicateWideString(column) : nullptr);
        // Members that are not set below stay zero.
        DbIndexInfo record{};
        record.size = sizeof(DbIndexInfo);
        record.indexName = DuplicateWideString(name);
        record.nFields = uint32_t(names.size());
        record.fieldNames = names.data();
        record.isPrimaryKey = primaryKey;
        record.hasUniqueValues = unique;
        CQEIndex* made = nullptr;
        // All names are freed right after this call while tests go on reading the index, so the
        // index may not keep pointers into the record.
        EXPECT_EQ(S_OK, CQEIndex::CreateFromDriverInfo(&made, owner(), table, &record));
        for (DbChar* text : names)
            free(text);
        free(record.indexName);
        return CComPtr<IQEIndex>(made);
    }
};

// One index as text: name, primary key, unique, its columns.
std::string describe(IQEIndex* index) {
    // Both start nonzero, so a getter that leaves its output unwritten shows up as an unexpected
    // pk or unique in the text.
    VARIANT_BOOL primaryKey = 1;
    VARIANT_BOOL unique = 1;
    EXPECT_EQ(S_OK, index->get_IsPrimaryKey(&primaryKey));
    EXPECT_EQ(S_OK, index->get_HasUniqueValues(&unique));
    // Each column is followed by a comma, the last one too: an index ix on two columns that is a
    // primary key but not unique reads "ix pk (order_id,product_id,)". The expected strings must
    // keep that form.
    std::string text = utf8Of(textOf<IQEIndex>(index, &IQEIndex::get_Name)) +
                       (primaryKey ? " pk" : "") + (unique ? " unique" : "") + " (";
    CComPtr<IQEFields> fields;
    EXPECT_EQ(S_OK, index->get_Fields(&fields));
    // Columns stay in key order, so two indexes on the same columns in a different order give
    // different texts.
    for (const std::u16string& name : zxtest::fieldNames(fields))
        text += utf8Of(name) + ",";
    return text + ")";
}

// Sorting makes the comparison independent of the order in which the driver lists the indexes; the
// column order within each text is untouched.
std::vector<std::string> describeAll(IQEIndexes* indexes) {
    std::vector<std::string> all;
    LONG count = 0;
    EXPECT_EQ(S_OK, indexes->get_Count(&count));
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IQEIndex> index;
        EXPECT_EQ(S_OK, indexes->get_Item(CComVariant(int32_t(i)), &index));
        all.push_back(describe(index));
    }
    std::sort(all.begin(), all.end());
    return all;
}

// What SQLite's own lists say of the table's indexes, in the same form; a rowid key, which
// SQLite lists as no index, is the primary key "PK_<table>".
std::vector<std::string> handIndexes(const std::string& table) {
    // The cells of each row are the name, the unique flag as "0" or "1", and the origin, which
    // SQLite gives as "pk" for an index that backs a PRIMARY KEY clause.
    std::vector<std::string> all;
    bool primaryKey = false;
    for (const auto& index :
         handRows("SELECT name, \"unique\", origin FROM pragma_index_list('" + table + "')",
                  ZXSQLITE_SAMPLE_DB)) {
        std::string text =
            index[0] + (index[2] == "pk" ? " pk" : "") + (index[1] == "1" ? " unique" : "") + " (";
        // Remembers whether any listed index backs the primary key; that decides whether one has
        // to be added below.
        primaryKey = primaryKey || index[2] == "pk";
        // seqno is the column's position in the index, so this order matches the key order that
        // describe writes.
        for (const auto& column :
             handRows("SELECT name FROM pragma_index_info('" + index[0] + "') ORDER BY seqno",
                      ZXSQLITE_SAMPLE_DB))
            text += column[0] + ",";
        all.push_back(text + ")");
    }
    if (!primaryKey) {
        std::string text = "PK_" + table + " pk unique (";
        for (const auto& column : handRows("SELECT name FROM pragma_table_info('" + table +
                                               "') WHERE pk > 0 ORDER BY pk",
                                           ZXSQLITE_SAMPLE_DB))
            text += column[0] + ",";
        all.push_back(text + ")");
    }
    // Must match the sort in describeAll, because the two lists are compared element by element.
    std::sort(all.begin(), all.end());
    return all;
}

TEST_F(IndexTest, TheSampleIndexesAreSqlitesOwn) {
    CComPtr<IQEConnection> connection = openSqlite();
    for (const char* name : {"customers", "products", "orders", "order_lines"}) {
        CComPtr<IQETable> table = tableOf(connection, utf16Of(name).c_str());
        ASSERT_NE(nullptr, table.p);
        CComPtr<IQEIndexes> indexes;
        ASSERT_EQ(S_OK, table->get_Indexes(&indexes)) << utf8Of(zxtest::takeRaised().message);
        // Covers names, flags and column order of every index of the table in one comparison.
        EXPECT_EQ(handIndexes(name), describeAll(indexes)) << name;
        CComPtr<IQEIndexes> again;
        ASSERT_EQ(S_OK, table->get_Indexes(&again));
        // The second request must return the very same collection object, not an equal one.
        EXPECT_EQ(indexes.p, again.p) << "fetched once";
    }
    // The rowid key and the UNIQUE column of products, by name in any case.
    CComPtr<IQEIndexes> indexes;
    ASSERT_EQ(S_OK, tableOf(connection, u"products")->get_Indexes(&indexes));
    CComPtr<IQEIndex> primaryKey;
    // Blanks around the name are ignored as well as its case.
    EXPECT_EQ(S_OK, indexes->get_Item(CComVariant(u" pk_PRODUCTS "), &primaryKey));
    ASSERT_NE(nullptr, primaryKey.p);
    EXPECT_EQ("PK_products pk unique (id,)", describe(primaryKey));
}

TEST_F(IndexTest, KeyColumnsAreTheTablesOwnFieldsAndANewCollectionEachTime) {
    CComPtr<IQEConnection> connection = openSqlite();
    CComPtr<IQETable> table = tableOf(connection, u"order_lines");
    // Of the five names just the first and last can be resolved; the empty, the null and the
    // unknown one must be passed over without failing the call.
    CComPtr<IQEIndex> index =
        madeIndex(table, u"ix", {u"PRODUCT_ID", u"", nullptr, u"gone", u" order_id "});
    CComPtr<IQEFields> first;
    CComPtr<IQEFields> second;
    ASSERT_EQ(S_OK, index->get_Fields(&first));
    ASSERT_EQ(S_OK, index->get_Fields(&second));
    // Both collections are held at this point, so different pointers really mean two objects.
    EXPECT_NE(first.p, second.p);
    EXPECT_EQ((std::vector<std::u16string>{u"product_id", u"order_id"}), zxtest::fieldNames(first))
        << "unknown names skipped, case and blanks ignored";
    CComPtr<IQEField> fromIndex;
    CComPtr<IQEField> fromTable;
    ASSERT_EQ(S_OK, first->get_Item(CComVariant(int32_t(0)), &fromIndex));
    ASSERT_EQ(S_OK, fieldsOf(table)->get_Item(CComVariant(u"product_id"), &fromTable));
    // The collection is new each time but its fields are not: they are the table's own objects, so
    // the pointers match.
    EXPECT_EQ(fromTable.p, fromIndex.p);
    // Read-only for callers.
    EXPECT_EQ(HRESULT(0x80049006u), first->Add(fromTable));

    // This local hides the fixture's owner() for the rest of the test.
    CComPtr<IQETable> owner;
    EXPECT_EQ(S_OK, index->get_table(&owner));
    EXPECT_EQ(table.p, owner.p);
}

TEST_F(IndexTest, OnlyAFlagOfOneCounts) {
    CComPtr<IQEConnection> connection = openSqlite();
    CComPtr<IQETable> table = tableOf(connection, u"products");
    // A flag of 2 is nonzero and still counts as false, so the flags must be compared with 1 and
    // not merely tested.
    EXPECT_EQ("a (name,)", describe(madeIndex(table, u"a", {u"name"}, 2, 2)));
    EXPECT_EQ("b pk unique (name,)", describe(madeIndex(table, u"b", {u"name"}, 1, 1)));
}

TEST_F(IndexTest, SchemaRowsPerKeyColumn) {
    CComPtr<IQEConnection> connection = openSqlite();
    CComPtr<IQETable> table = tableOf(connection, u"order_lines");
    CQEIndexes* made = nullptr;
    ASSERT_EQ(S_OK, CQEIndexes::Create(&made, owner()));
    CComPtr<IQEIndexes> indexes;
    indexes.Attach(made);
    CComPtr<IQEIndex> twoColumns = madeIndex(table, u"two", {u"order_id", u"product_id"}, 1, 1);
    // Neither name is a field of the table. The index still appears, with one row of ordinal 1 and
    // an empty field name.
    CComPtr<IQEIndex> unknownColumns = madeIndex(table, u"none", {u"x", u"y"});
    // The rows follow the order of these appends and are not sorted: "two" comes before "none".
    ASSERT_EQ(S_OK, made->append(twoColumns));
    ASSERT_EQ(S_OK, made->append(unknownColumns));

    const zxtest::SchemaRows read = zxtest::readSchema(indexes.p, connection.p);
    EXPECT_EQ("QEIndexes", read.name);
    EXPECT_EQ((std::vector<std::string>{"Name", "TableName", "IsPrimaryKey", "HasUniqueValues",
                                        "Ordinal", "FieldName"}),
              read.columns);
    EXPECT_EQ((std::vector<std::vector<std::string>>{
                  {"two", "order_lines", "true", "true", "1", "order_id"},
                  {"two", "order_lines", "true", "true", "2", "product_id"},
                  {"none", "order_lines", "false", "false", "1", ""},
              }),
              read.rows);
}

TEST_F(IndexTest, UpdateReportsWhatDiffers) {
    CComPtr<IQEConnection> connection = openSqlite();
    CComPtr<IQETable> table = tableOf(connection, u"order_lines");
    // Every case starts from the same index, "ix pk (order_id,product_id,)", and describes the
    // source it is updated from.
    struct Case {
        const char* what;
        std::vector<const char16_t*> sourceColumns;
        const char16_t* sourceName;
        uint16_t primaryKey;
        bool changed;
        // The text describe must give for the target after Update, which then equals the source.
        std::string after;
    };
    // Names are compared exactly here, so going from ix to IX is a change even though looking up
    // an index by name ignores case.
    const Case cases[] = {
        {"the same", {u"order_id", u"product_id"}, u"ix", 1, false, "ix pk (order_id,product_id,)"},
        {"reordered", {u"product_id", u"order_id"}, u"ix", 1, true, "ix pk (product_id,order_id,)"},
        {"one fewer", {u"order_id"}, u"ix", 1, true, "ix pk (order_id,)"},
        {"another name",
         {u"order_id", u"product_id"},
         u"IX",
         1,
         true,
         "IX pk (order_id,product_id,)"},
        {"another flag", {u"order_id", u"product_id"}, u"ix", 0, true, "ix (order_id,product_id,)"},
    };
    for (const Case& c : cases) {
        // Made anew for each case, since Update alters its target.
        CComPtr<IQEIndex> index = madeIndex(table, u"ix", {u"order_id", u"product_id"}, 1);
        CComPtr<IQEIndex> source = madeIndex(table, c.sourceName, c.sourceColumns, c.primaryKey);
        // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so an output that was never
        // written fails in every case.
        VARIANT_BOOL changed = 7;
        ASSERT_EQ(S_OK, index->Update(source, &changed)) << c.what;
        EXPECT_EQ(c.changed ? VARIANT_TRUE : VARIANT_FALSE, changed) << c.what;
        // Checked for the unchanged case too, where the index must still read as before.
        EXPECT_EQ(c.after, describe(index)) << c.what;
    }
    EXPECT_EQ(E_POINTER, madeIndex(table, u"ix", {})->Update(nullptr, nullptr));
}

TEST_F(IndexTest, ACaseChangedColumnIsAChange) {
    // The table's Fields would find both spellings; the key columns are compared exactly.
    CComPtr<IQEConnection> connection = openSqlite(sqliteFile(
        "cases.sqlite", "CREATE TABLE t (a INTEGER, A2 INTEGER); CREATE INDEX i ON t (a);"));
    CComPtr<IQETable> table = tableOf(connection, u"t");
    // Both A and a resolve to the same field, so the two indexes would have the same description.
    // The flag from Update is the one place where the difference shows.
    CComPtr<IQEIndex> index = madeIndex(table, u"i", {u"A"});
    CComPtr<IQEIndex> source = madeIndex(table, u"i", {u"a"});
    VARIANT_BOOL changed = VARIANT_FALSE;
    ASSERT_EQ(S_OK, index->Update(source, &changed));
    EXPECT_EQ(VARIANT_TRUE, changed);
}

TEST_F(IndexTest, ADriverWithoutIndexesGivesNoneAndAFailureKeepsTheEmptyCollection) {
    addFakeTable(u"T", {{u"a"}});
    CComPtr<IQEConnection> connection = openFake();
    CComPtr<IQETable> table = tableOf(connection, u"T");
    CComPtr<IQEIndexes> indexes;
    // A driver that lacks the call is not an error: the table answers S_OK with an empty
    // collection.
    ASSERT_EQ(S_OK, table->get_Indexes(&indexes)) << "the fake has no indexes: 13";
    EXPECT_TRUE(describeAll(indexes).empty());
    // Key columns are resolved against the table's fields, which is why asking for indexes brings
    // in the fields as well.
    EXPECT_EQ(1u, callCount("DbFetchTableFields")) << "the fields come first";
    EXPECT_EQ(1u, callCount("DbFetchTableIndexes"));

    addFakeTable(u"U", {{u"b"}});
    const ZxFakeError chain[] = {{12, u"no such index list", 77}};
    // The failure has to meet the fetch for table U, the second call of this entry point, as table
    // T caused the first.
    scriptResult("DbFetchTableIndexes", 2, 1, 12, {chain[0]});
    CComPtr<IQETable> other = tableOf(connection, u"U");
    CComPtr<IQEIndexes> failed;
    // The driver's code 12 reaches the caller as E_INVALIDARG, with the text of the driver's error
    // as the raised message.
    EXPECT_EQ(E_INVALIDARG, other->get_Indexes(&failed));
    EXPECT_EQ(u"no such index list", zxtest::takeRaised().message);
    ASSERT_EQ(S_OK, other->get_Indexes(&failed)) << "the empty collection stays";
    EXPECT_TRUE(describeAll(failed).empty());
    // Still 2 after a third and fourth use of table U's indexes would be too: the failed fetch is
    // not repeated, so the error is reported once and later requests see an empty collection.
    EXPECT_EQ(2u, callCount("DbFetchTableIndexes"));
}

TEST_F(IndexTest, AnotherExternalIndexesValueFetchesAgain) {
    addFakeTable(u"T", {{u"a"}});
    CComPtr<IQEConnection> connection = openFake();
    CComPtr<IQETable> table = tableOf(connection, u"T");
    CComPtr<IQEIndexes> first;
    ASSERT_EQ(S_OK, table->get_Indexes(&first));
    CComBSTR same(u"");
    // Putting the value that is already set must not drop the collection; the same object comes
    // back and the driver is not asked again.
    ASSERT_EQ(S_OK, table->put_ExternalIndexes(same));
    CComPtr<IQEIndexes> kept;
    ASSERT_EQ(S_OK, table->get_Indexes(&kept));
    EXPECT_EQ(first.p, kept.p);
    EXPECT_EQ(1u, callCount("DbFetchTableIndexes"));

    CComBSTR other(u"t.ndx");
    // A different value makes the collection stale, and the next get_Indexes goes back to the
    // driver.
    ASSERT_EQ(S_OK, table->put_ExternalIndexes(other));
    CComPtr<IQEIndexes> refetched;
    ASSERT_EQ(S_OK, table->get_Indexes(&refetched));
    // first still holds the old collection, so its address cannot have been reused and the
    // comparison is meaningful.
    EXPECT_NE(first.p, refetched.p);
    EXPECT_EQ(2u, callCount("DbFetchTableIndexes"));
    EXPECT_EQ(u"t.ndx", textOf<IQETable>(table, &IQETable::get_ExternalIndexes));
}

TEST_F(IndexTest, ACopyOfTheTableHasCopiesOfItsIndexes) {
    CComPtr<IQEConnection> connection = openSqlite();
    CComPtr<IQETable> table = tableOf(connection, u"order_lines");
    CComPtr<IQEIndexes> indexes;
    ASSERT_EQ(S_OK, table->get_Indexes(&indexes));
    CComPtr<IQETable> copy;
    ASSERT_EQ(S_OK, table->MakeCopy(&copy));
    CComPtr<IQEIndexes> copied;
    ASSERT_EQ(S_OK, copy->get_Indexes(&copied));
    // The copy must not share the collection, though both describe the same indexes.
    EXPECT_NE(indexes.p, copied.p);
    EXPECT_EQ(describeAll(indexes), describeAll(copied));
    CComPtr<IQEIndex> index;
    ASSERT_EQ(S_OK, copied->get_Item(CComVariant(int32_t(0)), &index));
    CComPtr<IQETable> owner;
    ASSERT_EQ(S_OK, index->get_table(&owner));
    // An index in the copy names the copy as its table, not the original; otherwise its columns
    // would be resolved against the wrong table's fields.
    EXPECT_EQ(copy.p, owner.p);
}

TEST_F(IndexTest, NullArgumentsAreRefused) {
    CComPtr<IQEConnection> connection = openSqlite();
    CComPtr<IQETable> table = tableOf(connection, u"orders");
    EXPECT_EQ(E_POINTER, table->get_Indexes(nullptr));
    CComPtr<IQEIndex> index = madeIndex(table, u"ix", {u"id"});
    EXPECT_EQ(E_POINTER, index->get_Name(nullptr));
    EXPECT_EQ(E_POINTER, index->get_Fields(nullptr));
    EXPECT_EQ(E_POINTER, index->get_table(nullptr));
    CQEIndex* orphan = nullptr;
    // Both the table and the record are null, so this shows the refusal but not which of them is
    // checked first.
    EXPECT_EQ(E_POINTER, CQEIndex::CreateFromDriverInfo(&orphan, owner(), nullptr, nullptr));
    EXPECT_EQ(nullptr, orphan);
}

} // namespace
