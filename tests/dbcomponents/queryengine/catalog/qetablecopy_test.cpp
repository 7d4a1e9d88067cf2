// Tables made from given values (MakeTable), copies of tables (MakeCopy) and of their fields
// for other tables (copyFieldsTo), and tables moved to another connection (ChangeConnection,
// and every table of a connection at once).
#include "catalogtesting.h"

#include "mockcatalog.h"
#include "qeconnection.h"
#include "qeerrors.h"
#include "qefields.h"
#include "qetable.h"
#include "variantbytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;
using zxtest::textOf;

// Every test sees two fake driver tables that are looked up differently: Orders by its qualified
// name "shop.Orders", and Lines, which is given no qualified name, by its plain name. Orders has
// two fields so that order and partial copying can be checked.
class TableCopyTest : public zxtest::CatalogTest {
protected:
    void SetUp() override {
        CatalogTest::SetUp();
        addFakeTable(u"Orders", {{u"Id", QEInt32sValue, 4}, {u"Note", QEStringValue, 80}},
                     u"shop.Orders");
        addFakeTable(u"Lines", {{u"Qty", QEInt32sValue, 4}});
    }
    // An object without IQEPersist is recorded as a failure and reported as not offline, so the
    // helper never calls through a null pointer.
    static bool isOffline(IUnknown* object) {
        CComQIPtr<IQEPersist> persist(object);
        VARIANT_BOOL offline = VARIANT_FALSE;
        EXPECT_TRUE(persist);
        if (persist) {
            EXPECT_EQ(S_OK, persist->get_IsOffline(&offline));
        }
        return offline != VARIANT_FALSE;
    }
    // Returns an owning pointer, which callers compare by address to tell which connection a table
    // belongs to.
    static CComPtr<IQEConnection> connectionOf(IQETable* table) {
        CComPtr<IQEConnection> connection;
        EXPECT_EQ(S_OK, table->get_Connection(&connection));
        return connection;
    }
};

// A made table belongs to the connection's own set, which hasTable checks, but not to the Tables
// collection that lists what the driver reports. The two have to be kept apart when either is
// changed.
TEST_F(TableCopyTest, MakeTableMakesAnOfflineTableOutsideTables) {
    CComPtr<IQEConnection> connection = openFake();
    CComBSTR name(u"Orders");
    CComBSTR description(u"all orders");
    CComBSTR qualified(u"shop.Orders");
    // The spaces are trimmed on the way in: "  O  " is read back as "O".
    CComBSTR alias(u"  O  ");
    CComPtr<IQETable> table;
    ASSERT_EQ(S_OK, connection->MakeTable(name, description, qualified, alias, QETableType_View,
                                          VARIANT_TRUE, &table));
    EXPECT_EQ(u"Orders", textOf<IQETable>(table, &IQETable::get_Name));
    EXPECT_EQ(u"all orders", textOf<IQETable>(table, &IQETable::get_Description));
    EXPECT_EQ(u"shop.Orders", textOf<IQETable>(table, &IQETable::get_QualifiedName));
    EXPECT_EQ(u"O", textOf<IQETable>(table, &IQETable::get_Alias)) << "trimmed";
    // MakeTable takes no id, so the table id stays empty.
    EXPECT_EQ(u"", textOf<IQETable>(table, &IQETable::get_TableId));
    QETableTypeEnum type = QETableTypeEnum(0);
    EXPECT_EQ(S_OK, table->get_Type(&type));
    EXPECT_EQ(QETableType_View, type);
    VARIANT_BOOL linkable = VARIANT_FALSE;
    EXPECT_EQ(S_OK, table->get_IsLinkable(&linkable));
    EXPECT_EQ(VARIANT_TRUE, linkable);
    EXPECT_TRUE(isOffline(table));
    EXPECT_TRUE(objectOf(connection)->hasTable(static_cast<CQETable*>(table.p)));
    EXPECT_EQ(connection.p, connectionOf(table).p);

    CComPtr<IQETables> tables = tablesOf(connection);
    // The same qualified name looked up in Tables gives a different object, the driver's own
    // table, which is not offline.
    CComPtr<IQETable> listed = tableOf(connection, u"shop.Orders");
    EXPECT_NE(table.p, listed.p) << "not in Tables";
    EXPECT_FALSE(isOffline(listed));
    EXPECT_EQ(E_POINTER, connection->MakeTable(name, description, qualified, alias,
                                               QETableType_View, VARIANT_TRUE, nullptr));
    EXPECT_EQ(E_POINTER, zxtest::takeRaised().code);
}

// The copy is a new object on the same connection. Names, alias, fields and properties carry over,
// while the file name, external indexes, binary data and the pre-9 flag return to their empty or
// false state.
TEST_F(TableCopyTest, MakeCopyMakesEqualNewObjectsWithoutTheFileData) {
    CComPtr<IQEConnection> connection = openFake();
    CComPtr<IQETable> table = tableOf(connection, u"shop.Orders");
    // Fetched before the name the driver is given changes.
    CComPtr<IQEFields> fields = fieldsOf(table);
    CComBSTR alias(u"Ord");
    ASSERT_EQ(S_OK, table->put_Alias(alias));
    CComBSTR overridden(u"archive.Orders");
    ASSERT_EQ(S_OK, table->put_OverriddenQualifiedTableName(overridden));
    CComBSTR text(u"kept?");
    // FileName and ExternalIndexes get a text here so that finding them empty in the copy proves
    // they were left out, and not merely never set.
    ASSERT_EQ(S_OK, table->put_FileName(text));
    ASSERT_EQ(S_OK, table->put_ExternalIndexes(text));
    ASSERT_EQ(S_OK, table->put_MaintainPre9Behaviour(VARIANT_TRUE));
    const BYTE bytes[] = {7, 8};
    CComVariant data;
    ASSERT_EQ(S_OK, BufferToByteArrayVariant(bytes, 2, &data));
    ASSERT_EQ(S_OK, table->put_BinaryData(data));
    CComPtr<IQEProperties> properties;
    ASSERT_EQ(S_OK, table->get_Properties(&properties));
    ASSERT_EQ(S_OK, zxtest::addProperty(properties, session_, u"Sheet", CComVariant(u"A1")));

    CComPtr<IQETable> copy;
    ASSERT_EQ(S_OK, table->MakeCopy(&copy));
    ASSERT_TRUE(copy);
    EXPECT_NE(table.p, copy.p);
    using Getter = HRESULT (STDMETHODCALLTYPE IQETable::*)(BSTR*);
    // Compares the copy with the table instead of with literals, so the values set above are
    // covered too: alias "Ord" and overridden name "archive.Orders" must be the same in both.
    for (Getter getter :
         {&IQETable::get_Name, &IQETable::get_QualifiedName, &IQETable::get_Description,
          &IQETable::get_Alias, &IQETable::get_OverriddenQualifiedTableName, &IQETable::get_TableId,
          &IQETable::get_RowsetCommandText}) {
        EXPECT_EQ(textOf<IQETable>(table, getter), textOf<IQETable>(copy, getter));
    }
    EXPECT_EQ(u"", textOf<IQETable>(copy, &IQETable::get_FileName));
    EXPECT_EQ(u"", textOf<IQETable>(copy, &IQETable::get_ExternalIndexes));
    // Starts as true, so a false result shows that the getter wrote it and that the table's own
    // setting was not copied.
    VARIANT_BOOL maintain = VARIANT_TRUE;
    EXPECT_EQ(S_OK, copy->get_MaintainPre9Behaviour(&maintain));
    EXPECT_EQ(VARIANT_FALSE, maintain);
    CComVariant copiedData;
    ASSERT_EQ(S_OK, copy->get_BinaryData(&copiedData));
    // Left-out binary data is still a byte array, with 0 elements where the table has 2. Callers
    // can read the array bounds without first testing for an empty variant.
    ASSERT_EQ(VT_ARRAY | VT_UI1, copiedData.vt);
    EXPECT_EQ(0u, copiedData.parray->rgsabound[0].cElements);
    EXPECT_EQ(connection.p, connectionOf(copy).p);
    EXPECT_TRUE(objectOf(connection)->hasTable(static_cast<CQETable*>(copy.p)));

    // New fields of the copy, equal to the table's.
    CComPtr<IQEFields> copiedFields;
    // CurrentFields never triggers a fetch, so names found here must have been put in place by
    // MakeCopy itself.
    ASSERT_EQ(S_OK, copy->get_CurrentFields(&copiedFields));
    EXPECT_EQ(zxtest::fieldNames(fields), zxtest::fieldNames(copiedFields));
    CComPtr<IQEField> original;
    CComPtr<IQEField> copied;
    ASSERT_EQ(S_OK, fields->get_Item(CComVariant(u"Note"), &original));
    ASSERT_EQ(S_OK, copiedFields->get_Item(CComVariant(u"Note"), &copied));
    EXPECT_NE(original.p, copied.p);
    // The full name is built from the alias of the copy, "Ord", and not from the table name
    // "Orders".
    EXPECT_EQ(u"Ord.Note", textOf<IQEField>(copied, &IQEField::get_FullName));
    CComQIPtr<IQEDatabaseField> copiedField(copied);
    CComPtr<IQETable> copiedOwner;
    // Each copied field has to name the copy as its table. A field still pointing at the original
    // would depend on an object that may go first.
    ASSERT_EQ(S_OK, copiedField->get_table(&copiedOwner));
    EXPECT_EQ(copy.p, copiedOwner.p);
    // The single call is the one made for the original's fields at the start of the test.
    EXPECT_EQ(1u, callCount("DbFetchTableFields")) << "the copy fetches nothing";

    // A deep copy of the properties.
    CComPtr<IQEProperties> copiedProperties;
    ASSERT_EQ(S_OK, copy->get_Properties(&copiedProperties));
    // A separate collection with an equal value inside, so a later change to the properties of one
    // table need not reach the other.
    EXPECT_NE(properties.p, copiedProperties.p);
    CComPtr<IQEProperty> sheet;
    ASSERT_EQ(S_OK, copiedProperties->get_Item(CComVariant(u"Sheet"), &sheet));
    CComVariant value;
    EXPECT_EQ(S_OK, sheet->get_Value(&value));
    EXPECT_EQ("8:\"A1\"", zxtest::variantText(value));
    EXPECT_EQ(E_POINTER, table->MakeCopy(nullptr));
    zxtest::takeRaised();
}

TEST_F(TableCopyTest, CopyFieldsToHandsEachCopyToTheTargetAndReturnsTheFirstRefusal) {
    CComPtr<IQEConnection> connection = openFake();
    CComPtr<IQETable> source = tableOf(connection, u"shop.Orders");
    // Asked for only to fill the source: it gives copyFieldsTo the fields Id and Note to work on.
    fieldsOf(source);
    CComPtr<IQETable> target = tableOf(connection, u"Lines");
    CQETable* targetObject = static_cast<CQETable*>(target.p);

    // A writable list without duplicates refuses the copy named like a field it holds.
    CQEFields* made = nullptr;
    ASSERT_EQ(S_OK, CQEFields::Create(&made, owner(), false, false));
    CComPtr<IQEFields> list;
    list.Attach(made);
    CComBSTR name(u"Note");
    CComBSTR empty(u"");
    CComPtr<IQEField> note;
    ASSERT_EQ(S_OK,
              target->MakeField(name, empty, QEStringValue, QEFieldKind_Database, 2, 0, &note));
    ASSERT_EQ(S_OK, list->Add(note));
    // Counted after Note was made, since that field is already a child of the target. Of the two
    // copies, Id is accepted and Note is refused as a duplicate, so the list becomes Note, Id and
    // the number of children grows by exactly one.
    const size_t childrenBefore = targetObject->getChildObjects().size();
    EXPECT_EQ(HRESULT(0x80049006u),
              static_cast<CQETable*>(source.p)->copyFieldsTo(list, targetObject));
    zxtest::takeRaised();
    EXPECT_EQ((std::vector<std::u16string>{u"Note", u"Id"}), zxtest::fieldNames(list));
    EXPECT_EQ(childrenBefore + 1, targetObject->getChildObjects().size())
        << "the refused copy did not stay the target's child";
    CComPtr<IQEField> id;
    ASSERT_EQ(S_OK, list->get_Item(CComVariant(u"Id"), &id));
    CComQIPtr<IQEDatabaseField> idField(id);
    CComPtr<IQETable> idOwner;
    ASSERT_EQ(S_OK, idField->get_table(&idOwner));
    // The accepted copy belongs to the target table, although its values came from the source.
    EXPECT_EQ(target.p, idOwner.p);
    // A null list is accepted as nothing to copy into, not treated as an error.
    EXPECT_EQ(S_OK, static_cast<CQETable*>(source.p)->copyFieldsTo(nullptr, targetObject));
}

// A move has to update several things together: the connection the table reports, membership in
// both sets, and the parent object. If one were missed, the table would still be tied to the
// connection it left.
TEST_F(TableCopyTest, ChangeConnectionMovesATableToAnEngineConnection) {
    CComPtr<IQEConnection> first = openFake();
    CComPtr<IQEConnection> second = openFake();
    CComPtr<IQETable> table = tableOf(first, u"shop.Orders");
    CQETable* object = static_cast<CQETable*>(table.p);
    ASSERT_EQ(S_OK, table->ChangeConnection(second));
    EXPECT_EQ(second.p, connectionOf(table).p);
    EXPECT_FALSE(objectOf(first)->hasTable(object));
    EXPECT_TRUE(objectOf(second)->hasTable(object));
    EXPECT_EQ(static_cast<QEConnectedObject*>(objectOf(second)), object->getParentObject());
    // The fields are first asked for here, after the move, so the table must be able to fetch them
    // while it belongs to the second connection.
    EXPECT_EQ(std::vector<std::u16string>({u"Id", u"Note"}), zxtest::fieldNames(fieldsOf(table)));

    // Implements the connection interface but is not the engine's own connection object. The table
    // needs that object for its set and its parent, so a foreign implementation is refused just as
    // null is.
    CComPtr<NiceMock<zxtest::MockConnection>> stranger(new NiceMock<zxtest::MockConnection>);
    EXPECT_EQ(E_INVALIDARG, table->ChangeConnection(stranger));
    EXPECT_EQ(E_INVALIDARG, table->ChangeConnection(nullptr));
    zxtest::Raised raised = zxtest::takeRaised();
    EXPECT_EQ(E_INVALIDARG, raised.code);
    EXPECT_EQ(u"", raised.message);
    // A refused change leaves the table where it was.
    EXPECT_EQ(second.p, connectionOf(table).p);

    // The table outlives the connection it left, which goes when released.
    first = nullptr;
    EXPECT_EQ(u"Orders", textOf<IQETable>(table, &IQETable::get_Name));
}

// Covers the ways a table can come to a connection: listed by the driver, made from values, and
// built for a rowset. All must move, whatever their parent is.
TEST_F(TableCopyTest, MovingEveryTableLeavesTheSourceEmptyAndTheTablesWithTheTarget) {
    CComPtr<IQEConnection> source = openFake();
    CComPtr<IQEConnection> target = openFake();
    CComPtr<IQETable> orders = tableOf(source, u"shop.Orders");
    CComPtr<IQETable> lines = tableOf(source, u"Lines");
    CComBSTR name(u"Made");
    CComPtr<IQETable> made;
    ASSERT_EQ(S_OK, source->MakeTable(name, name, name, name, QETableType_BaseTable, VARIANT_TRUE,
                                      &made));
    // A table that stands for a rowset moves too, and stays its rowset's child.
    CComPtr<IQEErrors> errors;
    CQEErrors* madeErrors = nullptr;
    ASSERT_EQ(S_OK, CQEErrors::Create(&madeErrors, owner(), "QETest", 1, E_FAIL, u"x", false));
    errors.Attach(madeErrors);
    CComPtr<IQERowset> rowset;
    ASSERT_EQ(S_OK, errors->BuildSchemaRowset(source, &rowset));
    CComPtr<IQETable> attached;
    ASSERT_EQ(S_OK, rowset->BuildTableForRowset(&attached));
    // Noted before the move, to be compared afterwards. This table changes connection but must
    // keep its parent, because its lifetime is bound to the rowset and not to the connection.
    QEConnectedObject* rowsetParent = static_cast<CQETable*>(attached.p)->getParentObject();
    ASSERT_NE(nullptr, rowsetParent);
    // Orders, Lines, Made and the rowset's table.
    ASSERT_EQ(4u, objectOf(source)->getTableCount());

    ASSERT_EQ(S_OK, objectOf(source)->moveTablesTo(objectOf(target)));
    EXPECT_EQ(0u, objectOf(source)->getTableCount());
    // Tables is empty: the source lists the driver's tables anew, as new objects.
    EXPECT_EQ(2, countOf(tablesOf(source)));
    EXPECT_NE(orders.p, tableOf(source, u"shop.Orders").p);
    // Held by raw pointer for the loop only; the smart pointers above keep the tables alive. The
    // trace names the table when a check fails.
    for (IQETable* table : {orders.p, lines.p, made.p, attached.p}) {
        SCOPED_TRACE(zxtest::utf8Of(textOf<IQETable>(table, &IQETable::get_Name)));
        EXPECT_EQ(target.p, connectionOf(table).p);
        EXPECT_TRUE(objectOf(target)->hasTable(static_cast<CQETable*>(table)));
    }
    EXPECT_EQ(rowsetParent, static_cast<CQETable*>(attached.p)->getParentObject());
    EXPECT_EQ(E_INVALIDARG, objectOf(source)->moveTablesTo(nullptr));
    zxtest::takeRaised();

    // The attached table leaves the target's set when its rowset goes.
    CQETable* attachedObject = static_cast<CQETable*>(attached.p);
    attached = nullptr;
    EXPECT_EQ(S_OK, rowset->Close());
    rowset = nullptr;
    errors = nullptr;
    EXPECT_FALSE(objectOf(target)->hasTable(attachedObject));
}

TEST_F(TableCopyTest, ATableAsksItsConnectionWhetherItIsOpenAndTakesParameters) {
    // Uses the real SQLite driver, because the answer about parameters is a capability that the
    // driver reports.
    CComPtr<IQEConnection> connection = connect(u"zxdb_sqlite.dll");
    ASSERT_EQ(S_OK,
              setLogon(connection, u"Data File", CComVariant(zxtest::utf16Of(ZXSQLITE_SAMPLE_DB))));
    CComBSTR name(u"orders");
    CComPtr<IQETable> table;
    ASSERT_EQ(S_OK, connection->MakeTable(name, name, name, name, QETableType_BaseTable,
                                          VARIANT_TRUE, &table));
    CQETable* object = static_cast<CQETable*>(table.p);
    // The table was made before the connection opened and answers false now and true after Open,
    // so it asks its connection each time instead of storing the state.
    EXPECT_FALSE(object->isConnectionOpen(true));
    ASSERT_EQ(S_OK, connection->Open(QEOpenConnection_Default));
    EXPECT_TRUE(object->isConnectionOpen(false));
    EXPECT_TRUE(object->canHandleParameterizedCommand()) << "the SQLite driver's capability";

    CQETable* loose = nullptr;
    // A table without driver information or a connection answers false to both questions and does
    // not fail. The smart pointer on the next lines adds the reference that keeps it alive.
    ASSERT_EQ(S_OK, CQETable::CreateFromDriverInfo(&loose, owner(), nullptr, nullptr));
    CComPtr<IQETable> held(loose);
    EXPECT_FALSE(loose->isConnectionOpen(true));
    EXPECT_FALSE(loose->canHandleParameterizedCommand());
}

} // namespace
