// Table parameters and connection parameters saved with their session and loaded into a fresh
// one (SQLite has neither: the Java-beans build of the fake driver gives connection parameters,
// MakeParameter a table's), with default values of every form: a single value, a range and
// alternatives.
#include "sessionsavetesting.h"

#include "iqeparameter.h"
#include "iqeparameters.h"
#include "iqerangevalue.h"
#include "iqetable.h"
#include "iqetables.h"
#include "standintesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zxtest::Destination;
using zxtest::SavedBytes;

// One format flag is joined with three layer flags in a single mask. The test hands the same value
// to the save and to the load, so the load has to undo every layer that the save applied.
constexpr uint32_t kAllLayers = QESaveFormat_Tslv | QESaveFormat_CompressData |
                                QESaveFormat_EncryptData | QESaveFormat_Base64Encode;

// Names come out in the collection's own order, so the vector comparisons below check order as
// well as content. Items are fetched by position here, with an integer variant, while
// parameterNamed passes a text variant to the same get_Item.
std::vector<std::u16string> parameterNames(IQEParameters* parameters) {
    std::vector<std::u16string> names;
    LONG count = 0;
    EXPECT_EQ(S_OK, parameters->get_Count(&count));
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IQEParameter> parameter;
        EXPECT_EQ(S_OK, parameters->get_Item(CComVariant(int32_t(i)), &parameter));
        BSTR name = nullptr;
        parameter->get_Name(&name);
        names.push_back(zxtest::takeText(name));
    }
    return names;
}

// EXPECT is used because an ASSERT macro returns without a value and would not compile in a
// function that returns one. The pointer may therefore come back null after a failed lookup.
CComPtr<IQEParameter> parameterNamed(IQEParameters* parameters, const char16_t* name) {
    CComPtr<IQEParameter> parameter;
    EXPECT_EQ(S_OK, parameters->get_Item(CComVariant(name), &parameter));
    return parameter;
}

// The pair holds the format mask and the save option. The whole round trip runs once for each
// pair, and the option decides which table parameters are expected back.
class SessionSaveParametersTest
    : public zxtest::DriverConnectionTest,
      public ::testing::WithParamInterface<std::pair<uint32_t, QESaveOptionEnum>> {
protected:
    void SetUp() override {
        DriverConnectionTest::SetUp();
        // The path has to be in place before the test body connects, because the driver it names
        // lies in this subfolder.
        ASSERT_EQ(S_OK, zxtest::setSessionProperty(session_, u"DLL Search Path",
                                                   CComVariant(zxtest::testDriverFolder() +
                                                               u"/specialdrivers")));
        // The fake driver is reset before each run and again in TearDown, so every format starts
        // from exactly these two connection parameters and one table.
        beanlink.reset();
        beanlink.setConnectionParameters({{u"Region", QEInputParameter, QEStringValue, 20},
                                          {u"Year", QEInputParameter, QEInt32sValue, 4}});
        // Static storage keeps the array alive after SetUp returns, so the driver may go on using
        // the pointer. The field count set below has to match the array's length.
        static const ZxFakeField fields[] = {{u"id", QEInt32sValue, 4, 0, 0}};
        ZxFakeTable table{};
        table.name = u"bean";
        table.nFields = 1;
        table.fields = fields;
        ASSERT_TRUE(beanlink.addTable(table));
    }
    void TearDown() override {
        beanlink.reset();
        DriverConnectionTest::TearDown();
    }

    // Initialised when the fixture is constructed, thus before SetUp, which needs it to describe
    // the database before any connection is opened.
    FakeDriver beanlink = zxtest::fakeDriver("specialdrivers/zxdb_beanlink.so");
};

// The connection and two table parameters are saved by name of object; the table itself is never
// passed. Originals and loaded objects are then matched through the saver and the loader, and each
// default value is compared in type and content.
TEST_P(SessionSaveParametersTest, ParametersComeBackWithTheirDefaultValues) {
    const auto [format, options] = GetParam();
    CComPtr<IQEConnection> connection = connect(u"zxdb_beanlink.dll");
    ASSERT_EQ(S_OK, connection->Open(QEOpenConnection_Default))
        << zxtest::utf8Of(zxtest::takeRaised().message);
    CComPtr<IQEParameters> connectionParameters;
    ASSERT_EQ(S_OK, connection->get_ConnectionParameters(&connectionParameters));
    ASSERT_EQ((std::vector<std::u16string>{u"Region", u"Year"}),
              parameterNames(connectionParameters));

    CComPtr<IQETables> tables;
    ASSERT_EQ(S_OK, connection->get_Tables(&tables));
    CComPtr<IQETable> table;
    ASSERT_EQ(S_OK, tables->get_Item(CComVariant(u"bean"), &table));
    // A range default, alternatives, and one made but never used.
    CComPtr<IQERangeValue> range;
    ASSERT_EQ(S_OK, session_->CreateRangeValue(&range));
    // Only the start and the end's inclusiveness are set, so the range begins at 10 and has no end
    // value given here.
    ASSERT_EQ(S_OK, range->put_StartValue(CComVariant(int32_t(10))));
    ASSERT_EQ(S_OK, range->put_EndInclusive(VARIANT_FALSE));
    CComPtr<IQEParameter> ranged, listed, unused;
    // The cast makes the variant hold VT_DISPATCH, the type that the check after loading looks for
    // before it asks for a range value.
    ASSERT_EQ(S_OK, table->MakeParameter(CComBSTR(u"Ranged"), CComBSTR(u"a range"),
                                         QEInputParameter, QEInt32sValue, 4, 0, VARIANT_TRUE,
                                         VARIANT_FALSE, VARIANT_TRUE,
                                         CComVariant(static_cast<IDispatch*>(range.p)), &ranged))
        << zxtest::utf8Of(zxtest::takeRaised().message);
    // The variant takes over the array and the string within it once vt and parray are set, and
    // its destructor frees both.
    CComVariant alternatives;
    {
        // A new variant vector starts with zeroed elements, so they can be filled directly with
        // nothing to clear first. The types are mixed on purpose, text and a number, since each
        // element has to keep its own type.
        SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, 2);
        auto* items = static_cast<VARIANT*>(array->pvData);
        items[0].vt = VT_BSTR;
        items[0].bstrVal = SysAllocString(u"north");
        items[1].vt = VT_I4;
        items[1].lVal = 7;
        alternatives.vt = VT_ARRAY | VT_VARIANT;
        alternatives.parray = array;
    }
    ASSERT_EQ(S_OK, table->MakeParameter(CComBSTR(u"Listed"), CComBSTR(u""), QEInputParameter,
                                         QEStringValue, 20, 0, VARIANT_TRUE, VARIANT_TRUE,
                                         VARIANT_FALSE, alternatives, &listed));
    // This one stays out of the saved objects, so whether it is written depends on the save option
    // alone.
    ASSERT_EQ(S_OK, table->MakeParameter(CComBSTR(u"Unused"), CComBSTR(u""), QEInputParameter,
                                         QEStringValue, 20, 0, VARIANT_TRUE, VARIANT_FALSE,
                                         VARIANT_FALSE, CComVariant(), &unused));

    CComPtr<IQESessionSaver> saver;
    // std::addressof gets the smart pointer's own address, because CComPtr overloads & to give the
    // address of the raw pointer. The saver is needed later to match originals with loaded
    // objects, so the save must not be finished yet.
    const SavedBytes bytes =
        zxtest::saveObjects(session_, zxtest::objectArray({connection.p, ranged.p, listed.p}),
                            format, options, Destination::Stream, std::addressof(saver));
    ASSERT_FALSE(bytes.empty());
    // The lookup fails although the parameters are in the saved data. They travel with their
    // connection, which is why they are found by name after loading and not by id.
    LONG id = -1;
    EXPECT_EQ(HRESULT(0x80049208),
              saver->GetSaveIDForObject(parameterNamed(connectionParameters, u"Region"), &id))
        << "connection parameters are not prepared: written with id 0";

    // The new session has none of these objects, so whatever is found in it below was read from
    // the bytes.
    CComPtr<IQESession2> fresh = newSession();
    CComPtr<IQESessionLoader> loader = zxtest::loadBytes(fresh, bytes, format,
                                                         Destination::Stream);
    ASSERT_TRUE(loader);
    CComPtr<IQEConnection> loadedConnection =
        zxtest::loadedCounterpart<IQEConnection>(saver, loader, connection);
    ASSERT_TRUE(loadedConnection);
    CComPtr<IQEParameters> loadedConnectionParameters;
    ASSERT_EQ(S_OK, loadedConnection->get_ConnectionParameters(&loadedConnectionParameters));
    EXPECT_EQ((std::vector<std::u16string>{u"Region", u"Year"}),
              parameterNames(loadedConnectionParameters));
    CComPtr<IQEParameter> year = parameterNamed(loadedConnectionParameters, u"Year");
    ASSERT_TRUE(year);
    // Starts at a value other than the expected one, so a getter that leaves it untouched fails
    // the check.
    QEValueTypeEnum type = QEUnknownValue;
    EXPECT_EQ(S_OK, year->get_DataType(&type));
    EXPECT_EQ(QEInt32sValue, type);
    EXPECT_TRUE(zxtest::isOffline(year));

    // The table was not among the objects passed to the save; it is written because its parameters
    // were.
    CComPtr<IQETable> loadedTable = zxtest::loadedCounterpart<IQETable>(saver, loader, table);
    ASSERT_TRUE(loadedTable);
    CComPtr<IQEParameters> loadedParameters;
    ASSERT_EQ(S_OK, loadedTable->get_Parameters(&loadedParameters));
    // With QESave_Default just the two parameters passed to the save return, while
    // QESave_CompleteTableInfo adds "Unused". The order is that of creation in both cases.
    if (options == QESave_CompleteTableInfo)
        EXPECT_EQ((std::vector<std::u16string>{u"Ranged", u"Listed", u"Unused"}),
                  parameterNames(loadedParameters));
    else
        EXPECT_EQ((std::vector<std::u16string>{u"Ranged", u"Listed"}),
                  parameterNames(loadedParameters));

    CComPtr<IQEParameter> loadedRanged =
        zxtest::loadedCounterpart<IQEParameter>(saver, loader, ranged);
    ASSERT_TRUE(loadedRanged);
    EXPECT_TRUE(zxtest::isOffline(loadedRanged));
    CComVariant rangeDefault;
    ASSERT_EQ(S_OK, loadedRanged->get_DefaultValue(&rangeDefault));
    // A variant of another type gives a null pointer here, so the assertion below reports it
    // instead of the wrong union member being read as an interface.
    CComQIPtr<IQERangeValue> loadedRange(
        rangeDefault.vt == VT_DISPATCH ? static_cast<IUnknown*>(rangeDefault.pdispVal) : nullptr);
    ASSERT_TRUE(loadedRange) << "a range value comes back as one";
    CComVariant start;
    ASSERT_EQ(S_OK, loadedRange->get_StartValue(&start));
    EXPECT_EQ(VT_I4, start.vt);
    EXPECT_EQ(10, start.lVal);
    // Set to the opposite of the saved value, so the check proves that the getter wrote it.
    VARIANT_BOOL endInclusive = VARIANT_TRUE;
    ASSERT_EQ(S_OK, loadedRange->get_EndInclusive(&endInclusive));
    EXPECT_EQ(VARIANT_FALSE, endInclusive);

    CComPtr<IQEParameter> loadedListed =
        zxtest::loadedCounterpart<IQEParameter>(saver, loader, listed);
    ASSERT_TRUE(loadedListed);
    CComVariant listDefault;
    ASSERT_EQ(S_OK, loadedListed->get_DefaultValue(&listDefault));
    // The type is asserted before parray is read, as that member is valid for array variants only.
    // The items used below still belong to listDefault.
    ASSERT_EQ(VT_ARRAY | VT_VARIANT, listDefault.vt);
    ASSERT_EQ(2u, listDefault.parray->rgsabound[0].cElements);
    const auto* items = static_cast<const VARIANT*>(listDefault.parray->pvData);
    EXPECT_EQ(VT_BSTR, items[0].vt);
    EXPECT_EQ(u"north", std::u16string(items[0].bstrVal));
    EXPECT_EQ(VT_I4, items[1].vt);
    EXPECT_EQ(7, items[1].lVal);
}

// These are three chosen pairs and not every combination: the default option runs with plain Tslv
// only, the complete one with XML and with all layers.
INSTANTIATE_TEST_SUITE_P(
    Formats, SessionSaveParametersTest,
    ::testing::Values(std::make_pair(uint32_t(QESaveFormat_Tslv), QESave_Default),
                      std::make_pair(uint32_t(QESaveFormat_Xml), QESave_CompleteTableInfo),
                      std::make_pair(kAllLayers, QESave_CompleteTableInfo)));

} // namespace
