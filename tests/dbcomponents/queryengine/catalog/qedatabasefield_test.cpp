// A database field: made from a driver field record or as a copy of another field, its full
// name through its table's alias, its getters and setters, and Update from a newer field.
#include "enginemodule.h"
#include "mockcatalog.h"
#include "qedatabasefield.h"
#include "qesession.h"
#include "raisedtesting.h"

#include "atl/comobject.h"
#include "atl/comptr.h"
#include "zxdb_shared/zxdb_dbapi.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"

#include <gtest/gtest.h>

namespace {

using ::testing::_;
using ::testing::DoAll;
using ::testing::Return;
using ::testing::SetArgPointee;
using FieldPtr = CComPtr<CComObject<CQEDatabaseField>>;

// Gives each test an attached module, a fresh session and a mock table whose alias is "Emp".
// TearDown then checks that the test left no object alive, so a field that leaks a reference fails
// even when its own checks pass.
class DatabaseFieldTest : public ::testing::Test {
protected:
    // The checks here are fatal: when one fails, gtest skips the test body but still runs
    // TearDown.
    void SetUp() override {
        ASSERT_TRUE(module_.attached());
        ASSERT_EQ(S_OK, CQESession::CreateInstance(&session_));
        // A plain pointer to the object that session_ holds. It adds no reference, so it is valid
        // only while session_ is set.
        owner_ = static_cast<CQESession*>(session_.p);
        table_ = new testing::NiceMock<zxtest::MockTable>;
        // A default rather than an expectation, so a test may set another alias later, and any
        // number of calls is fine.
        ON_CALL(*table_, get_Alias(_)).WillByDefault(zxtest::textOf(u"Emp"));
    }
    // The references must go before the lock count is read, or the fixture's own session and table
    // could keep it above zero. Pointers local to a test body are already gone by then.
    void TearDown() override {
        zxtest::takeRaised();
        table_ = nullptr;
        owner_ = nullptr;
        session_ = nullptr;
        EXPECT_EQ(0, g_AtlModule.GetLockCount()) << "every object is gone";
    }

    // Makes the field through the same factory the engine uses. The factory hands back the base
    // class, so the cast restores the CComObject type that FieldPtr needs; FieldPtr then takes its
    // own reference. A null record is allowed.
    FieldPtr fromRecord(const DbFieldInfo* record) {
        CQEDatabaseField* created = nullptr;
        EXPECT_EQ(S_OK, CQEDatabaseField::CreateFromDriverInfo(&created, owner_, table_, record));
        return FieldPtr(static_cast<CComObject<CQEDatabaseField>*>(created));
    }
    // Reads any of the text properties through a pointer to its getter. The value starts as null,
    // so a getter that writes nothing does not leave a wild pointer for takeText.
    static std::u16string text(IQEField* field,
                               HRESULT (STDMETHODCALLTYPE IQEField::*getter)(BSTR*)) {
        BSTR value = nullptr;
        EXPECT_EQ(S_OK, (field->*getter)(&value));
        return zxtest::takeText(value);
    }

    // Declared first so that it is destroyed last, after the smart pointers below it.
    zxtest::EngineModule module_;
    CComPtr<IQESession2> session_;
    CQESession* owner_ = nullptr;
    CComPtr<zxtest::MockTable> table_;
};

TEST_F(DatabaseFieldTest, AFieldTakesTheDriversRecord) {
    DbFieldInfo record;
    InitDbFieldInfo(&record);
    // The texts are heap copies because FreeDbFieldInfoStrings releases them further down.
    record.fieldName = DuplicateWideString(u"Salary");
    record.description = DuplicateWideString(u"Monthly pay");
    record.fieldId = DuplicateWideString(u"id-7");
    record.valueType = QECurrencyValue;
    record.fieldSize = 8;
    record.attributes = 2;
    record.precision = 4;
    record.fieldLineage = 99;
    FieldPtr field = fromRecord(&record);
    // Released before any getter runs, so the checks below pass only if the field made its own
    // copies of the texts.
    FreeDbFieldInfoStrings(&record);

    EXPECT_EQ(u"Salary", text(field, &IQEField::get_Name));
    // The table's alias, a dot and the field's name: "Emp" and "Salary" give "Emp.Salary".
    EXPECT_EQ(u"Emp.Salary", text(field, &IQEField::get_FullName));
    EXPECT_EQ(u"Monthly pay", text(field, &IQEField::get_Description));
    EXPECT_EQ(u"id-7", text(field, &IQEField::get_Id));
    QEValueTypeEnum type = QEUnknownValue;
    EXPECT_EQ(S_OK, field->get_DataType(&type));
    EXPECT_EQ(QECurrencyValue, type);
    // One variable serves three getters. The expected values 8, 2 and 4 differ, so a getter that
    // leaves the old value in place fails.
    LONG number = 0;
    EXPECT_EQ(S_OK, field->get_FieldSize(&number));
    EXPECT_EQ(8, number);
    EXPECT_EQ(S_OK, field->get_Attributes(&number));
    EXPECT_EQ(2, number);
    EXPECT_EQ(S_OK, field->get_Precision(&number));
    EXPECT_EQ(4, number);
    ULONG lineage = 0;
    EXPECT_EQ(S_OK, field->get_FieldLineage(&lineage));
    EXPECT_EQ(99u, lineage);
    QEFieldKindEnum kind = QEFieldKind_Unknown;
    EXPECT_EQ(S_OK, field->get_FieldKind(&kind));
    EXPECT_EQ(QEFieldKind_Database, kind);
    CComPtr<IQETable> owner;
    ASSERT_EQ(S_OK, field->get_table(&owner));
    // The mock is cast to the interface first, so that two pointers of the same type are compared:
    // the field must return the very table it was made with.
    EXPECT_EQ(static_cast<IQETable*>(table_.p), owner.p);
}

TEST_F(DatabaseFieldTest, WithoutARecordTheDefaults) {
    FieldPtr field = fromRecord(nullptr);
    EXPECT_EQ(u"", text(field, &IQEField::get_Name));
    // Starts as a type other than the expected one, to prove that the getter writes its result.
    // The flag below starts as VARIANT_FALSE for the same reason.
    QEValueTypeEnum type = QEInt32sValue;
    field->get_DataType(&type);
    EXPECT_EQ(QEUnknownValue, type);
    VARIANT_BOOL onServer = VARIANT_FALSE;
    field->get_CanBeProcessedOnServer(&onServer);
    EXPECT_EQ(VARIANT_TRUE, onServer);
}

TEST_F(DatabaseFieldTest, TheFullNameIsThePlainNameWithoutAnAlias) {
    // A later ON_CALL takes precedence over the one in SetUp. With an empty alias the dot must go
    // as well, giving "Salary" and not ".Salary".
    ON_CALL(*table_, get_Alias(_)).WillByDefault(zxtest::textOf(u""));
    DbFieldInfo record;
    InitDbFieldInfo(&record);
    record.fieldName = DuplicateWideString(u"Salary");
    FieldPtr field = fromRecord(&record);
    FreeDbFieldInfoStrings(&record);
    EXPECT_EQ(u"Salary", text(field, &IQEField::get_FullName));
}

TEST_F(DatabaseFieldTest, ACopyTakesTheOtherFieldsDescription) {
    CComPtr<zxtest::MockField> source(new testing::NiceMock<zxtest::MockField>);
    ON_CALL(*source, get_Name(_)).WillByDefault(zxtest::textOf(u"City"));
    ON_CALL(*source, get_Description(_)).WillByDefault(zxtest::textOf(u"Where"));
    ON_CALL(*source, get_DataType(_))
        .WillByDefault(DoAll(SetArgPointee<0>(QEStringValue), Return(S_OK)));
    ON_CALL(*source, get_FieldSize(_)).WillByDefault(DoAll(SetArgPointee<0>(40), Return(S_OK)));
    // The value 1 is non-zero but is not VARIANT_TRUE, which is -1. The copy is expected to read
    // it as false.
    ON_CALL(*source, get_CanBeProcessedOnServer(_))
        .WillByDefault(DoAll(SetArgPointee<0>(VARIANT_BOOL(1)), Return(S_OK)));
    // Deliberately not the kind a database field reports, so a copy that took the kind over would
    // show.
    ON_CALL(*source, get_FieldKind(_))
        .WillByDefault(DoAll(SetArgPointee<0>(QEFieldKind_Expression), Return(S_OK)));
    CQEDatabaseField* created = nullptr;
    ASSERT_EQ(S_OK, CQEDatabaseField::CreateCopy(&created, owner_, table_, source));
    FieldPtr field(static_cast<CComObject<CQEDatabaseField>*>(created));
    EXPECT_EQ(u"City", text(field, &IQEField::get_Name));
    EXPECT_EQ(u"Where", text(field, &IQEField::get_Description));
    LONG size = 0;
    field->get_FieldSize(&size);
    EXPECT_EQ(40, size);
    VARIANT_BOOL onServer = VARIANT_TRUE;
    field->get_CanBeProcessedOnServer(&onServer);
    EXPECT_EQ(VARIANT_FALSE, onServer) << "only VARIANT_TRUE counts as true";
    QEFieldKindEnum kind = QEFieldKind_Unknown;
    field->get_FieldKind(&kind);
    EXPECT_EQ(QEFieldKind_Database, kind) << "the kind is not taken over";

    // The variable still holds the pointer from the first call, so the next check proves that a
    // failing CreateCopy resets it to null. The object itself lives on through field.
    EXPECT_EQ(E_POINTER, CQEDatabaseField::CreateCopy(&created, owner_, table_, nullptr));
    EXPECT_EQ(nullptr, created);
    EXPECT_EQ(E_POINTER, zxtest::takeRaised().code);
}

TEST_F(DatabaseFieldTest, SettersAndTheTablesFlatness) {
    FieldPtr field = fromRecord(nullptr);
    // The flag is true by default, and 1 is not VARIANT_TRUE, so this call turns it off instead of
    // leaving it on.
    EXPECT_EQ(S_OK, field->put_CanBeProcessedOnServer(1));
    VARIANT_BOOL flag = VARIANT_TRUE;
    field->get_CanBeProcessedOnServer(&flag);
    EXPECT_EQ(VARIANT_FALSE, flag);
    BSTR description = SysAllocString(u"New");
    EXPECT_EQ(S_OK, field->put_Description(description));
    // Freed before the text is read back, so the field must have stored a copy.
    SysFreeString(description);
    EXPECT_EQ(u"New", text(field, &IQEField::get_Description));

    // The field has no answer of its own and must ask its table, exactly once. The flag is
    // VARIANT_FALSE from the check above, so a VARIANT_TRUE afterwards came from this call.
    EXPECT_CALL(*table_, get_IsFlat(_))
        .WillOnce(DoAll(SetArgPointee<0>(VARIANT_TRUE), Return(S_OK)));
    EXPECT_EQ(S_OK, field->get_IsConstant(&flag));
    EXPECT_EQ(VARIANT_TRUE, flag) << "a field of a flat table is constant";

    EXPECT_EQ(E_POINTER, field->get_Name(nullptr));
    EXPECT_EQ(E_POINTER, zxtest::takeRaised().code);
    EXPECT_EQ(S_OK, field->reserved1());
    // A value outside the expected results, so it cannot be mistaken for one that Update wrote.
    QEChangeTypeEnum change = QEChangeTypeEnum(-1);
    EXPECT_EQ(E_POINTER, field->Update(nullptr, &change));
    EXPECT_EQ(E_POINTER, zxtest::takeRaised().code);
}

// The field before and after an Update: what it reports, and the change.
struct UpdateCase {
    // Goes into the failure message, since all the cases run through the same lines.
    const char* what;
    DbFieldInfo before;
    DbFieldInfo after;
    QEChangeTypeEnum change;
};

// Builds a record that borrows its texts instead of copying them. The const_cast only satisfies
// the member type: the texts are literals, so such a record must not be given to
// FreeDbFieldInfoStrings.
DbFieldInfo fieldRecord(const char16_t* name, const char16_t* description, const char16_t* id,
                        uint32_t type, uint32_t size, uint32_t attributes = 0,
                        uint32_t precision = 0, uint32_t lineage = 0) {
    DbFieldInfo record;
    InitDbFieldInfo(&record);
    record.fieldName = const_cast<DbChar*>(name);
    record.description = const_cast<DbChar*>(description);
    record.fieldId = const_cast<DbChar*>(id);
    record.valueType = type;
    record.fieldSize = size;
    record.attributes = attributes;
    record.precision = precision;
    record.fieldLineage = lineage;
    return record;
}

TEST_F(DatabaseFieldTest, UpdateTakesTheNewerFieldAndTellsHowMuchChanged) {
    // The common starting point, with an id only where a case needs one: the id decides whether a
    // new name or description counts as a minimal change or as a real one.
    const auto base = [](const char16_t* id = u"") {
        return fieldRecord(u"Salary", u"pay", id, QEInt32sValue, 4, 0, 0, 0);
    };
    // With id "7" on both sides and the same type, a new name or description is minimal; with
    // empty ids it is a real change, even if just the case differs. Number and Decimal may swap
    // minimally, also when the size goes from 16 to 8. A number growing from 4 to 8 is minimal, a
    // string growing from 20 to 40 is not. The stronger result wins: a new name without an id plus
    // a new precision stays QEChange_Modified.
    const UpdateCase cases[] = {
        {"identical", base(), base(), QEChange_None},
        {"identical with an id", base(u"7"), base(u"7"), QEChange_None},
        {"the description, same id and type", base(u"7"),
         fieldRecord(u"Salary", u"monthly pay", u"7", QEInt32sValue, 4),
         QEChanged_MinimallyModified},
        {"the description, no id", base(),
         fieldRecord(u"Salary", u"monthly pay", u"", QEInt32sValue, 4), QEChange_Modified},
        {"the name", base(u"7"), fieldRecord(u"Pay", u"pay", u"7", QEInt32sValue, 4),
         QEChanged_MinimallyModified},
        {"the name, no id", base(), fieldRecord(u"Pay", u"pay", u"", QEInt32sValue, 4),
         QEChange_Modified},
        {"the name in another case", base(), fieldRecord(u"SALARY", u"pay", u"", QEInt32sValue, 4),
         QEChange_Modified},
        {"the type", base(u"7"), fieldRecord(u"Salary", u"pay", u"7", QEInt64sValue, 4),
         QEChange_Modified},
        {"Number to Decimal", fieldRecord(u"Salary", u"pay", u"", QENumberValue, 8),
         fieldRecord(u"Salary", u"pay", u"", QEDecimalValue, 8), QEChanged_MinimallyModified},
        {"Decimal to Number with a new size",
         fieldRecord(u"Salary", u"pay", u"", QEDecimalValue, 16),
         fieldRecord(u"Salary", u"pay", u"", QENumberValue, 8), QEChanged_MinimallyModified},
        {"the id", base(u"7"), base(u"8"), QEChange_Modified},
        {"the lineage", base(), fieldRecord(u"Salary", u"pay", u"", QEInt32sValue, 4, 0, 0, 3),
         QEChange_Modified},
        {"the size of a number", base(), fieldRecord(u"Salary", u"pay", u"", QEInt32sValue, 8),
         QEChanged_MinimallyModified},
        {"the size of a string", fieldRecord(u"Name", u"", u"", QEStringValue, 20),
         fieldRecord(u"Name", u"", u"", QEStringValue, 40), QEChange_Modified},
        {"the size after a minimal change of a string",
         fieldRecord(u"Name", u"a", u"7", QEStringValue, 20),
         fieldRecord(u"Name", u"b", u"7", QEStringValue, 40), QEChange_Modified},
        {"the type and size of a string", base(),
         fieldRecord(u"Salary", u"pay", u"", QEStringValue, 40), QEChange_Modified},
        {"the attributes", base(), fieldRecord(u"Salary", u"pay", u"", QEInt32sValue, 4, 2),
         QEChanged_MinimallyModified},
        {"the precision", base(), fieldRecord(u"Salary", u"pay", u"", QEInt32sValue, 4, 0, 9),
         QEChanged_MinimallyModified},
        {"the precision after a real change", base(),
         fieldRecord(u"Pay", u"pay", u"", QEInt32sValue, 4, 0, 9), QEChange_Modified},
    };
    for (const UpdateCase& c : cases) {
        SCOPED_TRACE(c.what);
        FieldPtr field = fromRecord(&c.before);
        FieldPtr newer = fromRecord(&c.after);
        // Set beforehand so that the check after Update can tell that taking a newer field clears
        // it.
        field->setIsOffline(true);
        QEChangeTypeEnum change = QEChangeTypeEnum(-1);
        ASSERT_EQ(S_OK, field->Update(newer, &change));
        EXPECT_EQ(c.change, change);
        EXPECT_FALSE(field->getIsOffline());
        // The field now describes the newer one.
        for (auto getter : {&IQEField::get_Name, &IQEField::get_Description, &IQEField::get_Id})
            EXPECT_EQ(text(newer, getter), text(field, getter));
        QEValueTypeEnum type = QEUnknownValue;
        field->get_DataType(&type);
        // Compared with the record itself rather than with the newer field's getters, so an error
        // shared by both fields would still show.
        EXPECT_EQ(c.after.valueType, uint32_t(type));
        LONG number = 0;
        field->get_FieldSize(&number);
        EXPECT_EQ(c.after.fieldSize, uint32_t(number));
        field->get_Attributes(&number);
        EXPECT_EQ(c.after.attributes, uint32_t(number));
        field->get_Precision(&number);
        EXPECT_EQ(c.after.precision, uint32_t(number));
        ULONG lineage = 0;
        field->get_FieldLineage(&lineage);
        EXPECT_EQ(c.after.fieldLineage, lineage);
    }
    FieldPtr field = fromRecord(nullptr);
    // The source is a valid field here, so the null change pointer alone must cause the failure.
    EXPECT_EQ(E_POINTER, field->Update(field, nullptr));
    zxtest::takeRaised();
}

} // namespace
