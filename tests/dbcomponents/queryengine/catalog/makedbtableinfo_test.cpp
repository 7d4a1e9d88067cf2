// The driver record of a table (MakeDbTableInfo), field by field at the record's offsets: a
// table made from a driver record gives that record back; the overridden qualified name with
// its null qualifier entries; the name standing in for an empty qualified name and alias; the
// no-owner and no-catalog flags from the connection's properties; binary data and properties;
// any IQETable, also one whose getters fail.
#include "catalogtesting.h"

#include "makedbtableinfo.h"
#include "mockcatalog.h"
#include "qeproperties.h"
#include "qetable.h"
#include "variantbytes.h"

#include "zxdb_shared/zxdb_dbapi.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"
#include "zxdb_shared/zxdb_propcoll.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace {

using ::testing::_;
using ::testing::DoAll;
using ::testing::NiceMock;
using ::testing::Return;
using zxtest::textOf;

// A record made by the test, freed with it.
struct Record : DbTableInfo {
    // Deriving from DbTableInfo lets a Record be passed wherever the driver record is expected,
    // while construction and destruction keep initialising and freeing paired.
    Record() { InitDbTableInfo(this); }
    ~Record() { FreeDbTableInfo(this); }
    // A copy would hold the same pointers, and both destructors would then free them.
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
};

// Null and empty names mean different things in these tests, so null gets a text of its own.
std::u16string text(const DbChar* value) {
    return value ? std::u16string(value) : u"<null>";
}

// The record names the table Orders, qualified shop.dbo.Orders with its two qualifiers.
void nameOrders(DbTableInfo& record) {
    record.tableName = DuplicateWideString(u"Orders");
    record.qualifiedName = DuplicateWideString(u"shop.dbo.Orders");
    record.nQualifiers = 2;
    // The array comes from the C heap like the strings, because the record owns it and
    // FreeDbTableInfo releases it. Its length must agree with nQualifiers.
    record.qualifiers = static_cast<DbChar**>(std::calloc(2, sizeof(DbChar*)));
    record.qualifiers[0] = DuplicateWideString(u"shop");
    record.qualifiers[1] = DuplicateWideString(u"dbo");
}

// The 16-bit flag at the byte offset of a record.
uint16_t flagAt(const DbTableInfo& record, size_t offset) {
    uint16_t flag = 0;
    // Reading by byte offset checks where the flag lies in the record, which a read through the
    // field's name would not. The memcpy avoids an access through a pointer of the wrong type.
    std::memcpy(&flag, reinterpret_cast<const unsigned char*>(&record) + offset, sizeof flag);
    return flag;
}

class MakeDbTableInfoTest : public zxtest::CatalogTest {
protected:
    // A table of the connection made from the record.
    CComPtr<IQETable> tableFrom(IQEConnection* connection, const DbTableInfo& record) {
        CQETable* made = nullptr;
        EXPECT_EQ(S_OK,
                  CQETable::CreateFromDriverInfo(&made, owner(), objectOf(connection), &record));
        // The table is added to the connection right after it is made, and the returned CComPtr
        // then holds a separate reference for the test.
        objectOf(connection)->addChild(made);
        return CComPtr<IQETable>(made);
    }
    // Changes the property if the connection already has it and adds it otherwise, so that a loop
    // can set the same name again for each case. The ASSERT macros require a void function, and a
    // failure leaves only this helper, not the calling test.
    void setConnectionProperty(IQEConnection* connection, const char16_t* name,
                               const CComVariant& value) {
        CComPtr<IQEProperties> properties;
        ASSERT_EQ(S_OK, connection->get_Properties(&properties));
        CComPtr<IQEProperty> property;
        if (SUCCEEDED(properties->get_Item(CComVariant(name), &property))) {
            ASSERT_EQ(S_OK, property->put_Value(value));
        } else {
            ASSERT_EQ(S_OK, zxtest::addProperty(properties, session_, name, value));
        }
    }
};

TEST_F(MakeDbTableInfoTest, ATableMadeFromARecordGivesTheRecordBack) {
    // A shifted field stops the build here. The offsets 120 and 122 are the two that flagAt reads
    // further down.
    static_assert(offsetof(DbTableInfo, tableName) == 8);
    static_assert(offsetof(DbTableInfo, qualifiedName) == 24);
    static_assert(offsetof(DbTableInfo, alias) == 56);
    static_assert(offsetof(DbTableInfo, noOwner) == 120);
    static_assert(offsetof(DbTableInfo, noCatalog) == 122);
    static_assert(offsetof(DbTableInfo, properties) == 128);
    CComPtr<IQEConnection> connection = openFake();

    Record source;
    // Each part of the source gets a value other than its initial one where the test expects it to
    // come back, so a part that was not carried over shows up.
    nameOrders(source);
    source.description = DuplicateWideString(u"the orders");
    source.tableType = QETableType_View;
    source.alias = DuplicateWideString(u"O");
    source.isFlat = 1;
    source.isLinkable = 1;
    source.externalIndexes = DuplicateWideString(u"orders.idx");
    source.maintainPre9Behaviour = 1;
    source.fileName = DuplicateWideString(u"orders.dat");
    // The zero in third place matters: a copy that treated the data as text would stop there and
    // lose the 255.
    const unsigned char bytes[] = {1, 2, 0, 255};
    // The buffer is allocated with malloc because the record takes ownership of it and frees it
    // with the rest.
    source.binaryData = std::malloc(sizeof bytes);
    std::memcpy(source.binaryData, bytes, sizeof bytes);
    source.binaryDataLength = sizeof bytes;
    {
        // The engine collection lives only in this block. What stays in the source record is the
        // driver form that toDriverPropertyCollection wrote into it.
        CQEProperties* properties = nullptr;
        ASSERT_EQ(S_OK, CQEProperties::Create(&properties, owner(), false, true, false));
        CComPtr<IQEProperties> held;
        held.Attach(properties);
        ASSERT_EQ(S_OK, zxtest::addProperty(held, session_, u"Sheet", CComVariant(u"A1")));
        ASSERT_EQ(S_OK,
                  CQEProperties::toDriverPropertyCollection(held, *source.properties, owner()));
    }
    CComPtr<IQETable> table = tableFrom(connection, source);
    // The table reads the MaintainPre9Behaviour word of a record not at all.
    VARIANT_BOOL maintain = VARIANT_TRUE;
    EXPECT_EQ(S_OK, table->get_MaintainPre9Behaviour(&maintain));
    // The variable started as true, so this false was written by the getter.
    EXPECT_EQ(VARIANT_FALSE, maintain);
    CComVariant data;
    ASSERT_EQ(S_OK, table->get_BinaryData(&data));
    // The table hands its bytes out as a byte array in a VARIANT. The last test shows that a value
    // of another type is refused.
    ASSERT_EQ(VT_ARRAY | VT_UI1, data.vt);

    Record made;
    ASSERT_EQ(S_OK, MakeDbTableInfo(table, &made));
    EXPECT_EQ(sizeof(DbTableInfo), made.size);
    EXPECT_EQ(u"Orders", text(made.tableName));
    EXPECT_EQ(u"the orders", text(made.description));
    EXPECT_EQ(u"shop.dbo.Orders", text(made.qualifiedName));
    ASSERT_EQ(2u, made.nQualifiers);
    EXPECT_EQ(u"shop", text(made.qualifiers[0]));
    EXPECT_EQ(u"dbo", text(made.qualifiers[1]));
    EXPECT_EQ(uint32_t(QETableType_View), made.tableType);
    EXPECT_EQ(u"O", text(made.alias));
    EXPECT_EQ(1, made.isFlat);
    EXPECT_EQ(1, made.isLinkable);
    EXPECT_EQ(u"orders.idx", text(made.externalIndexes));
    // The source record said 1, but the table never took that word over, so 0 is what comes back.
    EXPECT_EQ(0, made.maintainPre9Behaviour);
    EXPECT_EQ(u"orders.dat", text(made.fileName));
    ASSERT_EQ(sizeof bytes, made.binaryDataLength);
    // Both records are freed at the end of the test, so sharing one buffer would free it twice.
    EXPECT_NE(source.binaryData, made.binaryData) << "a copy";
    EXPECT_EQ(0, std::memcmp(bytes, made.binaryData, sizeof bytes));
    EXPECT_EQ(1, made.canFreeBinaryData);
    EXPECT_EQ(nullptr, made.qualifierDetails);
    // Nothing in this test has set either connection property to the text false, so both flags
    // stay 0.
    EXPECT_EQ(0, flagAt(made, 120));
    EXPECT_EQ(0, flagAt(made, 122));
    ASSERT_NE(nullptr, made.properties);
    ASSERT_EQ(1u, made.properties->nProperties);
    EXPECT_EQ(u"Sheet", text(made.properties->propertyArray[0]->propertyName));
}

// The qualifiers shop and dbo describe the original name and do not fit the overriding one. They
// are therefore dropped, but their count is kept.
TEST_F(MakeDbTableInfoTest, AnOverriddenQualifiedNameLeavesEveryQualifierEntryNull) {
    CComPtr<IQEConnection> connection = openFake();
    Record source;
    nameOrders(source);
    CComPtr<IQETable> table = tableFrom(connection, source);
    CComBSTR overridden(u"archive.Orders2020");
    ASSERT_EQ(S_OK, table->put_OverriddenQualifiedTableName(overridden));
    Record made;
    ASSERT_EQ(S_OK, MakeDbTableInfo(table, &made));
    EXPECT_EQ(u"archive.Orders2020", text(made.qualifiedName));
    // The count stays 2 and the array exists, so code that walks it must expect null entries.
    ASSERT_EQ(2u, made.nQualifiers);
    ASSERT_NE(nullptr, made.qualifiers);
    EXPECT_EQ(nullptr, made.qualifiers[0]);
    EXPECT_EQ(nullptr, made.qualifiers[1]);
    EXPECT_EQ(u"Orders", text(made.alias)) << "a record without alias: the name";
}

TEST_F(MakeDbTableInfoTest, AnEmptyQualifiedNameAndAliasBecomeTheName) {
    CComPtr<IQEConnection> connection = openFake();
    CComBSTR name(u"Lines");
    CComBSTR empty(u"");
    CComPtr<IQETable> table;
    // Only the name has text; the other strings are empty, not null.
    ASSERT_EQ(S_OK, connection->MakeTable(name, empty, empty, empty, QETableType_BaseTable,
                                          VARIANT_FALSE, &table));
    Record made;
    ASSERT_EQ(S_OK, MakeDbTableInfo(table, &made));
    EXPECT_EQ(u"Lines", text(made.qualifiedName));
    EXPECT_EQ(u"Lines", text(made.alias));
    // The name stands in for the qualified name and the alias only. An empty description stays an
    // empty string.
    EXPECT_EQ(u"", text(made.description));
    EXPECT_EQ(0, made.isLinkable);
    // No binary data means a length of 0 together with a null pointer.
    EXPECT_EQ(0u, made.binaryDataLength);
    EXPECT_EQ(nullptr, made.binaryData);
}

// The properties say whether owner and catalog are used, while the record's flags say the
// opposite, so false turns into 1.
TEST_F(MakeDbTableInfoTest, OnlyTheTextFalseOfAConnectionPropertySetsItsFlag) {
    CComPtr<IQEConnection> connection = openFake();
    CComBSTR name(u"T");
    CComPtr<IQETable> table;
    ASSERT_EQ(S_OK, connection->MakeTable(name, name, name, name, QETableType_BaseTable,
                                          VARIANT_TRUE, &table));
    struct Case {
        CComVariant owner;
        CComVariant catalog;
        uint16_t noOwner;
        uint16_t noCatalog;
    };
    // Case does not matter: "false", "False" and "FALSE" all set the flag. The texts "NO" and "0"
    // do not, and neither does a boolean false, because only a string is recognised. The first row
    // gives 1 for the owner and 0 for the catalog, which also shows that the two are read
    // independently.
    const Case cases[] = {
        {CComVariant(u"false"), CComVariant(u"TRUE"), 1, 0},
        {CComVariant(u"TRUE"), CComVariant(u"False"), 0, 1},
        {CComVariant(u"NO"), CComVariant(u"0"), 0, 0},
        {CComVariant(false), CComVariant(false), 0, 0},
        {CComVariant(u"FALSE"), CComVariant(u"FALSE"), 1, 1},
    };
    // The same table is converted for every row, so the properties have to be read from the
    // connection at each conversion and not remembered from an earlier one.
    for (const Case& c : cases) {
        setConnectionProperty(connection, u"QE_UseOwnerProperty", c.owner);
        setConnectionProperty(connection, u"QE_UseCatalogProperty", c.catalog);
        SCOPED_TRACE(zxtest::variantText(c.owner) + " " + zxtest::variantText(c.catalog));
        Record made;
        ASSERT_EQ(S_OK, MakeDbTableInfo(table, &made));
        EXPECT_EQ(c.noOwner, flagAt(made, 120)) << "the no-owner flag";
        EXPECT_EQ(c.noCatalog, flagAt(made, 122)) << "the no-catalog flag";
    }
}

TEST_F(MakeDbTableInfoTest, AnyTableConvertsAndFailingGettersLeaveTheirPartsEmpty) {
    // A mock is not a CQETable, so the conversion has to work through the IQETable interface
    // alone.
    CComPtr<NiceMock<zxtest::MockTable>> table(new NiceMock<zxtest::MockTable>);
    ON_CALL(*table, get_Name(_)).WillByDefault(zxtest::textOf(u"Mocked"));
    ON_CALL(*table, get_QualifiedName(_)).WillByDefault(Return(E_FAIL));
    ON_CALL(*table, get_Alias(_)).WillByDefault(Return(E_FAIL));
    // The table announces one qualifier and then fails to deliver it. The entry stays null, the
    // count stays 1 and the call still succeeds.
    ON_CALL(*table, get_NQualifiers(_))
        .WillByDefault(DoAll(::testing::SetArgPointee<0>(1), Return(S_OK)));
    ON_CALL(*table, get_NthQualifier(_, _)).WillByDefault(Return(E_FAIL));
    Record made;
    ASSERT_EQ(S_OK, MakeDbTableInfo(table, &made));
    EXPECT_EQ(u"Mocked", text(made.tableName));
    // A failing getter is treated like an empty answer here: the name stands in for the qualified
    // name and for the alias.
    EXPECT_EQ(u"Mocked", text(made.qualifiedName));
    EXPECT_EQ(u"Mocked", text(made.alias));
    EXPECT_EQ(u"<null>", text(made.description));
    ASSERT_EQ(1u, made.nQualifiers);
    EXPECT_EQ(nullptr, made.qualifiers[0]);
    EXPECT_EQ(0u, made.properties->nProperties);

    // This getter succeeds but returns the integer 3. Unlike a failing getter, a successful answer
    // of the wrong type ends the conversion with an error.
    ON_CALL(*table, get_BinaryData(_)).WillByDefault([](VARIANT* value) {
        value->vt = VT_I4;
        value->lVal = 3;
        return S_OK;
    });
    Record refused;
    EXPECT_EQ(E_INVALIDARG, MakeDbTableInfo(table, &refused)) << "binary data of another type";
    // The same record is passed again after the refusal; its destructor frees whatever a refused
    // call may have left in it.
    EXPECT_EQ(E_POINTER, MakeDbTableInfo(nullptr, &refused));
    EXPECT_EQ(E_POINTER, MakeDbTableInfo(table, nullptr));
}

} // namespace
