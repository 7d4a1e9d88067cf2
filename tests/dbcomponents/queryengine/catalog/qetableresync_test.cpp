// Resynchronisation of tables on the SQLite driver: a small file changed with SQLite's own API
// between two resyncs, and the change flags and object identities the table reports; the
// driver's "no such table" against its other failures (fake); UpdateFields and the parameter
// merge; a collection held across a resync.
#include "catalogtesting.h"

#include "mergeparameters.h"
#include "qeparameters.h"
#include "qetable.h"

#include "iqeparameter.h"
#include "iqepersist.h"

#include "zxdb_shared/zxdb_dbapi.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using zxtest::fieldNames;
using zxtest::textOf;

// The code expected from ResyncEx once the connection is closed, both as its return value and as
// the code of the raised error.
constexpr HRESULT kClosed = HRESULT(0x80049014u);

// The four change flags of one ResyncEx call. The defaulted comparison lets a test check all of
// them at once, so a flag that should have stayed 0 fails the test just as a missing one does.
struct Changes {
    uint32_t table = 0, fields = 0, parameters = 0, indexes = 0;
    bool operator==(const Changes&) const = default;
};

// GoogleTest finds this by argument lookup and prints the four numbers, in the order of the
// members, when a comparison of two Changes fails.
void PrintTo(const Changes& c, std::ostream* out) {
    *out << "{" << c.table << ", " << c.fields << ", " << c.parameters << ", " << c.indexes << "}";
}

class TableResyncTest : public zxtest::CatalogTest {
protected:
    // Runs ResyncEx and copies its flags into changes whatever the result, so the tests can also
    // check what a failing call reports.
    static HRESULT resync(IQETable* table, Changes& changes,
                          QEResyncOptionEnum options = QEResyncOptions_Default) {
        // The flags start at 31 rather than 0. An output that ResyncEx left unwritten would show
        // up as 31 and could not pass for "no change".
        QEChangeTypeEnum t = QEChangeTypeEnum(31), f = t, p = t, i = t;
        const HRESULT hr = table->ResyncEx(nullptr, &t, &f, &p, &i, options);
        changes = {uint32_t(t), uint32_t(f), uint32_t(p), uint32_t(i)};
        return hr;
    }
    // Collects the field pointers in collection order, to be compared as identities. No reference
    // is kept: each CComPtr releases its field at the end of its turn. A pointer of a field that
    // has since been removed may therefore be compared but must not be called through.
    static std::vector<IQEField*> fieldObjects(IQETable* table) {
        std::vector<IQEField*> objects;
        CComPtr<IQEFields> fields = fieldsOf(table);
        LONG count = 0;
        fields->get_Count(&count);
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IQEField> field;
            fields->get_Item(CComVariant(int32_t(i)), &field);
            objects.push_back(field);
        }
        return objects;
    }
};

// Each case: the table before, the statements that change it, the fields' flags after.
struct ColumnCase {
    const char* name;
    const char* before;
    const char* change;
    uint32_t fieldChanges;
    uint32_t tableChanges;
};

// Each row is expected to give exactly its flags. With name dropped from id, name, note, the note
// column moves from index 2 to 1, yet only Removed is expected, not Reordered. A renamed column
// counts as one removed and one added, since fields are matched by name. The last two field cases
// show that a real modification is reported as Modified alone, without the minimal flag. The table
// rename goes by way of x because SQLite compares table names without regard to case; Modified
// there means that the table was still found under the new spelling.
const ColumnCase kColumnCases[] = {
    {"unchanged", "CREATE TABLE orders(id INTEGER, name VARCHAR(10), note TEXT);", "", 0, 0},
    {"column dropped", "CREATE TABLE orders(id INTEGER, name VARCHAR(10), note TEXT);",
     "ALTER TABLE orders DROP COLUMN name;", QEChange_Removed, 0},
    {"columns swapped", "CREATE TABLE orders(id INTEGER, name VARCHAR(10), note TEXT);",
     "DROP TABLE orders; CREATE TABLE orders(name VARCHAR(10), id INTEGER, note TEXT);",
     QEChange_Reordered, 0},
    {"added and dropped", "CREATE TABLE orders(id INTEGER, name VARCHAR(10), note TEXT);",
     "ALTER TABLE orders DROP COLUMN note; ALTER TABLE orders ADD COLUMN extra TEXT;",
     QEChange_Added | QEChange_Removed, 0},
    {"renamed", "CREATE TABLE orders(id INTEGER, name VARCHAR(10), note TEXT);",
     "ALTER TABLE orders RENAME COLUMN note TO remark;", QEChange_Added | QEChange_Removed, 0},
    {"string width", "CREATE TABLE orders(id INTEGER, name VARCHAR(10), note TEXT);",
     "DROP TABLE orders; CREATE TABLE orders(id INTEGER, name VARCHAR(20), note TEXT);",
     QEChange_Modified, 0},
    {"numeric to decimal", "CREATE TABLE orders(id INTEGER, amount NUMERIC(10,2), note TEXT);",
     "DROP TABLE orders; CREATE TABLE orders(id INTEGER, amount DECIMAL(10,2), note TEXT);",
     QEChanged_MinimallyModified, 0},
    {"numeric to decimal and a retype",
     "CREATE TABLE orders(id INTEGER, amount NUMERIC(10,2), note TEXT);",
     "DROP TABLE orders; CREATE TABLE orders(id INTEGER, amount DECIMAL(10,2), note BLOB);",
     QEChange_Modified, 0},
    {"table renamed in case", "CREATE TABLE orders(id INTEGER, name VARCHAR(10), note TEXT);",
     "ALTER TABLE orders RENAME TO x; ALTER TABLE x RENAME TO Orders;", 0, QEChange_Modified},
};

TEST_F(TableResyncTest, ColumnChangesGiveTheirFlagsAndKeepTheObjectsStillThere) {
    for (const ColumnCase& c : kColumnCases) {
        SCOPED_TRACE(c.name);
        // A file for each case, so that the statements of one case cannot disturb the tables of
        // the next.
        const std::string file = sqliteFile(std::string(c.name) + ".db", c.before);
        CComPtr<IQEConnection> connection = openSqlite(file);
        CComPtr<IQETable> table = tableOf(connection, u"orders");
        ASSERT_TRUE(table);
        // This also fetches the fields. Without it the first resync would report them as Added
        // instead of no change. The pointers and namesBefore share their indexes, which the
        // identity check below relies on.
        const std::vector<IQEField*> before = fieldObjects(table);
        const std::vector<std::u16string> namesBefore = fieldNames(fieldsOf(table));
        Changes changes;
        ASSERT_EQ(S_OK, resync(table, changes)) << zxtest::utf8Of(zxtest::takeRaised().message);
        EXPECT_EQ((Changes{0, 0, 0, 0}), changes);
        // The "unchanged" case has an empty statement, so the file stays as it was and the second
        // resync must report nothing again.
        if (*c.change)
            sqlitetest::handExecute(c.change, file);
        ASSERT_EQ(S_OK, resync(table, changes)) << zxtest::utf8Of(zxtest::takeRaised().message);
        EXPECT_EQ((Changes{c.tableChanges, c.fieldChanges, 0, 0}), changes);
        // A field whose name is still there is the same object.
        const std::vector<IQEField*> after = fieldObjects(table);
        const std::vector<std::u16string> namesAfter = fieldNames(fieldsOf(table));
        // Matches by name rather than by index, since columns may have moved. In "columns
        // swapped", name goes from index 1 to 0 and must still be the object that was at 1. Names
        // without a counterpart, such as extra, are not compared.
        for (size_t i = 0; i < namesAfter.size(); ++i) {
            for (size_t j = 0; j < namesBefore.size(); ++j) {
                if (namesAfter[i] == namesBefore[j]) {
                    EXPECT_EQ(before[j], after[i]) << zxtest::utf8Of(namesAfter[i]);
                }
            }
        }
        if (c.tableChanges) {
            EXPECT_EQ(u"Orders", textOf<IQETable>(table, &IQETable::get_Name));
        }
        // Unchanged from then on.
        for (int again = 0; again < 2; ++again) {
            // The resync above has already taken over the new state, so its flags must not be
            // reported a second time.
            ASSERT_EQ(S_OK, resync(table, changes));
            EXPECT_EQ((Changes{0, 0, 0, 0}), changes);
        }
    }
}

TEST_F(TableResyncTest, ADroppedTableIsRemovedFromTablesAndStaysUsable) {
    const std::string file = sqliteFile("dropped.db", "CREATE TABLE orders(id INTEGER);"
                                                      "CREATE TABLE other(id INTEGER);");
    CComPtr<IQEConnection> connection = openSqlite(file);
    CComPtr<IQETable> table = tableOf(connection, u"orders");
    fieldsOf(table);
    // Counted before the drop, as the expectation below is relative: whatever else the connection
    // lists, exactly one table must go.
    const LONG count = countOf(tablesOf(connection));
    sqlitetest::handExecute("DROP TABLE orders;", file);
    Changes changes;
    ASSERT_EQ(S_OK, resync(table, changes));
    // A dropped table is a successful resync that sets the table flag alone; its column is not
    // reported as removed as well.
    EXPECT_EQ((Changes{QEChange_Removed, 0, 0, 0}), changes);
    EXPECT_EQ(count - 1, countOf(tablesOf(connection)));
    // The table has left the connection's collection, but the reference held here keeps the object
    // and its name.
    EXPECT_EQ(u"orders", textOf<IQETable>(table, &IQETable::get_Name));
}

TEST_F(TableResyncTest, ClosedConnectionSkipsAndUnfetchedFields) {
    const std::string file = sqliteFile("misc.db", "CREATE TABLE orders(id INTEGER, a TEXT);");
    CComPtr<IQEConnection> connection = openSqlite(file);
    CComPtr<IQETable> table = tableOf(connection, u"orders");
    Changes changes;
    // Fields never fetched: added.
    ASSERT_EQ(S_OK, resync(table, changes));
    EXPECT_EQ((Changes{0, QEChange_Added, 0, 0}), changes);

    // Every skip bit: only the table's information, and online afterwards.
    CComQIPtr<IQEPersist> persist(table);
    ASSERT_TRUE(persist);
    // Set offline first, so that the check below can see that the resync itself cleared the state.
    ASSERT_EQ(S_OK, persist->put_IsOffline(VARIANT_TRUE));
    // A real column change is waiting in the file. If the skip bits were ignored, the fields flag
    // would be Added and not 0.
    sqlitetest::handExecute("ALTER TABLE orders ADD COLUMN b TEXT;", file);
    ASSERT_EQ(S_OK, resync(table, changes,
                           QEResyncOptionEnum(QEResyncOptions_SkipFields |
                                              QEResyncOptions_SkipParameters |
                                              QEResyncOptions_SkipIndexes)));
    EXPECT_EQ((Changes{0, 0, 0, 0}), changes);
    VARIANT_BOOL offline = VARIANT_TRUE;
    ASSERT_EQ(S_OK, persist->get_IsOffline(&offline));
    EXPECT_EQ(VARIANT_FALSE, offline);

    ASSERT_EQ(S_OK, connection->Close());
    // The call fails, yet the flags must come back as 0 and not as the 31 that resync starts them
    // with.
    EXPECT_EQ(kClosed, resync(table, changes));
    EXPECT_EQ((Changes{0, 0, 0, 0}), changes);
    EXPECT_EQ(kClosed, zxtest::takeRaised().code);
    QEChangeTypeEnum t;
    // A single null output, here the one for the indexes, is enough for E_POINTER.
    EXPECT_EQ(E_POINTER, table->ResyncEx(nullptr, &t, &t, &t, nullptr, QEResyncOptions_Default));
}

TEST_F(TableResyncTest, ACollectionHeldAcrossAResyncNeverReachesFreedFields) {
    const std::string file = sqliteFile("held.db", "CREATE TABLE orders(id INTEGER, a TEXT);");
    CComPtr<IQEFields> held;
    {
        CComPtr<IQEConnection> connection = openSqlite(file);
        CComPtr<IQETable> table = tableOf(connection, u"orders");
        // Taken before the column is dropped, so this collection holds both id and a. The table
        // then reports one field, while held must go on listing two.
        held = fieldsOf(table);
        sqlitetest::handExecute("ALTER TABLE orders DROP COLUMN a;", file);
        Changes changes;
        ASSERT_EQ(S_OK, resync(table, changes));
        EXPECT_EQ(QEChange_Removed, changes.fields);
        EXPECT_EQ(1u, fieldNames(fieldsOf(table)).size());
    }
    // The connection and the table are released: the old collection still reads its fields.
    EXPECT_EQ((std::vector<std::u16string>{u"id", u"a"}), fieldNames(held));
}

// The fake: only its "no such table" (12) marks the table removed.
TEST_F(TableResyncTest, OnlyTheDriversNoSuchTableRemovesTheTable) {
    addFakeTable(u"T", {{u"A"}, {u"B"}});
    CComPtr<IQEConnection> connection = openFake();
    CComPtr<IQETable> table = tableOf(connection, u"T");
    fieldsOf(table);
    // The scripted failure carries 917, a code other than 12, so it must come back as an error and
    // leave the table listed.
    scriptResult("DbFetchTableInfoEx", 2, 1, 917, {{917, u"server gone", 3}});
    Changes changes;
    EXPECT_NE(S_OK, resync(table, changes));
    EXPECT_EQ((Changes{0, 0, 0, 0}), changes);
    EXPECT_EQ(1, countOf(tablesOf(connection)));
    ASSERT_TRUE(fake_.removeTable(u"T"));
    // Now the table is really gone from the driver. That is an answer and not a failure: S_OK,
    // with the removal in the table flag.
    ASSERT_EQ(S_OK, resync(table, changes));
    EXPECT_EQ(uint32_t(QEChange_Removed), changes.table);
    EXPECT_EQ(0, countOf(tablesOf(connection)));
}

TEST_F(TableResyncTest, ChangingFieldsOfTheFakeAndUpdateFields) {
    addFakeTable(u"T", {{u"A"}, {u"B"}});
    CComPtr<IQEConnection> connection = openFake();
    CComPtr<IQETable> table = tableOf(connection, u"T");
    CComPtr<IQEFields> fields = fieldsOf(table);

    // UpdateFields with an equal collection: nothing, the same collection.
    QEChangeTypeEnum change = QEChangeTypeEnum(31);
    ASSERT_EQ(S_OK, table->UpdateFields(fields, &change));
    EXPECT_EQ(QEChange_None, change);
    EXPECT_EQ(fields.p, fieldsOf(table).p);

    // One field that differs: the table's fields become new copies.
    CComPtr<IQETable> other;
    // The field C is made on a copy, so the table itself still has only A and B when UpdateFields
    // compares the two.
    ASSERT_EQ(S_OK, table->MakeCopy(&other));
    CComPtr<IQEField> made;
    ASSERT_EQ(S_OK, other->MakeField(CComBSTR(u"C"), nullptr, QEStringValue,
                                     QEFieldKind_Database, 0, 0, &made));
    ASSERT_EQ(S_OK, table->UpdateFields(fieldsOf(other), &change));
    EXPECT_EQ(QEChange_Added, change);
    EXPECT_EQ((std::vector<std::u16string>{u"A", u"B", u"C"}), fieldNames(fieldsOf(table)));
    EXPECT_NE(fields.p, fieldsOf(table).p);
    // The earlier collection is not extended in place: it still has A and B after the table has
    // moved on to three fields.
    EXPECT_EQ(2u, fieldNames(fields).size());
    EXPECT_EQ(E_POINTER, table->UpdateFields(nullptr, &change));

    // The driver's fields change in place.
    std::vector<ZxFakeField> changed = {{u"B", QEStringValue, 0, 0, 0}, {u"D", QEStringValue, 0, 0, 0}};
    ZxFakeTable script{};
    script.name = u"T";
    script.nFields = uint32_t(changed.size());
    // The script only points into changed, which therefore has to live until replaceTable has been
    // called.
    script.fields = changed.data();
    ASSERT_TRUE(fake_.replaceTable(script));
    Changes changes;
    ASSERT_EQ(S_OK, resync(table, changes));
    // The table held A, B and C, and the driver now gives B and D: A and C are removed, D is
    // added, and B stays without counting as modified.
    EXPECT_EQ(uint32_t(QEChange_Added | QEChange_Removed), changes.fields);
    EXPECT_EQ((std::vector<std::u16string>{u"B", u"D"}), fieldNames(fieldsOf(table)));
}

using ParameterItems = std::vector<std::pair<const char16_t*, uint32_t>>;

// Driver parameter records of the (name, type) pairs, input parameters.
DbRecordList<DbParameter> parameterRecords(const ParameterItems& items) {
    DbRecordList<DbParameter> records;
    for (const auto& [name, type] : items) {
        DbRecordPtr<DbParameter> made = CopyDbRecord<DbParameter>(nullptr);
        // The record gets its own copy of the name, as the items only point at literals.
        made->parameterName = DuplicateWideString(name);
        made->valueType = type;
        made->direction = QEInputParameter;
        records.push_back(std::move(made));
    }
    return records;
}

// From the parameters a and b (strings): what each merge reports.
struct MergeStep {
    ParameterItems items;
    uint32_t changes;
};
// The steps build on each other, so their order matters. After a and b have been swapped, a
// becomes an integer at its new place (Modified), then goes (Removed), and then c arrives (Added).
// Only b is in every step with an unchanged type.
const MergeStep kMergeSteps[] = {
    {{{u"a", QEStringValue}, {u"b", QEStringValue}}, 0},
    {{{u"b", QEStringValue}, {u"a", QEStringValue}}, QEChange_Reordered},
    {{{u"b", QEStringValue}, {u"a", QEInt32sValue}}, QEChange_Modified},
    {{{u"b", QEStringValue}}, QEChange_Removed},
    {{{u"b", QEStringValue}, {u"c", QEStringValue}}, QEChange_Added},
};

// The merge of driver parameter records: matched objects kept, flags 1, 2, 4 and 8.
TEST_F(TableResyncTest, MergeParameterListKeepsMatchedObjects) {
    CQEParameters* holder = nullptr;
    ASSERT_EQ(S_OK, CQEParameters::CreateInstance(&holder, owner()));
    uint32_t changes = 0;
    auto records = parameterRecords({{u"a", QEStringValue}, {u"b", QEStringValue}});
    ASSERT_EQ(S_OK, MergeParameterList(records, owner(), nullptr, holder, changes));
    EXPECT_EQ(uint32_t(QEChange_Added), changes);
    // Kept as a bare pointer to compare identities: b is at index 1 here and must be the same
    // object at index 0 after all the steps.
    IQEParameter* b = holder->at(1);
    for (const MergeStep& step : kMergeSteps) {
        // Reset for each merge, so that the value compared belongs to this step alone.
        changes = 0;
        records = parameterRecords(step.items);
        ASSERT_EQ(S_OK, MergeParameterList(records, owner(), nullptr, holder, changes));
        EXPECT_EQ(step.changes, changes);
        // The merge uses up the records it is given, so they have to be built anew for each step.
        // The failing call further down empties its list too.
        EXPECT_TRUE(records.empty());
    }
    EXPECT_EQ(b, holder->at(0));
    records = parameterRecords({{u"x", QEStringValue}});
    CQEParameters* none = nullptr;
    EXPECT_EQ(E_INVALIDARG, MergeParameterList(records, owner(), nullptr, none, changes));
    EXPECT_TRUE(records.empty());
    // CreateInstance left the test with a reference of its own, which is given back here.
    static_cast<IQEParameters*>(holder)->Release();
}

// The collection merge on its own: matched old parameters are compared, the holder is given
// the new collection, and a caller still holding the old one reaches live parameters.
TEST_F(TableResyncTest, MergeParameterCollectionAlone) {
    // Builds a collection by merging the items into an empty one. The caller owns the returned
    // reference. The checks are EXPECT because ASSERT returns without a value, which a lambda
    // returning a pointer does not allow.
    const auto collectionOf = [&](const ParameterItems& items) {
        DbRecordList<DbParameter> records = parameterRecords(items);
        CQEParameters* made = nullptr;
        EXPECT_EQ(S_OK, CQEParameters::CreateInstance(&made, owner()));
        uint32_t changes = 0;
        EXPECT_EQ(S_OK, MergeParameterList(records, owner(), nullptr, made, changes));
        return made;
    };
    CQEParameters* holder = collectionOf({{u"a", QEStringValue}, {u"b", QEStringValue}});
    for (const MergeStep& step : kMergeSteps) {
        SCOPED_TRACE(step.changes);
        // The merge replaces holder, so this reference keeps the previous collection alive for the
        // check at the end of the step.
        CComPtr<IQEParameters> old(holder);
        CQEParameters* replacement = collectionOf(step.items);
        uint32_t changes = 0;
        ASSERT_EQ(S_OK, MergeParameterCollection(replacement, owner(), holder, changes));
        EXPECT_EQ(step.changes, changes);
        EXPECT_EQ(static_cast<IQEParameters*>(replacement), static_cast<IQEParameters*>(holder));
        // Gives back the reference from collectionOf. The holder has its own on the same object
        // and carries it into the next step.
        static_cast<IQEParameters*>(replacement)->Release();
        EXPECT_FALSE(zxtest::itemNames<IQEParameter>(old.p).empty());
    }
    EXPECT_EQ((std::vector<std::u16string>{u"b", u"c"}), zxtest::itemNames<IQEParameter>(holder));

    uint32_t changes = 0;
    CQEParameters* none = nullptr;
    // A null collection, a null holder and a null owner are each refused. The holder still has its
    // reference afterwards, which the last line releases.
    EXPECT_EQ(E_INVALIDARG, MergeParameterCollection(nullptr, owner(), holder, changes));
    EXPECT_EQ(E_INVALIDARG, MergeParameterCollection(holder, owner(), none, changes));
    EXPECT_EQ(E_INVALIDARG, MergeParameterCollection(holder, nullptr, holder, changes));
    static_cast<IQEParameters*>(holder)->Release();
}

} // namespace
