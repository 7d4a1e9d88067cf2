// Parameters: made from driver records of every older size, their field face, copies, the
// comparison and take-over of Update, their driver records byte by byte, their driver values,
// and parameters made with ids in a parameter collection.
#include "mockcatalog.h"
#include "qeparameter.h"
#include "qeparameterdbvalue.h"
#include "qeparameterrecord.h"
#include "qeparameters.h"
#include "qevalueconversion.h"
#include "schemarows.h"
#include "sessiontesting.h"

#include "atl/combstr.h"
#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "iqeparametervalues.h"
#include "zxdb_shared/zxdb_dbapi.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"
#include "zxdb_shared/zxdb_dbvalue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

using ::testing::_;
using ::testing::DoAll;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SetArgPointee;
using zxtest::takeRaised;
using zxtest::takeText;

// A driver record with every member set away from its initial value; the bytes from `size` on
// stay as they are, so a reader that ignores the size reads them.
struct FullRecord {
    // InitDbParameter has to run first, as it gives the record its initial state, and the size is
    // set after it. The strings are duplicates because FreeDbParameter releases them in the
    // destructor. The flags isNullable and allowCustomValues are 0 where the others are 1: a
    // parameter has those two true initially, so only 0 shows that they were read.
    explicit FullRecord(uint32_t size = sizeof(DbParameter)) {
        InitDbParameter(&record);
        record.parameterName = DuplicateWideString(u"Customer");
        record.description = DuplicateWideString(u"Whose orders");
        record.direction = QEInputOutputParameter;
        record.valueType = QEInt32sValue;
        record.fieldSize = 4;
        record.attributes = 9;
        record.precision = 10;
        record.isNullable = 0;
        record.allowsMultipleValues = 1;
        record.allowsRanges = 1;
        record.allowDiscreteValues = 1;
        record.isPartOfGroup = 1;
        record.groupNumber = 7;
        record.isMutuallyExclusiveGroup = 1;
        record.isRadioButton = 1;
        record.isCheckBox = 1;
        record.allowCustomValues = 0;
        record.size = size;
    }
    ~FullRecord() { FreeDbParameter(&record); }
    // A copy would hold the same string pointers, and both destructors would free them.
    FullRecord(const FullRecord&) = delete;
    FullRecord& operator=(const FullRecord&) = delete;

    DbParameter record;
};

// The start value 2 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a getter that returns
// S_OK without writing fails the caller's comparison. The raw value is returned, so a flag stored
// as 1 would also differ from VARIANT_TRUE.
template <class Getter>
VARIANT_BOOL flagOf(IQEParameter* parameter, Getter getter) {
    VARIANT_BOOL value = 2;
    EXPECT_EQ(S_OK, (parameter->*getter)(&value));
    return value;
}

// The text a BSTR getter of the parameter (as a field or as a parameter) gives.
template <class I>
std::u16string textOf(IQEParameter* parameter, HRESULT (STDMETHODCALLTYPE I::*getter)(BSTR*)) {
    // The getter may be a member of a base interface such as IQEField: the member pointer is
    // applied to the IQEParameter pointer, which converts to the base by itself.
    BSTR text = nullptr;
    EXPECT_EQ(S_OK, (parameter->*getter)(&text));
    return takeText(text);
}

// The value as a 32-bit number; -1 when it is none.
int32_t numberOf(const VARIANT& value) {
    // Converts into a variant of its own and leaves the given one unchanged. Comparing the number
    // lets a test accept a value whose variant type changed on its way through the driver form.
    CComVariant number;
    return SUCCEEDED(VariantChangeType(&number, &value, 0, VT_I4)) ? number.lVal : -1;
}

// The 16-bit word at an offset of a record.
uint16_t wordAt(const DbParameter& record, size_t offset) {
    // Reading by offset checks the layout of the record, which the member names would hide. The
    // copy with memcpy avoids an access through a pointer of an unrelated type.
    uint16_t word = 0;
    std::memcpy(&word, reinterpret_cast<const char*>(&record) + offset, sizeof(word));
    return word;
}

// The string from DbValueToString belongs to the caller and is released with free once it is
// copied. A null result becomes an empty text, since a std::u16string cannot be made from a null
// pointer.
std::u16string textOfValue(const DbValue* value) {
    DbChar* text = DbValueToString(value);
    std::u16string result = text ? text : u"";
    std::free(text);
    return result;
}

class ParameterTest : public zxtest::SessionTest {
protected:
    // The count is read last, after the base class has cleaned up and the session pointer is
    // released, since a live session would still count. The pointers local to a test are gone by
    // then, so a count above 0 means that a reference was left behind.
    void TearDown() override {
        SessionTest::TearDown();
        session_ = nullptr;
        EXPECT_EQ(0, g_AtlModule.GetLockCount()) << "every object is gone";
    }

    // A parameter made from the record, held by the caller.
    CComPtr<IQEParameter> fromRecord(const DbParameter* record, IQETable* table = nullptr) {
        // The record stays with the caller, who frees it; the parameter may outlive it, as it does
        // in fullyDescribed. A null record is allowed and gives the initial values, and a null
        // table makes a connection parameter.
        CQEParameter* made = nullptr;
        EXPECT_EQ(S_OK, CQEParameter::CreateInstance(&made, owner(), table, record));
        return CComPtr<IQEParameter>(made);
    }
    CComPtr<IQEParameters> newParameters() {
        CComPtr<IQEParameters> parameters;
        EXPECT_EQ(S_OK, session_->CreateParameters(&parameters));
        return parameters;
    }
    // Each parameter made here gets the same id and description, so parameters of one collection
    // differ only in what the caller passes. The nullable flag is passed on as a raw VARIANT_BOOL,
    // which lets a test hand in 1 instead of VARIANT_TRUE.
    CComPtr<IQEParameter> makeWithId(IQEParameters* parameters, const char16_t* name,
                                     const VARIANT& defaultValue = CComVariant(),
                                     IQETable* table = nullptr, VARIANT_BOOL nullable = 0) {
        CComBSTR id(u"id-1");
        CComBSTR text(name);
        CComBSTR description(u"a description");
        CComPtr<IQEParameter> made;
        EXPECT_EQ(S_OK, parameters->MakeParameterWithId(table, id, text, description,
                                                        QEInputParameter, QEInt32sValue, 4, 0,
                                                        nullable, 0, 0, defaultValue, &made));
        return made;
    }
};

// ---- Made from driver records --------------------------------------------------------------

TEST_F(ParameterTest, MembersFromOffset64AreReadOnlyWhenTheRecordSizeCoversThem) {
    // The members from offset 64 on are 16-bit words, so each step of 2 brings one more of them
    // inside the record. At size 64 none is read, at 66 only the one at offset 64, and from 78 on
    // all seven.
    for (uint32_t size = 64; size <= 80; size += 2) {
        SCOPED_TRACE("size " + std::to_string(size));
        FullRecord full(size);
        CComPtr<IQEParameter> parameter = fromRecord(&full.record);
        // A word counts as covered only when both its bytes lie inside the size: the one at offset
        // 66 needs a size of 68. Otherwise the parameter keeps its initial value, although the
        // record holds a different one there.
        auto expected = [size](size_t offset, VARIANT_BOOL read, VARIANT_BOOL initial) {
            return size >= offset + 2 ? read : initial;
        };
        EXPECT_EQ(expected(64, VARIANT_TRUE, VARIANT_FALSE),
                  flagOf(parameter, &IQEParameter::get_AllowsDiscreteValues));
        EXPECT_EQ(expected(66, VARIANT_TRUE, VARIANT_FALSE),
                  flagOf(parameter, &IQEParameter::get_IsPartOfGroup));
        USHORT group = 99;
        EXPECT_EQ(S_OK, parameter->get_GroupNumber(&group));
        // The group number lies at offset 68, so it is read from size 70 on; before that it is the
        // initial 0, not the 99 set above.
        EXPECT_EQ(size >= 70 ? 7 : 0, group);
        EXPECT_EQ(expected(70, VARIANT_TRUE, VARIANT_FALSE),
                  flagOf(parameter, &IQEParameter::get_IsMutuallyExclusiveGroup));
        EXPECT_EQ(expected(72, VARIANT_TRUE, VARIANT_FALSE),
                  flagOf(parameter, &IQEParameter::get_IsRadioButton));
        EXPECT_EQ(expected(74, VARIANT_TRUE, VARIANT_FALSE),
                  flagOf(parameter, &IQEParameter::get_IsCheckBox));
        // The other way round from the flags before it: the initial value is true and the record
        // says 0, so the answer turns false at size 78.
        EXPECT_EQ(expected(76, VARIANT_FALSE, VARIANT_TRUE),
                  flagOf(parameter, &IQEParameter::get_AllowCustomCurrentValues))
            << "the word 0 reads false once it is covered";

        // The members every size has.
        EXPECT_EQ(u"Customer", textOf(parameter, &IQEField::get_Name));
        EXPECT_EQ(u"Whose orders", textOf(parameter, &IQEField::get_Description));
        QEParameterDirectionEnum direction = QEInputParameter;
        parameter->get_direction(&direction);
        EXPECT_EQ(QEInputOutputParameter, direction);
        LONG number = 0;
        parameter->get_Precision(&number);
        EXPECT_EQ(10, number);
        EXPECT_EQ(VARIANT_FALSE, flagOf(parameter, &IQEParameter::get_IsNullable));
        EXPECT_EQ(VARIANT_TRUE, flagOf(parameter, &IQEParameter::get_AllowsRanges));
    }
}

TEST_F(ParameterTest, AFlagOfARecordIsTrueOnlyForTheWordOne) {
    // The words 2, 0xFFFF and 0x0100 would all be true under a test for non-zero, and 0xFFFF has
    // the bits of VARIANT_TRUE. All three read as false, while allowsMultipleValues, left at 1 by
    // FullRecord, shows the true case.
    FullRecord full;
    full.record.isNullable = 2;
    full.record.allowsRanges = 0xFFFF;
    full.record.isCheckBox = 0x0100;
    CComPtr<IQEParameter> parameter = fromRecord(&full.record);
    EXPECT_EQ(VARIANT_FALSE, flagOf(parameter, &IQEParameter::get_IsNullable));
    EXPECT_EQ(VARIANT_FALSE, flagOf(parameter, &IQEParameter::get_AllowsRanges));
    EXPECT_EQ(VARIANT_FALSE, flagOf(parameter, &IQEParameter::get_IsCheckBox));
    EXPECT_EQ(VARIANT_TRUE, flagOf(parameter, &IQEParameter::get_AllowsMultipleValues));
}

TEST_F(ParameterTest, AParameterWithoutRecordHasTheInitialValues) {
    CComPtr<IQEParameter> parameter = fromRecord(nullptr);
    // The locals in this test start with a value other than the expected one, so a getter that
    // writes nothing is noticed.
    QEValueTypeEnum type = QEStringValue;
    parameter->get_DataType(&type);
    EXPECT_EQ(QEUnknownValue, type);
    EXPECT_EQ(VARIANT_TRUE, flagOf(parameter, &IQEParameter::get_IsNullable));
    EXPECT_EQ(VARIANT_TRUE, flagOf(parameter, &IQEParameter::get_AllowCustomCurrentValues));
    EXPECT_EQ(VARIANT_TRUE, flagOf(parameter, &IQEField::get_IsConstant));
    EXPECT_EQ(VARIANT_TRUE, flagOf(parameter, &IQEField::get_CanBeProcessedOnServer));
    QEFieldKindEnum kind = QEFieldKind_Database;
    parameter->get_FieldKind(&kind);
    EXPECT_EQ(QEFieldKind_Parameter, kind);
    QEParameterDefaultValueDisplayTypeEnum display = QEParameterDescriptionOnly;
    parameter->get_DefaultValueDisplayType(&display);
    EXPECT_EQ(QEParameterDescriptionAndValue, display);

    // The prompt-group properties: null texts, levels -1, and a null out pointer is no error.
    BSTR text = reinterpret_cast<BSTR>(uintptr_t(1));
    // The text pointer starts as a non-null dummy, so the null afterwards must have been written
    // by the getter. The dummy is no BSTR and must never be read or freed.
    EXPECT_EQ(S_OK, parameter->get_PromptGroupReference(&text));
    EXPECT_EQ(nullptr, text);
    LONG level = 0;
    EXPECT_EQ(S_OK, parameter->get_PromptGroupConstraintStartingLevel(&level));
    EXPECT_EQ(-1, level);
    EXPECT_EQ(S_OK, parameter->get_PromptGroupConstraintName(nullptr));
    EXPECT_EQ(S_OK, parameter->get_PromptGroupConstraintFinishingLevel(nullptr));
    // Unlike the prompt-group getters above, get_EditMask refuses a null out pointer, and it also
    // raises error information with the same code.
    EXPECT_EQ(E_POINTER, parameter->get_EditMask(nullptr));
    EXPECT_EQ(E_POINTER, takeRaised().code);

    CComPtr<IQETable> table;
    // The missing table is reported by the result alone: the message taken afterwards is empty.
    EXPECT_EQ(E_FAIL, parameter->get_table(&table)) << "a connection parameter has no table";
    EXPECT_EQ(u"", takeRaised().message);
}

TEST_F(ParameterTest, ADefaultValueOfTheRecordBecomesAValue) {
    FullRecord full;
    // The default value is a separate heap block that belongs to the record from here on. Its
    // memory is uninitialised, so InitDbValue has to run before the conversion writes into it.
    full.record.defaultValue = static_cast<DbValue*>(std::malloc(sizeof(DbValue)));
    InitDbValue(full.record.defaultValue, QEUnknownValue);
    ASSERT_EQ(S_OK, ConvertQEValueToDbValue(CComVariant(int32_t(42)), *full.record.defaultValue,
                                            owner(), nullptr, nullptr));
    CComPtr<IQEParameter> parameter = fromRecord(&full.record);
    CComVariant value;
    ASSERT_EQ(S_OK, parameter->get_DefaultValue(&value));
    // Only the number is compared, so the test does not depend on the variant type in which the
    // driver form gives the default back.
    EXPECT_EQ(42, numberOf(value));
}

// The alias is put before the name with a dot: "c" and "Customer" give "c.Customer". An empty
// alias is treated like a missing table, so no dot is left in front of the name.
TEST_F(ParameterTest, TheFullNameIsQualifiedByTheTablesAliasWhenThereIsOne) {
    FullRecord full;
    CComPtr<zxtest::MockTable> aliased(new NiceMock<zxtest::MockTable>);
    ON_CALL(*aliased, get_Alias(_)).WillByDefault(zxtest::textOf(u"c"));
    CComPtr<zxtest::MockTable> unaliased(new NiceMock<zxtest::MockTable>);
    ON_CALL(*unaliased, get_Alias(_)).WillByDefault(zxtest::textOf(u""));
    EXPECT_EQ(u"Customer", textOf(fromRecord(&full.record), &IQEField::get_FullName));
    EXPECT_EQ(u"c.Customer", textOf(fromRecord(&full.record, aliased), &IQEField::get_FullName));
    EXPECT_EQ(u"Customer", textOf(fromRecord(&full.record, unaliased), &IQEField::get_FullName));

    CComPtr<IQETable> table;
    ASSERT_EQ(S_OK, fromRecord(&full.record, aliased)->get_table(&table));
    // Compares the pointers: the parameter returns the table it was given, not another object with
    // the same alias.
    EXPECT_EQ(static_cast<IQETable*>(aliased), table.p);
}

TEST_F(ParameterTest, PromptGroupTextsAreKeptWholeAndANullPutStoresNull) {
    CComPtr<IQEParameter> parameter = fromRecord(nullptr);
    // A BSTR with an embedded zero: the whole of it is kept.
    CComBSTR reference(u"group");
    // The length is passed explicitly, as a zero-terminated read would stop after "ab". The 5
    // characters take 10 bytes, which is what SysStringByteLen has to report; a copy that stopped
    // at the zero would report 4.
    BSTR whole = SysAllocStringLen(u"ab\0cd", 5);
    ASSERT_EQ(S_OK, parameter->put_PromptGroupReference(whole));
    SysFreeString(whole);
    BSTR read = nullptr;
    ASSERT_EQ(S_OK, parameter->get_PromptGroupReference(&read));
    EXPECT_EQ(10u, SysStringByteLen(read));
    EXPECT_EQ(std::u16string(u"ab\0cd", 5), takeText(read));
    // A null put replaces the stored text, and the getter then gives a null pointer, not an empty
    // string.
    ASSERT_EQ(S_OK, parameter->put_PromptGroupReference(nullptr));
    ASSERT_EQ(S_OK, parameter->get_PromptGroupReference(&read));
    EXPECT_EQ(nullptr, read);
    // The getter returns 5 again, so this setting is not reduced to VARIANT_TRUE or VARIANT_FALSE
    // on the way in, unlike the flags of a driver record.
    ASSERT_EQ(S_OK, parameter->put_PromptGroupConstraintMandatory(5));
    VARIANT_BOOL mandatory = 0;
    parameter->get_PromptGroupConstraintMandatory(&mandatory);
    EXPECT_EQ(5, mandatory) << "kept as given";
}

// ---- Copies and updates --------------------------------------------------------------------

// A parameter with everything set: the driver part from a full record, the prompt settings put.
CComPtr<IQEParameter> fullyDescribed(CQESession* session, IQETable* table) {
    // The record is freed when this function returns while the parameter lives on, so the
    // parameter must hold copies of the record's strings.
    FullRecord full;
    CQEParameter* made = nullptr;
    EXPECT_EQ(S_OK, CQEParameter::CreateInstance(&made, session, table, &full.record));
    // The id is not part of the driver record and is set on the class itself. Two parameters from
    // this function therefore have the same id, which the update cases need for "identical".
    made->setId(u"meta-7");
    CComPtr<IQEParameter> parameter(made);
    CComBSTR mask(u"999");
    // The settings from here on have no place in the driver record. The ones that the copy test
    // reads back are given values other than their initial ones, so a copy that took them over
    // would show it.
    parameter->put_EditMask(mask);
    parameter->put_promptingTime(QEParameterDataFetchingPrompting);
    parameter->put_MaximumValue(CComVariant(int32_t(100)));
    parameter->put_MinimumValue(CComVariant(int32_t(1)));
    parameter->put_DefaultValueDescriptions(CComVariant(u"one"));
    parameter->put_DefaultValueSortOrder(QEParameterNumericalDescending);
    parameter->put_DefaultValueSortMethod(QEParameterSortBasedOnDescription);
    parameter->put_DefaultValueDisplayType(QEParameterDescriptionOnly);
    CComBSTR group(u"G");
    parameter->put_PromptGroupReference(group);
    return parameter;
}

TEST_F(ParameterTest, ACopyCarriesWhatADriverRecordCarriesAndTheId) {
    CComPtr<zxtest::MockTable> table(new NiceMock<zxtest::MockTable>);
    CComPtr<IQEParameter> source = fullyDescribed(owner(), table);
    CQEParameter* made = nullptr;
    // The copy gets its table as an argument of its own and the source as an interface pointer.
    // What it takes over is what a driver record can hold, plus the id.
    ASSERT_EQ(S_OK, CQEParameter::CreateCopy(&made, owner(), table, source));
    CComPtr<IQEParameter> copy(made);

    EXPECT_EQ(u"meta-7", textOf(copy, &IQEField::get_Id));
    EXPECT_EQ(u"Customer", textOf(copy, &IQEField::get_Name));
    EXPECT_EQ(u"Whose orders", textOf(copy, &IQEField::get_Description));
    LONG number = 0;
    copy->get_Attributes(&number);
    EXPECT_EQ(9, number);
    USHORT group = 0;
    copy->get_GroupNumber(&group);
    EXPECT_EQ(7, group);
    EXPECT_EQ(VARIANT_TRUE, flagOf(copy, &IQEParameter::get_AllowsDiscreteValues));
    EXPECT_EQ(VARIANT_TRUE, flagOf(copy, &IQEParameter::get_IsCheckBox));
    // ConvertIQEParameterToDbParameter writes 1 for this flag whatever the parameter says, as the
    // record test further down shows. The false expected here can therefore only come from the
    // source parameter itself; a copy made from that record alone would read true.
    EXPECT_EQ(VARIANT_FALSE, flagOf(copy, &IQEParameter::get_AllowCustomCurrentValues));

    // The prompt settings are not copied.
    EXPECT_EQ(u"", textOf(copy, &IQEParameter::get_EditMask));
    // The locals from here on start with something other than the expected initial value where the
    // type allows it, so each expectation needs a write by the getter.
    QEParameterPromptingTimeEnum time = QEParameterExternalUsage;
    copy->get_promptingTime(&time);
    EXPECT_EQ(QEParameterSchemaFetchingPrompting, time);
    CComVariant maximum;
    copy->get_MaximumValue(&maximum);
    EXPECT_EQ(VT_EMPTY, maximum.vt);
    QEParameterSortOrderEnum order = QEParameterAlphabeticalAscending;
    copy->get_DefaultValueSortOrder(&order);
    EXPECT_EQ(QEParameterNoSort, order);
    QEParameterDefaultValueDisplayTypeEnum display = QEParameterDescriptionOnly;
    copy->get_DefaultValueDisplayType(&display);
    EXPECT_EQ(QEParameterDescriptionAndValue, display);
    BSTR reference = nullptr;
    copy->get_PromptGroupReference(&reference);
    EXPECT_EQ(nullptr, reference);

    // Without a source no object is made and the out pointer stays null, so the caller has nothing
    // to release.
    made = nullptr;
    EXPECT_EQ(E_POINTER, CQEParameter::CreateCopy(&made, owner(), table, nullptr));
    EXPECT_EQ(nullptr, made);
    takeRaised();
}

// One row of the update test: the two parameters start out equal, change alters the other one, and
// check looks at what this one took over. The field changed is the answer expected from the
// update, and offlineAfter is the state expected of a parameter that was offline before it.
struct UpdateCase {
    const char* name;
    // Changes the other parameter (fully described like this one).
    std::function<void(IQEParameter*)> change;
    bool compareOnly;
    VARIANT_BOOL changed;
    bool offlineAfter;
    // Checks this parameter afterwards.
    std::function<void(IQEParameter*)> check;
};

// With compareOnly the update only reports a difference: the values and the offline state stay as
// they were. Without it the differing settings are taken over and the parameter goes online, even
// when nothing differed.
TEST_F(ParameterTest, UpdateComparesAndTakesOverAsItsFormSays) {
    const UpdateCase cases[] = {
        {"identical", [](IQEParameter*) {}, false, VARIANT_FALSE, false, [](IQEParameter*) {}},
        {"description differing in case",
         [](IQEParameter* other) {
             // The text differs from "Whose orders" only in case and still counts as a change, so
             // descriptions are compared exactly and the new spelling is taken over.
             CComBSTR text(u"WHOSE orders");
             other->put_Description(text);
         },
         false, VARIANT_TRUE, false,
         [](IQEParameter* self) {
             EXPECT_EQ(u"WHOSE orders", textOf(self, &IQEField::get_Description));
         }},
        {"prompt group only",
         [](IQEParameter* other) {
             // The prompt-group settings take no part in an update: the answer is "not changed",
             // and this parameter keeps its group "G" and the starting level -1.
             CComBSTR text(u"another group");
             other->put_PromptGroupReference(text);
             other->put_PromptGroupConstraintStartingLevel(3);
         },
         false, VARIANT_FALSE, false,
         [](IQEParameter* self) {
             EXPECT_EQ(u"G", textOf(self, &IQEParameter::get_PromptGroupReference));
             LONG level = 0;
             self->get_PromptGroupConstraintStartingLevel(&level);
             EXPECT_EQ(-1, level);
         }},
        {"maximum value",
         [](IQEParameter* other) { other->put_MaximumValue(CComVariant(int32_t(101))); }, false,
         VARIANT_TRUE, false,
         [](IQEParameter* self) {
             CComVariant maximum;
             self->get_MaximumValue(&maximum);
             EXPECT_EQ(101, maximum.lVal);
             EXPECT_EQ(u"G", textOf(self, &IQEParameter::get_PromptGroupReference))
                 << "the prompt group is never taken";
         }},
        {"prompting time, the last compared",
         [](IQEParameter* other) { other->put_promptingTime(QEParameterExternalUsage); }, false,
         VARIANT_TRUE, false,
         [](IQEParameter* self) {
             QEParameterPromptingTimeEnum time = QEParameterSchemaFetchingPrompting;
             self->get_promptingTime(&time);
             EXPECT_EQ(QEParameterExternalUsage, time);
         }},
        {"compare only",
         [](IQEParameter* other) {
             // The mask "000" differs from "999", so the update answers "changed", yet the old
             // mask is still there afterwards.
             CComBSTR mask(u"000");
             other->put_EditMask(mask);
         },
         true, VARIANT_TRUE, true,
         [](IQEParameter* self) { EXPECT_EQ(u"999", textOf(self, &IQEParameter::get_EditMask)); }},
        {"compare only, identical", [](IQEParameter*) {}, true, VARIANT_FALSE, true,
         [](IQEParameter*) {}},
    };
    CComPtr<zxtest::MockTable> table(new NiceMock<zxtest::MockTable>);
    for (const UpdateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new pair, since an update may alter the first parameter. Both have the
        // same table, so the table adds no difference and only the case's own change counts.
        CComPtr<IQEParameter> self = fullyDescribed(owner(), table);
        CComPtr<IQEParameter> other = fullyDescribed(owner(), table);
        c.change(other);
        CQEParameter* asClass = static_cast<CQEParameter*>(self.p);
        // Set beforehand so that the effect on the state is visible: without it, a parameter that
        // was already online would look the same after either form of update.
        asClass->setIsOffline(true);
        // Neither VARIANT_TRUE nor VARIANT_FALSE, so the update has to write its answer even when
        // nothing differs.
        VARIANT_BOOL changed = 2;
        ASSERT_EQ(S_OK, asClass->update(other, c.compareOnly, &changed));
        EXPECT_EQ(c.changed, changed);
        EXPECT_EQ(c.offlineAfter, asClass->getIsOffline());
        c.check(self);
    }
    CComPtr<IQEParameter> self = fullyDescribed(owner(), table);
    VARIANT_BOOL changed = VARIANT_FALSE;
    // Both the other parameter and the out pointer are required, and a null for either gives
    // E_POINTER.
    EXPECT_EQ(E_POINTER, self->Update(nullptr, &changed));
    EXPECT_EQ(E_POINTER, self->Update(self, nullptr));
    takeRaised();
}

// ---- Driver records ------------------------------------------------------------------------

// A parameter described by a mock: the flags given, everything else answered by the mock's
// defaults (S_OK, nothing written).
CComPtr<zxtest::MockParameter> mockParameter(bool discrete, bool partOfGroup, bool allowCustom) {
    // NiceMock keeps calls without a configured answer from printing warnings, which matters
    // because the conversion also asks for members that are not set up here.
    CComPtr<zxtest::MockParameter> parameter(new NiceMock<zxtest::MockParameter>);
    auto flag = [](bool value) {
        return DoAll(SetArgPointee<0>(value ? VARIANT_TRUE : VARIANT_FALSE), Return(S_OK));
    };
    ON_CALL(*parameter, get_Name(_)).WillByDefault(zxtest::textOf(u"Region"));
    ON_CALL(*parameter, get_Description(_)).WillByDefault(zxtest::textOf(u"Sales region"));
    ON_CALL(*parameter, get_direction(_))
        .WillByDefault(DoAll(SetArgPointee<0>(QEInputParameter), Return(S_OK)));
    // The type getter fails on purpose: the conversion is expected to succeed all the same and to
    // write QEUnknownValue as the type.
    ON_CALL(*parameter, get_DataType(_)).WillByDefault(Return(E_FAIL));
    ON_CALL(*parameter, get_FieldSize(_))
        .WillByDefault(DoAll(SetArgPointee<0>(LONG(30)), Return(S_OK)));
    ON_CALL(*parameter, get_IsNullable(_)).WillByDefault(flag(true));
    ON_CALL(*parameter, get_AllowsDiscreteValues(_)).WillByDefault(flag(discrete));
    ON_CALL(*parameter, get_IsPartOfGroup(_)).WillByDefault(flag(partOfGroup));
    // The two bytes of 0x0203 differ from each other, so a swapped or half-written group number
    // gives a different word.
    ON_CALL(*parameter, get_GroupNumber(_))
        .WillByDefault(DoAll(SetArgPointee<0>(USHORT(0x0203)), Return(S_OK)));
    ON_CALL(*parameter, get_IsCheckBox(_)).WillByDefault(flag(true));
    ON_CALL(*parameter, get_AllowCustomCurrentValues(_)).WillByDefault(flag(allowCustom));
    return parameter;
}

TEST_F(ParameterTest, ARecordIsFilledByteByByteAsFarAsItsSizeGoes) {
    CComPtr<zxtest::MockParameter> parameter = mockParameter(false, true, false);
    DbParameter record;
    InitDbParameter(&record);
    // The parameter is read through its interface only, so an implementation other than
    // CQEParameter, here a mock, can be converted too.
    ASSERT_EQ(S_OK, ConvertIQEParameterToDbParameter(parameter, &record, owner()));
    EXPECT_EQ(u"Region", std::u16string_view(record.parameterName));
    EXPECT_EQ(u"Sales region", std::u16string_view(record.description));
    // Each row compares the 16-bit word that starts at its offset. The zeros at 36, 40, 46, 48, 70
    // and 72 belong to members for which the mock has no answer configured, so the conversion has
    // to supply a defined value there. The last row expects 1 although the mock was made with
    // allowCustom false.
    const struct {
        size_t offset;
        uint16_t word;
    } expected[] = {
        {24, QEInputParameter},
        {28, QEUnknownValue},
        {32, 30},
        {36, 0},
        {40, 0},
        {44, 1}, // nullable
        {46, 0},
        {48, 0},
        {64, 0},      // discrete values: false
        {66, 1},      // part of group: true
        {68, 0x0203}, // group number
        {70, 0},
        {72, 0},
        {74, 1}, // check box
        {76, 1}, // allow custom values: always 1
    };
    for (const auto& e : expected)
        EXPECT_EQ(e.word, wordAt(record, e.offset)) << "offset " << e.offset;
    // The mock answers S_OK for the default value without writing one, which leaves no default to
    // convert, so the pointer stays null.
    EXPECT_EQ(nullptr, record.defaultValue);

    // A record used before: its strings are replaced, not leaked.
    ASSERT_EQ(S_OK, ConvertIQEParameterToDbParameter(parameter, &record, owner()));
    EXPECT_EQ(u"Region", std::u16string_view(record.parameterName));
    FreeDbParameter(&record);
}

TEST_F(ParameterTest, AnOlderRecordKeepsTheBytesPastItsSize) {
    CComPtr<zxtest::MockParameter> parameter = mockParameter(true, true, true);
    // The sizes end after different members. With size 70 the words at 64, 66 and 68 are written,
    // and those from 70 to 76 must still hold the fill.
    for (uint32_t size : {64u, 66u, 70u, 76u, 78u}) {
        SCOPED_TRACE("size " + std::to_string(size));
        DbParameter record;
        InitDbParameter(&record);
        record.size = size;
        // The fill starts exactly at the declared size and comes after InitDbParameter, which
        // would otherwise overwrite it. A single write past the size replaces part of the pattern.
        std::memset(reinterpret_cast<char*>(&record) + size, 0xCD, sizeof(record) - size);
        ASSERT_EQ(S_OK, ConvertIQEParameterToDbParameter(parameter, &record, owner()));
        for (size_t offset = 64; offset < 78; offset += 2) {
            // A word counts as written only when it lies wholly inside the size. None of the
            // values expected from this mock is 0xCDCD, so finding the fill means that the word
            // was left alone.
            if (offset + 2 <= size)
                EXPECT_NE(0xCDCD, wordAt(record, offset)) << "offset " << offset;
            else
                EXPECT_EQ(0xCDCD, wordAt(record, offset)) << "offset " << offset;
        }
        record.defaultValue = nullptr;
        FreeDbParameter(&record);
    }
}

// A scalar the driver form cannot hold.
VARIANT unconvertible() {
    // The number is small on purpose: it would fit a 32-bit value, so what cannot be converted is
    // the variant type VT_I8, not the magnitude.
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I8;
    value.llVal = 5;
    return value;
}

TEST_F(ParameterTest, ADefaultValueIsConvertedOrDropped) {
    CComPtr<zxtest::MockParameter> parameter = mockParameter(false, false, true);
    // Added after the set-up in mockParameter; where several ON_CALL rules match, the latest one
    // counts. That is also how the second rule further down replaces this one.
    ON_CALL(*parameter, get_DefaultValue(_)).WillByDefault([](VARIANT* out) {
        out->vt = VT_I4;
        out->lVal = 5;
        return S_OK;
    });
    DbParameter record;
    InitDbParameter(&record);
    ASSERT_EQ(S_OK, ConvertIQEParameterToDbParameter(parameter, &record, owner()));
    ASSERT_NE(nullptr, record.defaultValue);
    EXPECT_EQ(u"5", textOfValue(record.defaultValue));

    // A default the driver form cannot hold: the record keeps none, and the call succeeds.
    ON_CALL(*parameter, get_DefaultValue(_)).WillByDefault([](VARIANT* out) {
        *out = unconvertible();
        return S_OK;
    });
    // The record still holds the 5 of the first conversion. A default that cannot be converted has
    // to clear it, or the record would describe a value that the parameter no longer has.
    EXPECT_EQ(S_OK, ConvertIQEParameterToDbParameter(parameter, &record, owner()));
    EXPECT_EQ(nullptr, record.defaultValue);
    FreeDbParameter(&record);
    EXPECT_EQ(E_POINTER, ConvertIQEParameterToDbParameter(nullptr, &record, owner()));
    takeRaised();
}

// ---- Driver values -------------------------------------------------------------------------

TEST_F(ParameterTest, AParameterAsAValueIsItsValueOrElseItsRecord) {
    FullRecord full;
    CComPtr<IQEParameter> parameter = fromRecord(&full.record);
    DbValue value;
    InitDbValue(&value, QEUnknownValue);
    // Without a collection of values there is nothing to look up, so the driver value becomes a
    // description of the parameter, carrying the parameter's own type.
    ASSERT_EQ(S_OK, ConvertIQEParameterToDbValue(parameter, value, owner(), nullptr, nullptr));
    ASSERT_EQ(uint32_t(DbValueKind_Parameter), value.kind);
    EXPECT_EQ(uint32_t(QEInt32sValue), value.valueType);
    EXPECT_EQ(u"Customer",
              std::u16string_view(static_cast<DbParameter*>(value.content)->parameterName));

    CComPtr<IQEParameterValues> values;
    ASSERT_EQ(S_OK, session_->CreateParameterValues(&values));
    // The same driver value is used again while it still holds a record, so the conversion has to
    // replace earlier content. A collection without an entry for this parameter gives the same
    // result as no collection.
    ASSERT_EQ(S_OK, ConvertIQEParameterToDbValue(parameter, value, owner(), nullptr, values));
    EXPECT_EQ(uint32_t(DbValueKind_Parameter), value.kind) << "no value for it";

    // The value is added as text while the parameter is a 32-bit integer: the result is a scalar
    // with the parameter's type, and only its printed form is "17" again.
    ASSERT_EQ(S_OK, values->Add(parameter, CComVariant(u"17")));
    ASSERT_EQ(S_OK, ConvertIQEParameterToDbValue(parameter, value, owner(), nullptr, values));
    ASSERT_EQ(uint32_t(DbValueKind_Scalar), value.kind);
    EXPECT_EQ(uint32_t(QEInt32sValue), value.valueType) << "coerced to the parameter's type";
    EXPECT_EQ(u"17", textOfValue(&value));
    // Releases the content, which after this last conversion is the scalar and no longer the
    // record.
    ClearDbValue(&value);
    takeRaised();
}

// The value conversion hands a parameter inside a value to ConvertIQEParameterToDbValue once its
// parameter branch is wired to it; until then that branch answers E_NOTIMPL.
TEST_F(ParameterTest, AParameterWhoseValueIsItselfBecomesItsRecord) {
    CComPtr<IQEParameter> parameter = fromRecord(nullptr); // type unknown: no coercion
    CComPtr<IQEParameterValues> values;
    ASSERT_EQ(S_OK, session_->CreateParameterValues(&values));
    // The collection now maps the parameter to itself. Looking up the value leads back to the same
    // parameter, so following it again would never end; giving the record is what stops the loop.
    ASSERT_EQ(S_OK, values->Add(parameter, CComVariant(static_cast<IDispatch*>(parameter.p))));
    DbValue value;
    InitDbValue(&value, QEUnknownValue);
    ASSERT_EQ(S_OK, ConvertIQEParameterToDbValue(parameter, value, owner(), nullptr, values));
    EXPECT_EQ(uint32_t(DbValueKind_Parameter), value.kind) << "no endless recursion";
    ClearDbValue(&value);
}

// ---- Made with ids -------------------------------------------------------------------------

TEST_F(ParameterTest, AParameterMadeWithAnIdIsOfflineWithTheDefaults) {
    CComPtr<IQEParameters> parameters = newParameters();
    CComPtr<IQEParameter> made = makeWithId(parameters, u"Year");
    ASSERT_TRUE(made);
    EXPECT_EQ(u"id-1", textOf(made, &IQEField::get_Id));
    CComPtr<IQEPersist> persist;
    // The offline state is read through IQEPersist, which the parameter has to offer by
    // QueryInterface; the same pointer is used again after the update below.
    ASSERT_EQ(S_OK, made->QueryInterface(IID_IQEPersist, reinterpret_cast<void**>(&persist)));
    VARIANT_BOOL offline = VARIANT_FALSE;
    EXPECT_EQ(S_OK, persist->get_IsOffline(&offline));
    EXPECT_EQ(VARIANT_TRUE, offline);
    LONG precision = -1;
    made->get_Precision(&precision);
    EXPECT_EQ(0, precision);
    EXPECT_EQ(VARIANT_TRUE, flagOf(made, &IQEParameter::get_AllowCustomCurrentValues));
    // The nullable flag comes from the argument, here 0, whereas a parameter without a record is
    // nullable from the start.
    EXPECT_EQ(VARIANT_FALSE, flagOf(made, &IQEParameter::get_IsNullable));
    // Starts with a number in it, so the VT_EMPTY expected below shows that the getter really
    // wrote an empty value.
    CComVariant defaultValue(3);
    made->get_DefaultValue(&defaultValue);
    EXPECT_EQ(VT_EMPTY, defaultValue.vt);

    // An update with an identical parameter brings it online.
    CComPtr<IQEParameter> same = makeWithId(parameters, u"Year");
    VARIANT_BOOL changed = VARIANT_TRUE;
    // Nothing differs, so the answer is "not changed", and yet the state changes: going online
    // depends on a completed update, not on a difference.
    ASSERT_EQ(S_OK, made->Update(same, &changed));
    EXPECT_EQ(VARIANT_FALSE, changed);
    persist->get_IsOffline(&offline);
    EXPECT_EQ(VARIANT_FALSE, offline);

    // The missing out pointer is refused; the null table, id and texts are passed along in the
    // same call.
    EXPECT_EQ(E_POINTER, parameters->MakeParameterWithId(nullptr, nullptr, nullptr, nullptr,
                                                         QEInputParameter, QEInt32sValue, 0, 0, 0,
                                                         0, 0, CComVariant(), nullptr));
    takeRaised();
}

TEST_F(ParameterTest, TwoParametersOfOneNameStandInTheCollection) {
    CComPtr<IQEParameters> parameters = newParameters();
    CComPtr<IQEParameter> first = makeWithId(parameters, u"Year");
    // Name and id are both the same as those of the first parameter, and the count below is still
    // 2, so the collection requires neither to be unique. The 1 for nullable is not VARIANT_TRUE
    // but has to read back as such.
    CComPtr<IQEParameter> second = makeWithId(parameters, u"Year", CComVariant(), nullptr, 1);
    LONG count = 0;
    parameters->get_Count(&count);
    EXPECT_EQ(2, count);
    CComPtr<IQEParameter> found;
    // The lookup ignores case and the blanks around the name, so " yEAR  " finds "Year". Which of
    // the two namesakes it gives is left open, and callers must not rely on one of them.
    ASSERT_EQ(S_OK, parameters->get_Item(CComVariant(u" yEAR  "), &found));
    EXPECT_TRUE(found == first || found == second);
    EXPECT_EQ(VARIANT_TRUE, flagOf(second, &IQEParameter::get_IsNullable)) << "nullable 1";
}

TEST_F(ParameterTest, ADefaultValueGoesThroughTheDriverFormOrIsLeftOut) {
    CComPtr<IQEParameters> parameters = newParameters();
    CComPtr<IQEParameter> withDefault = makeWithId(parameters, u"Year", CComVariant(int32_t(2024)));
    CComVariant value;
    ASSERT_EQ(S_OK, withDefault->get_DefaultValue(&value));
    EXPECT_EQ(2024, numberOf(value));

    // A default that the driver form cannot hold does not stop the parameter from being made; it
    // simply has no default, as in the conversion to a driver record.
    CComPtr<IQEParameter> dropped = makeWithId(parameters, u"Other", unconvertible());
    ASSERT_TRUE(dropped) << "made all the same";
    value.Clear();
    dropped->get_DefaultValue(&value);
    EXPECT_EQ(VT_EMPTY, value.vt);
    takeRaised();
}

TEST_F(ParameterTest, TheParametersSchemaNamesNoTableForAConnectionParameter) {
    CComPtr<zxtest::MockTable> table(new NiceMock<zxtest::MockTable>);
    ON_CALL(*table, get_QualifiedName(_)).WillByDefault(zxtest::textOf(u"main.orders"));
    ON_CALL(*table, get_Alias(_)).WillByDefault(zxtest::textOf(u"o"));
    CComPtr<IQEParameters> parameters = newParameters();
    // The returned pointers are dropped at once. The collection holds its own references, so both
    // parameters are still there when the rowset is built.
    makeWithId(parameters, u"Year", CComVariant(int32_t(7)));
    makeWithId(parameters, u"Month", CComVariant(), table);

    CComPtr<IQEConnection> connection;
    // The connection is only created, never opened: the rows describe the parameters of the
    // collection and need no database.
    ASSERT_EQ(S_OK, session_->CreateConnection(&connection));
    CComPtr<IQERowset> rowset;
    ASSERT_EQ(S_OK, parameters->BuildSchemaRowset(connection, &rowset));
    BSTR name = nullptr;
    rowset->get_Name(&name);
    EXPECT_EQ(u"QEParameters", takeText(name));
    // The rows follow the order in which the parameters were made: row 0 is "Year" without a
    // table, row 1 is "Month" with one.
    const auto rows = zxtest::schemaRowsOf(rowset);
    ASSERT_EQ(2u, rows.size());
    EXPECT_EQ(15u, rows[0].size());
    // A parameter without a table still has the TableName column, with an empty text, so readers
    // find the same 15 columns there.
    EXPECT_EQ(u"", zxtest::cellText(rows[0].at(u"TableName")));
    EXPECT_EQ(u"Year", zxtest::cellText(rows[0].at(u"FullName")));
    EXPECT_EQ(QEFieldKind_Parameter, rows[0].at(u"FieldKind").lVal);
    EXPECT_EQ(QEInputParameter, rows[0].at(u"Direction").lVal);
    // The type is checked before the value, since boolVal may only be read from a variant that is
    // a VT_BOOL.
    EXPECT_EQ(VT_BOOL, rows[0].at(u"IsConstant").vt);
    EXPECT_EQ(VARIANT_TRUE, rows[0].at(u"IsConstant").boolVal);
    EXPECT_EQ(7, numberOf(rows[0].at(u"DefaultValue"))) << "the value as it is";
    // Two different names of the table are in use: TableName shows its qualified name
    // "main.orders", while FullName is built from the alias, giving "o.Month".
    EXPECT_EQ(u"main.orders", zxtest::cellText(rows[1].at(u"TableName")));
    EXPECT_EQ(u"o.Month", zxtest::cellText(rows[1].at(u"FullName")));
    takeRaised();
}

} // namespace
