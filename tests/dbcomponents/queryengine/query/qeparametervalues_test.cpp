// Parameter values: one entry per parameter object, values coerced to the parameter's type (a
// value that does not convert changes nothing), the driver arrays of a call with parameters,
// a query on the sample database whose selection compares with a parameter, and parameters made
// from the older records of a driver reached through the driver layer.
#include "catalogtesting.h"
#include "enginedriver.h"
#include "mockqueryitems.h"
#include "qeparameter.h"
#include "qeparameterdbvalue.h"
#include "qeparameters.h"
#include "qeparametervalue.h"
#include "qeparametervalues.h"
#include "querycases.h"

#include "atl/combstr.h"
#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "zxdb_shared/zxdb_dbapi.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"
#include "zxdb_shared/zxdb_dbvalue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;
using zxtest::takeRaised;

// Exercises the value collection mostly through its COM interfaces, with a cast to
// CQEParameterValues where a test needs the driver arrays, the read-only switch or a raw append.
// Data takes one path: a parameter object is made first, Add pairs it with a value, and
// getDbParameterValues turns the entries into parallel arrays of records and values that a driver
// query can take. The query tests follow that path to real rows, while the last fixture goes the
// other way and builds a parameter from a driver's record. The fixtures with their own TearDown
// release the session after the base class has run, because the checks or clean-up after it expect
// the session's objects to be gone.
constexpr HRESULT kReadOnly = ZX_HR(0x80049006u);

// A scalar the driver form cannot hold.
VARIANT unconvertible() {
    VARIANT value;
    VariantInit(&value);
    // The tag and the union member have to agree: VT_I8 goes with llVal. The test stores this
    // under a parameter of unknown type, so that Add accepts it and the trouble shows only when
    // the driver arrays are built.
    value.vt = VT_I8;
    value.llVal = 5;
    return value;
}

class ParameterValuesTest : public zxtest::SessionTest {
protected:
    // The order matters: the lock count is read last, after the parameter collection, the base
    // class and the session have let go. A reference still held by the fixture would make the
    // count non-zero and look like a leak.
    void TearDown() override {
        parameters_ = nullptr;
        SessionTest::TearDown();
        session_ = nullptr;
        EXPECT_EQ(0, g_AtlModule.GetLockCount()) << "every object is gone";
    }

    CComPtr<IQEParameterValues> newValues() {
        CComPtr<IQEParameterValues> values;
        EXPECT_EQ(S_OK, session_->CreateParameterValues(&values));
        return values;
    }
    // A free-standing parameter of the name, type and direction.
    CComPtr<IQEParameter> parameter(const char16_t* name, QEValueTypeEnum type = QEInt32sValue,
                                    QEParameterDirectionEnum direction = QEInputParameter) {
        // Created on first use and then shared by the parameters of one test. Each call still
        // makes a new object, so asking twice for the same name gives two distinct parameters.
        if (!parameters_) {
            EXPECT_EQ(S_OK, session_->CreateParameters(&parameters_));
        }
        CComBSTR text(name);
        CComPtr<IQEParameter> made;
        EXPECT_EQ(S_OK,
                  parameters_->MakeParameterWithId(nullptr, nullptr, text, nullptr, direction, type,
                                                   0, 0, 0, 0, 0, CComVariant(), &made));
        return made;
    }
    static CComVariant valueOf(IQEParameterValues* values, IQEParameter* parameter) {
        CComVariant value;
        // The key is the parameter object, passed as an IDispatch variant, not its name. That is
        // what lets a test tell two parameters of the same name apart.
        EXPECT_EQ(S_OK, values->get_Value(CComVariant(static_cast<IDispatch*>(parameter)), &value));
        return value;
    }
    static LONG countOf(IQEParameterValues* values) {
        // The result of get_Count is not checked here, so the start value of -1 keeps a failed
        // call from passing for an empty collection.
        LONG count = -1;
        values->get_Count(&count);
        return count;
    }

    CComPtr<IQEParameters> parameters_;
};

TEST_F(ParameterValuesTest, OneParameterObjectKeepsOneEntryWithTheLastValue) {
    CComPtr<IQEParameterValues> values = newValues();
    CComPtr<IQEParameter> year = parameter(u"Year");
    ASSERT_EQ(S_OK, values->Add(year, CComVariant(int32_t(2023))));
    // The same object is added again, so this replaces the value: 2023 becomes 2024 and the count
    // stays at 1.
    ASSERT_EQ(S_OK, values->Add(year, CComVariant(int32_t(2024))));
    EXPECT_EQ(1, countOf(values));
    EXPECT_EQ(2024, valueOf(values, year).lVal);
}

TEST_F(ParameterValuesTest, TwoParametersOfOneNameHaveAnEntryEach) {
    CComPtr<IQEParameterValues> values = newValues();
    CComPtr<IQEParameter> first = parameter(u"Year");
    CComPtr<IQEParameter> second = parameter(u"Year");
    ASSERT_EQ(S_OK, values->Add(first, CComVariant(int32_t(1))));
    ASSERT_EQ(S_OK, values->Add(second, CComVariant(int32_t(2))));
    EXPECT_EQ(2, countOf(values));
    EXPECT_EQ(1, valueOf(values, first).lVal);
    EXPECT_EQ(2, valueOf(values, second).lVal);
    CComPtr<IQEParameterValue> byName;
    // A name lookup ignores case, as "YEAR" finds "Year". With two entries of that name the test
    // accepts either one, so callers should not rely on which is returned.
    ASSERT_EQ(S_OK, values->get_Item(CComVariant(u"YEAR"), &byName));
    CComPtr<IQEParameter> found;
    ASSERT_EQ(S_OK, byName->get_Parameter(&found));
    EXPECT_TRUE(found == first || found == second);
}

TEST_F(ParameterValuesTest, AValueIsCoercedAndOneThatDoesNotConvertChangesNothing) {
    CComPtr<IQEParameterValues> values = newValues();
    CComPtr<IQEParameter> number = parameter(u"Number");
    // Coercion happens in Add: the parameter is a 32-bit integer by default, so the text "123" is
    // held as VT_I4 with the value 123.
    ASSERT_EQ(S_OK, values->Add(number, CComVariant(u"123")));
    CComVariant held = valueOf(values, number);
    ASSERT_EQ(VT_I4, held.vt);
    EXPECT_EQ(123, held.lVal);

    // On the existing entry: the old value stays.
    EXPECT_TRUE(FAILED(values->Add(number, CComVariant(u"abc"))));
    // Reads the value afresh after the refused "abc". The type is checked as well as the number,
    // since a failed conversion could otherwise have left a text or an empty variant behind.
    held = valueOf(values, number);
    ASSERT_EQ(VT_I4, held.vt);
    EXPECT_EQ(123, held.lVal);

    // For a new parameter: no entry.
    CComPtr<IQEParameter> other = parameter(u"Other");
    EXPECT_TRUE(FAILED(values->Add(other, CComVariant(u"abc"))));
    // Still only the entry for the first parameter: the conversion has to succeed before an entry
    // is added, or a refused value would leave a parameter without one.
    EXPECT_EQ(1, countOf(values));

    // The value object's own put keeps its value too.
    CComPtr<IQEParameterValue> entry;
    // An integer variant is a zero-based position here, so 0 is the entry of the first parameter,
    // which still holds 123.
    ASSERT_EQ(S_OK, values->get_Item(CComVariant(int32_t(0)), &entry));
    EXPECT_TRUE(FAILED(entry->put_Value(CComVariant(u"x1"))));
    CComVariant kept;
    ASSERT_EQ(S_OK, entry->get_Value(&kept));
    EXPECT_EQ(123, kept.lVal);
    takeRaised();
}

TEST_F(ParameterValuesTest, AParameterOfUnknownTypeTakesTheValueAsGiven) {
    CComPtr<IQEParameterValues> values = newValues();
    CComPtr<IQEParameter> any = parameter(u"Any", QEUnknownValue);
    // With an unknown type there is nothing to convert to, so the same "abc" that an integer
    // parameter refuses is accepted and stays a BSTR.
    ASSERT_EQ(S_OK, values->Add(any, CComVariant(u"abc")));
    CComVariant held = valueOf(values, any);
    ASSERT_EQ(VT_BSTR, held.vt);
    EXPECT_EQ(u"abc", std::u16string_view(held.bstrVal));
}

TEST_F(ParameterValuesTest, RemovingAndRefusals) {
    CComPtr<IQEParameterValues> values = newValues();
    CComPtr<IQEParameter> year = parameter(u"Year");
    CComPtr<IQEParameter> unknown = parameter(u"Month");
    values->Add(year, CComVariant(int32_t(1)));
    // This parameter exists but was never added. Removing it is an error rather than a silent
    // success, and the entry for the other parameter has to survive.
    EXPECT_EQ(DISP_E_BADINDEX, values->Remove(CComVariant(static_cast<IDispatch*>(unknown.p))));
    EXPECT_EQ(1, countOf(values)) << "nothing changed";
    EXPECT_EQ(S_OK, values->Remove(CComVariant(static_cast<IDispatch*>(year.p))));
    EXPECT_EQ(0, countOf(values));

    EXPECT_EQ(E_POINTER, values->Add(nullptr, CComVariant(int32_t(1))));
    CComPtr<IQEParameterValue> value;
    // A value object made on its own, outside the collection, to check its own handling of null
    // pointers.
    ASSERT_EQ(S_OK, session_->CreateParameterValue(&value));
    EXPECT_EQ(E_POINTER, value->put_Parameter(nullptr));
    EXPECT_EQ(E_POINTER, value->get_Value(nullptr));

    static_cast<CQEParameterValues*>(values.p)->setReadOnly(true);
    // The collection is empty at this point, so the count of 0 below shows that the refused Add
    // stored nothing.
    EXPECT_EQ(kReadOnly, values->Add(year, CComVariant(int32_t(1))));
    // The raised error is taken straight after the refused call, before another call can replace
    // it.
    const zxtest::Raised raised = takeRaised();
    EXPECT_EQ(kReadOnly, raised.code);
    EXPECT_EQ(u"This property is currently in a read-only state and cannot be modified.",
              raised.message);
    EXPECT_EQ(0, countOf(values));
}

// ---- Driver arrays -------------------------------------------------------------------------

// Arrays of the collection, freed at the end as a caller frees them.
struct DriverArrays {
    // Being a destructor, this also runs when an ASSERT leaves the test early. The count must
    // match the filled positions, because the release goes by it.
    ~DriverArrays() { FreeDbParameterAndValueArrays(count, &parameters, &values); }
    // Starts at a number that no test expects, so a call that forgets to write the count is
    // noticed, above all for the empty collection, where it must become 0.
    uint32_t count = 99;
    DbParameter** parameters = nullptr;
    DbValue** values = nullptr;
};

TEST_F(ParameterValuesTest, OnlyInputParametersSendAValue) {
    CComPtr<IQEParameterValues> values = newValues();
    CComPtr<IQEParameter> out = parameter(u"Total", QEInt32sValue, QEOutputParameter);
    CComPtr<IQEParameter> in = parameter(u"Year", QEInt32sValue, QEInputParameter);
    CComPtr<IQEParameter> both = parameter(u"Both", QEInt32sValue, QEInputOutputParameter);
    // The output parameter is given a value on purpose: its empty position below then comes from
    // its direction and not from a missing value.
    values->Add(out, CComVariant(int32_t(0)));
    values->Add(in, CComVariant(int32_t(2024)));
    values->Add(both, CComVariant(int32_t(3)));
    DriverArrays arrays;
    ASSERT_EQ(S_OK, static_cast<CQEParameterValues*>(values.p)->getDbParameterValues(
                        arrays.count, arrays.parameters, arrays.values));
    // Both arrays have one position per entry, in the order of the Add calls, so index 0 is Total,
    // 1 is Year and 2 is Both. A parameter without a value to send keeps its position, or later
    // values would move to the wrong parameter.
    ASSERT_EQ(3u, arrays.count);
    EXPECT_EQ(u"Total", std::u16string_view(arrays.parameters[0]->parameterName));
    EXPECT_EQ(uint32_t(QEOutputParameter), arrays.parameters[0]->direction);
    EXPECT_EQ(nullptr, arrays.values[0]) << "an output parameter sends nothing";
    ASSERT_NE(nullptr, arrays.values[1]);
    DbChar* text = DbValueToString(arrays.values[1]);
    EXPECT_EQ(u"2024", std::u16string_view(text));
    // The text belongs to the caller and is released with free.
    std::free(text);
    EXPECT_NE(nullptr, arrays.values[2]);
}

TEST_F(ParameterValuesTest, AValueTheDriverCannotHoldLeavesItsPositionEmpty) {
    CComPtr<IQEParameterValues> values = newValues();
    CComPtr<IQEParameter> any = parameter(u"Any", QEUnknownValue);
    CComPtr<IQEParameter> year = parameter(u"Year");
    // Add succeeds because the unknown type asks for no coercion. The failure comes later, in the
    // conversion for the driver, and costs only this value: the call still returns S_OK and fills
    // position 1.
    ASSERT_EQ(S_OK, values->Add(any, unconvertible()));
    ASSERT_EQ(S_OK, values->Add(year, CComVariant(int32_t(1))));
    DriverArrays arrays;
    ASSERT_EQ(S_OK, static_cast<CQEParameterValues*>(values.p)->getDbParameterValues(
                        arrays.count, arrays.parameters, arrays.values));
    ASSERT_EQ(2u, arrays.count);
    EXPECT_NE(nullptr, arrays.parameters[0]) << "the parameter's record stays";
    EXPECT_EQ(nullptr, arrays.values[0]);
    EXPECT_NE(nullptr, arrays.values[1]) << "the call went on";
    takeRaised();
}

TEST_F(ParameterValuesTest, AnEmptyCollectionGivesNoArrays) {
    CComPtr<IQEParameterValues> values = newValues();
    DriverArrays arrays;
    arrays.parameters = nullptr;
    ASSERT_EQ(S_OK, static_cast<CQEParameterValues*>(values.p)->getDbParameterValues(
                        arrays.count, arrays.parameters, arrays.values));
    EXPECT_EQ(0u, arrays.count);
    EXPECT_EQ(nullptr, arrays.parameters);
    EXPECT_EQ(nullptr, arrays.values);
}

TEST_F(ParameterValuesTest, AFailureAtTheSecondEntryLeavesArraysTheCallerFrees) {
    CComPtr<IQEParameterValues> values = newValues();
    values->Add(parameter(u"Year"), CComVariant(int32_t(1)));
    // An entry of the collection's own kind that cannot give its parameter.
    CComPtr<zxtest::MockParameterValue> broken(new NiceMock<zxtest::MockParameterValue>);
    // Only get_Parameter matters here; NiceMock keeps quiet about other calls that have no
    // expectation.
    ON_CALL(*broken, get_Parameter(_)).WillByDefault(Return(E_ACCESSDENIED));
    // Goes in through append because Add builds an entry from a parameter, which this one cannot
    // supply. It lands at index 1, between Year and Month.
    ASSERT_EQ(S_OK, static_cast<CQEParameterValues*>(values.p)->append(broken));
    values->Add(parameter(u"Month"), CComVariant(int32_t(2)));

    DriverArrays arrays;
    EXPECT_EQ(E_ACCESSDENIED, static_cast<CQEParameterValues*>(values.p)->getDbParameterValues(
                                  arrays.count, arrays.parameters, arrays.values));
    // Filling stops at index 1, so the count is 1 and not 3, and Month is never reached. The count
    // therefore tells the caller exactly how much there is to release after a failure.
    ASSERT_EQ(1u, arrays.count) << "the entries filled so far";
    EXPECT_EQ(u"Year", std::u16string_view(arrays.parameters[0]->parameterName));
    EXPECT_EQ(nullptr, arrays.parameters[1]);
    // The arrays go with DriverArrays; AddressSanitizer reports anything left behind.
}

// ---- On the sample database ----------------------------------------------------------------

class ParameterQueryTest : public zxtest::SessionTest {
protected:
    // The driver libraries kept loaded are dropped last, once the session and its objects can no
    // longer call into them.
    void TearDown() override {
        SessionTest::TearDown();
        session_ = nullptr;
        DeleteKeepAliveDbDlls();
    }

    // The customers whose id equals the parameter, selected by a field range whose operand is
    // the parameter's driver value, with the parameter arrays of the given values.
    sqlitetest::Rows customersOf(const sqlitetest::EngineConnection& connection,
                                 IQEParameter* parameter, IQEParameterValues* values,
                                 sqlitetest::Outcome& outcome) {
        using namespace sqlitetest;
        QueryBuilder query;
        DbTableInfo* c = nullptr;
        customers(query, c);
        // The memory from malloc is uninitialised, so InitDbValue has to run before the conversion
        // writes into it.
        DbValue* operand =
            InitDbValue(static_cast<DbValue*>(std::malloc(sizeof(DbValue))), QEUnknownValue);
        EXPECT_EQ(S_OK,
                  ConvertIQEParameterToDbValue(parameter, *operand, owner(), nullptr, nullptr));
        // The operand refers to the parameter and does not carry its value. The number to compare
        // with reaches the driver only through the arrays passed to the query below.
        EXPECT_EQ(uint32_t(DbValueKind_Parameter), operand->kind);
        query.where(fieldRange(newField(c, u"id", kInt), QESelectIfEqual, operand));
        uint32_t count = 0;
        DbParameter** records = nullptr;
        DbValue** driverValues = nullptr;
        EXPECT_EQ(S_OK, static_cast<CQEParameterValues*>(values)->getDbParameterValues(
                            count, records, driverValues));
        query.parameters(count, records, driverValues);
        EngineRowset rowset(connection, QueryType_Tables, query.definition(), query.options());
        outcome = rowset.outcome();
        // A query that fails to open gives empty rows, just like one that matches nothing, so
        // callers must look at the outcome as well.
        return rowset.ok() ? rowset.rows(query.columnTypes()) : Rows();
    }
};

TEST_F(ParameterQueryTest, ASelectionOnAParameterGivesTheRowsOfTheHandWrittenQuery) {
    using namespace sqlitetest;
    CComPtr<IQEParameters> parameters;
    ASSERT_EQ(S_OK, session_->CreateParameters(&parameters));
    CComBSTR name(u"Customer");
    CComPtr<IQEParameter> customer;
    ASSERT_EQ(S_OK, parameters->MakeParameterWithId(nullptr, nullptr, name, nullptr,
                                                    QEInputParameter, QEInt64sValue, 8, 0, 0, 0, 0,
                                                    CComVariant(), &customer));
    CComPtr<IQEParameterValues> values;
    ASSERT_EQ(S_OK, session_->CreateParameterValues(&values));
    // The text "2" is coerced to the parameter's 64-bit integer type here, so the driver compares
    // the id with a number.
    ASSERT_EQ(S_OK, values->Add(customer, CComVariant(u"2")));

    EngineSession engine;
    EngineConnection connection(engine);
    ASSERT_TRUE(connection.ok()) << u8(connection.logonOutcome().message);
    Outcome outcome;
    const Rows rows = customersOf(connection, customer, values, outcome);
    EXPECT_EQ(DbErr_NoError, outcome.code) << u8(outcome.message);
    const Rows expected = handRows("SELECT id, name FROM customers WHERE id = 2", samplePath());
    // Guards the comparison that follows: two empty results would be equal and prove nothing.
    ASSERT_EQ(1u, expected.size());
    EXPECT_EQ(expected, rows);

    // Without a value for it the driver names the parameter it lacks.
    CComPtr<IQEParameterValues> none;
    ASSERT_EQ(S_OK, session_->CreateParameterValues(&none));
    // The same parameter is used with an empty collection, so the selection still refers to it
    // while the arrays hold nothing. Empty rows alone would also fit an id that is not there; the
    // code and message checked next show the real cause.
    EXPECT_TRUE(customersOf(connection, customer, none, outcome).empty());
    EXPECT_EQ(DbErr_InvalidArgument, outcome.code);
    EXPECT_NE(std::string::npos,
              u8(outcome.message).find("No value was given for the parameter 'Customer'"))
        << u8(outcome.message);
    takeRaised();
}

// ---- Older records of a driver -------------------------------------------------------------

class OlderDriverRecordsTest : public zxtest::CatalogTest {};

TEST_F(OlderDriverRecordsTest, AParameterFromAnOlderRecordKeepsTheInitialValuesItLacks) {
    for (uint32_t size : {64u, 68u, 76u, 78u}) {
        SCOPED_TRACE("size " + std::to_string(size));
        // Clears the rule and parameters of the previous pass, so that only this pass's record
        // size applies.
        fake_.reset();
        fake_.setConnectionParameters({{u"Region", QEInputParameter, QEStringValue, 20}});
        ZxFakeRule rule = FakeDriver::rule("DbGetConnectionParameters");
        rule.recordSize = size;
        // The rule is added before the connection opens, so it is already in force when the
        // parameters are fetched below.
        ASSERT_TRUE(fake_.addRule(rule));
        CComPtr<IQEConnection> connection = openFake();
        CQEConnection* open = static_cast<CQEConnection*>(connection.p);
        ASSERT_NE(nullptr, open->getDbDll());

        DbConnectionParameterOptions options;
        InitDbConnectionParameterOptions(&options);
        DbRecordList<DbParameter> records;
        DbErrorInfo* chain = nullptr;
        // Calls the driver layer directly with the open connection's server handle, so the record
        // reaches the parameter object without the engine's own catalog code in between.
        ASSERT_EQ(DbErr_NoError, open->getDbDll()->getConnectionParameters(
                                     open->getDllServerHandle(), &options, records, &chain));
        ASSERT_EQ(1u, records.size());
        CQEParameter* made = nullptr;
        ASSERT_EQ(S_OK, CQEParameter::CreateInstance(&made, owner(), nullptr, records[0].get()));
        CComPtr<IQEParameter> parameter(made);

        BSTR text = nullptr;
        parameter->get_Name(&text);
        EXPECT_EQ(u"Region", zxtest::takeText(text));
        LONG fieldSize = 0;
        parameter->get_FieldSize(&fieldSize);
        // The name and the field size were given by the driver and must come through at each of
        // the record sizes.
        EXPECT_EQ(20, fieldSize);
        // The start value is the opposite of what is expected, so a getter that writes nothing
        // fails the check. The same holds for the next getter, which must turn the VARIANT_TRUE
        // left in the flag back to VARIANT_FALSE.
        VARIANT_BOOL flag = VARIANT_FALSE;
        parameter->get_AllowCustomCurrentValues(&flag);
        EXPECT_EQ(VARIANT_TRUE, flag);
        parameter->get_IsCheckBox(&flag);
        EXPECT_EQ(VARIANT_FALSE, flag);
        // Closed within the pass, before the next one resets the fake driver underneath it.
        EXPECT_EQ(S_OK, connection->Close());
    }
}

} // namespace
