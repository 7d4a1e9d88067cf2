// Converting between the engine's connections and tables and the report model's data-definition
// objects: a connection information becomes a connection of the session that opens on SQLite, a
// connection becomes a connection information and back, a table becomes a plain table, a
// procedure or a command table with its fields and parameters.
#include "qeutil.h"

#include "oldencryptpassword.h"
#include "qesession.h"
#include "standinfixture.h"

#include "idatadefpropertybag.h"
#include "ikzxconnectioninfo.h"
#include "ikzxtable.h"
#include "iqeconnections.h"
#include "iqeparameter.h"
#include "iqeparameters.h"
#include "safearrayhelpers.h"

#include <map>

namespace {

using zxtest::utf16Of;
using zxtest::utf8Of;

using Items = std::map<std::u16string, std::u16string>;

// The helpers build and read the nested layout that both directions of the conversion share: an
// outer bag with the driver module's name, and inner bags under QE_LogonProperties and
// QE_QEProperties. Helpers that return a value check with EXPECT, because a fatal ASSERT compiles
// only in functions returning void; a failed check is recorded and the helper carries on.
class QEUtilTest : public zxtest::WithStandIns<zxtest::CatalogTest> {
protected:
    void SetUp() override {
        WithStandIns::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use util
        // without checking it for null.
        ASSERT_EQ(S_OK, CQEUtil::CreateInstance(&util));
    }

    static CComPtr<IDataDefPropertyBag> bagOf(const Items& items) {
        // Every value goes in as text. A test that needs another type, such as the boolean UseSSO,
        // puts it into the bag itself afterwards.
        auto bag = zxtest::createStandIn<IDataDefPropertyBag>(CLSID_DataDefPropertyBag);
        for (const auto& [name, value] : items)
            EXPECT_EQ(S_OK, bag->PutStringValue(CComBSTR(name.c_str()), CComBSTR(value.c_str())));
        return bag;
    }
    static std::u16string text(IDataDefPropertyBag* bag, const char16_t* name) {
        CComBSTR value;
        // A failed read gives "(none)", which keeps a missing value apart from one that is present
        // but empty.
        return SUCCEEDED(bag->GetStringValue(CComBSTR(name), &value)) ? std::u16string(value.view())
                                                                      : u"(none)";
    }
    static CComPtr<IDataDefPropertyBag> nested(IDataDefPropertyBag* bag, const char16_t* name) {
        CComPtr<IUnknown> item;
        // Assigning the IUnknown to the CComQIPtr queries it for the bag interface, so a missing
        // item and an item that is not a bag both end as null. Callers must be sure the bag is
        // there before they pass the result to itemsOf, which uses it unchecked.
        CComQIPtr<IDataDefPropertyBag> found;
        if (SUCCEEDED(bag->GetObjectValue(CComBSTR(name), &item)))
            found = item;
        return CComPtr<IDataDefPropertyBag>(found.p);
    }
    static Items itemsOf(IDataDefPropertyBag* bag) {
        Items items;
        LONG count = 0;
        EXPECT_EQ(S_OK, bag->get_Count(&count));
        for (LONG i = 0; i < count; ++i) {
            CComBSTR name;
            EXPECT_EQ(S_OK, bag->get_Item(i, &name));
            // An item that cannot be read as text still gets an entry, with "(none)" as its value.
            // The size of the map therefore counts the nested bags' keys too, as long as the names
            // differ.
            items[std::u16string(name.view())] = text(bag, name);
        }
        return items;
    }

    // A connection information of the engine's kind on the SQLite sample, with the logon and
    // other properties given.
    CComPtr<IKZXConnectionInfo> sqliteInfo(Items logon = {}, const Items& properties = {}) {
        auto info = zxtest::createStandIn<IKZXConnectionInfo>(CLSID_KZXConnectionInfo);
        // Kind 5 is the one the conversion accepts; the test of bad input shows 4 being refused
        // with E_UNEXPECTED.
        EXPECT_EQ(S_OK, info->put_Kind(5));
        auto bag = bagOf({{u"Database DLL", u"zxdb_sqlite.dll"}});
        // The logon items are taken by value so that this entry can be added. emplace does nothing
        // when the key exists, so a caller's own Data File would win over the sample's path.
        logon.emplace(u"Data File", utf16Of(ZXSQLITE_SAMPLE_DB));
        EXPECT_EQ(S_OK, bag->PutObjectValue(CComBSTR(u"QE_LogonProperties"), bagOf(logon)));
        // Without properties the QE_QEProperties key is left out altogether rather than holding an
        // empty bag, so most tests also cover a connection information that lacks it.
        if (!properties.empty()) {
            EXPECT_EQ(S_OK, bag->PutObjectValue(CComBSTR(u"QE_QEProperties"), bagOf(properties)));
        }
        // Tests go on changing the bag through attributesOf(info) after this call and expect the
        // conversion to see the changes.
        EXPECT_EQ(S_OK, info->putref_Attributes(bag));
        return info;
    }
    static CComPtr<IDataDefPropertyBag> attributesOf(IKZXConnectionInfo* info) {
        CComPtr<IDataDefPropertyBag> bag;
        EXPECT_EQ(S_OK, info->get_Attributes(&bag));
        return bag;
    }
    LONG connectionCount() {
        CComPtr<IQEConnections> connections;
        EXPECT_EQ(S_OK, session_->get_Connections(&connections));
        // Starting at -1 keeps a failed count from passing for an empty session where 0 is
        // expected.
        LONG count = -1;
        EXPECT_EQ(S_OK, connections->get_Count(&count));
        return count;
    }
    static CComPtr<IQEProperty> logonProperty(IQEConnection* connection, const char16_t* name) {
        CComPtr<IQEProperties> logon;
        EXPECT_EQ(S_OK, connection->get_LogonProperties(&logon));
        CComPtr<IQEProperty> property;
        // The result code is ignored on purpose: a missing property comes back as null, which lets
        // a test check that one is absent. Callers that use the result directly rely on the
        // property being there.
        logon->get_Item(CComVariant(name), &property);
        return property;
    }
    static LONG attributesOf(IQEProperty* property) {
        // A missing property gives -1, so it fails even the comparison with 0 that is made for a
        // property without attributes.
        LONG attributes = -1;
        if (property)
            property->get_Attributes(&attributes);
        return attributes;
    }

    CComPtr<IQEUtil> util;
};

// Follows one connection information through the whole conversion: the logon items become
// properties, the user ID and password of the information itself join them, and the result must
// then open. Opening is a separate step, so it shows that the Data File item really reached the
// driver.
TEST_F(QEUtilTest, AConnectionInformationBecomesAConnectionThatOpens) {
    // Two names that must be given the password attribute, and one that must stay without
    // attributes.
    auto info = sqliteInfo({{u"pwd", u"p1"}, {u"Session Password", u"p2"}, {u"Other", u"o"}});
    ASSERT_EQ(S_OK, info->put_UserID(CComBSTR(u"ann")));
    // The information holds its password in the form OldEncryptPassword produces, not as plain
    // text; the plain text "plain" is refused in a later test. The accented letter checks that a
    // character outside ASCII survives the way there and back.
    const NQLib500::SWCharString stored = OldEncryptPassword(u"s\u00e9cret");
    ASSERT_EQ(S_OK, info->put_Password(CComBSTR(stored.c_str())));

    CComPtr<IQEConnection> connection;
    ASSERT_EQ(S_OK, util->ConvertIKZXConnectionInfoToIQEConnection(session_, info, VARIANT_TRUE,
                                                                    &connection))
        << utf8Of(zxtest::takeRaised().message);
    ASSERT_TRUE(connection);
    // The conversion also adds the new connection to the session's collection.
    EXPECT_EQ(1, connectionCount());
    CComBSTR dll;
    ASSERT_EQ(S_OK, connection->get_DatabaseDLL(&dll));
    EXPECT_EQ(u"zxdb_sqlite.dll", dll.view());
    EXPECT_EQ(LONG(QEPropAttribute_Password), attributesOf(logonProperty(connection, u"pwd")));
    EXPECT_EQ(LONG(QEPropAttribute_Password),
              attributesOf(logonProperty(connection, u"Session Password")));
    EXPECT_EQ(0, attributesOf(logonProperty(connection, u"Other")));
    CComVariant value;
    ASSERT_EQ(S_OK, logonProperty(connection, u"UseSSO")->get_Value(&value));
    EXPECT_EQ(VT_BOOL, value.vt);
    EXPECT_EQ(VARIANT_FALSE, value.boolVal) << "false without one in the bag";
    // An out parameter is overwritten without being freed first, so the variant is cleared before
    // each reuse; otherwise a string it still held would leak.
    value.Clear();
    ASSERT_EQ(S_OK, logonProperty(connection, u"UserID")->get_Value(&value));
    EXPECT_EQ(u"ann", std::u16string_view(value.bstrVal));
    // The stored password read back into the session's password store.
    CComPtr<IQEProperty> password = logonProperty(connection, u"Password");
    ASSERT_TRUE(password);
    EXPECT_EQ(LONG(QEPropAttribute_Password), attributesOf(password));
    value.Clear();
    // The password is read through the session's owner object, with the property as the key, and
    // not with get_Value as the user ID is.
    ASSERT_EQ(S_OK, owner()->getPasswordPropertyValue(password, &value));
    EXPECT_EQ(u"s\u00e9cret", std::u16string_view(value.bstrVal));

    EXPECT_EQ(S_OK, connection->Open(QEOpenConnection_Default))
        << utf8Of(zxtest::takeRaised().message);
    // Compares with a connection opened directly on the sample, so the test does not depend on how
    // many tables the sample has.
    EXPECT_EQ(countOf(tablesOf(openSqlite())), countOf(tablesOf(connection)))
        << "the sample's tables";
}

// Two rules of precedence: a UseSSO in the bag replaces the default of false, while the
// information's own user ID replaces a UserID in the logon bag, here "new" over "old".
TEST_F(QEUtilTest, TheBagsUseSsoAndAUserIdAlreadyThere) {
    auto info = sqliteInfo({{u"UserID", u"old"}});
    ASSERT_EQ(S_OK, attributesOf(info)->PutVariantValue(CComBSTR(u"UseSSO"), CComVariant(true)));
    ASSERT_EQ(S_OK, info->put_UserID(CComBSTR(u"new")));
    CComPtr<IQEConnection> connection;
    ASSERT_EQ(S_OK, util->ConvertIKZXConnectionInfoToIQEConnection(session_, info, VARIANT_FALSE,
                                                                    &connection));
    CComVariant value;
    ASSERT_EQ(S_OK, logonProperty(connection, u"UseSSO")->get_Value(&value));
    EXPECT_EQ(VARIANT_TRUE, value.boolVal);
    value.Clear();
    ASSERT_EQ(S_OK, logonProperty(connection, u"UserID")->get_Value(&value));
    EXPECT_EQ(u"new", std::u16string_view(value.bstrVal)) << "set in place";
    EXPECT_FALSE(logonProperty(connection, u"Password")) << "no password asked for";
}

TEST_F(QEUtilTest, ExistingPropertiesKeepTheirValues) {
    // The connection's own properties: the bag's value for one it has is not taken.
    auto probe = connect(u"zxdb_sqlite.dll");
    CComPtr<IQEProperties> own;
    const HRESULT available = probe->get_Properties(&own);
    probe.Release();
    // One name the connection should not know, which must be added, and one it may already have,
    // whose text from the bag must be ignored.
    auto info = sqliteInfo({}, {{u"Custom Setting", u"c"}, {u"Can Push Down Sorting", u"maybe"}});
    CComPtr<IQEConnection> connection;
    ASSERT_EQ(S_OK, util->ConvertIKZXConnectionInfoToIQEConnection(session_, info, VARIANT_FALSE,
                                                                    &connection))
        << utf8Of(zxtest::takeRaised().message);
    // The skip comes after the conversion, so even where the properties cannot be read the test
    // still shows that the QE_QEProperties bag does no harm.
    if (FAILED(available)) {
        GTEST_SKIP() << "a closed connection has no properties here";
    }
    CComPtr<IQEProperties> properties;
    ASSERT_EQ(S_OK, connection->get_Properties(&properties));
    CComPtr<IQEProperty> custom;
    ASSERT_EQ(S_OK, properties->get_Item(CComVariant(u"Custom Setting"), &custom));
    CComVariant value;
    ASSERT_EQ(S_OK, custom->get_Value(&value));
    EXPECT_EQ(u"c", std::u16string_view(value.bstrVal));
    CComPtr<IQEProperty> existing;
    // The second half applies only if the driver has this property; otherwise there is no own
    // value to keep.
    if (SUCCEEDED(own->get_Item(CComVariant(u"Can Push Down Sorting"), &existing))) {
        CComPtr<IQEProperty> kept;
        ASSERT_EQ(S_OK, properties->get_Item(CComVariant(u"Can Push Down Sorting"), &kept));
        value.Clear();
        ASSERT_EQ(S_OK, kept->get_Value(&value));
        // The bag offered the text "maybe", so a value taken from it would be a string. Any other
        // type shows that the connection's own value stayed.
        EXPECT_NE(VT_BSTR, value.vt) << "kept its own value and type";
    }
}

// Each case spoils one part of an information that would otherwise convert. The result code and
// the raised error must agree, and neither the out parameter nor the session may keep a
// connection.
TEST_F(QEUtilTest, BadConnectionInformationLeavesNoConnection) {
    struct Case {
        const char* why;
        LONG kind;
        const char16_t* dll; // null: none
        const char16_t* password;
        HRESULT expected;
    };
    // The limits are tight: "x" has one character, one short of the minimum of two. The last two
    // passwords differ in how they break the stored form but give the same E_INVALIDARG.
    const Case cases[] = {
        {"another kind", 4, u"zxdb_sqlite.dll", u"", E_UNEXPECTED},
        {"no Database DLL", 5, nullptr, u"", E_FAIL},
        {"a Database DLL under 2 characters", 5, u"x", u"", E_FAIL},
        {"a password not in the stored form", 5, u"zxdb_sqlite.dll", u"plain", E_INVALIDARG},
        {"a stored password that is cut short", 5, u"zxdb_sqlite.dll", u"z0002", E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto info = sqliteInfo();
        ASSERT_EQ(S_OK, info->put_Kind(c.kind));
        if (c.dll) {
            ASSERT_EQ(S_OK, attributesOf(info)->PutStringValue(CComBSTR(u"Database DLL"),
                                                               CComBSTR(c.dll)));
        } else {
            // sqliteInfo has already put a driver name in the bag, so the case without one
            // overwrites it with an empty variant.
            ASSERT_EQ(S_OK, attributesOf(info)->PutVariantValue(CComBSTR(u"Database DLL"),
                                                                CComVariant()));
        }
        ASSERT_EQ(S_OK, info->put_Password(CComBSTR(c.password)));
        CComPtr<IQEConnection> connection;
        EXPECT_EQ(c.expected, util->ConvertIKZXConnectionInfoToIQEConnection(
                                  session_, info, VARIANT_TRUE, &connection));
        const zxtest::Raised raised = zxtest::takeRaised();
        EXPECT_TRUE(raised.present);
        EXPECT_EQ(c.expected, raised.code);
        EXPECT_FALSE(connection);
        // All cases run in the same session, so a connection left over from an earlier case would
        // show up here as well.
        EXPECT_EQ(0, connectionCount());
    }
    CComPtr<IQEConnection> connection;
    auto info = sqliteInfo();
    EXPECT_EQ(E_POINTER, util->ConvertIKZXConnectionInfoToIQEConnection(session_, nullptr,
                                                                         VARIANT_TRUE, &connection));
    EXPECT_EQ(E_POINTER, util->ConvertIKZXConnectionInfoToIQEConnection(session_, info,
                                                                         VARIANT_TRUE, nullptr));
    zxtest::takeRaised();
    // A live object of another class, forced into the session parameter by the cast. It must be
    // turned down with the same E_POINTER as a null session.
    auto foreign = zxtest::createStandIn(CLSID_DataDefPropertyBag);
    EXPECT_EQ(E_POINTER, util->ConvertIKZXConnectionInfoToIQEConnection(
                             reinterpret_cast<IQESession*>(foreign.p), info, VARIANT_TRUE,
                             &connection))
        << "not the engine's session";
    EXPECT_EQ(E_POINTER, util->ConvertIKZXConnectionInfoToIQEConnection(nullptr, info,
                                                                         VARIANT_TRUE, &connection));
}

// Goes from a connection to an information and back to a second connection, then converts that one
// again and compares the logon items, once with passwords skipped and once with them written as
// text.
TEST_F(QEUtilTest, AConnectionBecomesAConnectionInformationAndBack) {
    CComPtr<IQEConnection> connection = openSqlite();
    ASSERT_EQ(S_OK, setLogon(connection, u"Region", CComVariant(u"north")));
    CComPtr<IQEProperties> logon;
    ASSERT_EQ(S_OK, connection->get_LogonProperties(&logon));
    CComPtr<IQEProperty> password;
    ASSERT_EQ(S_OK, zxtest::addProperty(logon, session_, u"Password", CComVariant(u"pw"),
                                        &password));
    // The attribute marks the property as a password; the helper that adds the property does not
    // take one, so it is set in a second call.
    ASSERT_EQ(S_OK, password->put_Attributes(QEPropAttribute_Password));

    for (const bool convert : {false, true}) {
        SCOPED_TRACE(convert ? "passwords as text" : "passwords skipped");
        // Declared inside the loop so that it starts as null each time, which makes the conversion
        // create a new object. The end of the test covers the other case, an object passed in.
        CComPtr<IKZXConnectionInfo> info;
        ASSERT_EQ(S_OK, util->ConvertIQEConnectionToIKZXConnectionInfo(
                            connection, convert ? VARIANT_TRUE : VARIANT_FALSE, &info))
            << utf8Of(zxtest::takeRaised().message) << " / " << utf8Of(zxtest::standInLog());
        ASSERT_TRUE(info);
        LONG kind = 0;
        ASSERT_EQ(S_OK, info->get_Kind(&kind));
        EXPECT_EQ(5, kind);
        CComPtr<IDataDefPropertyBag> bag = attributesOf(info);
        const Items keys = itemsOf(bag);
        // The five keys are Database DLL, QE_DatabaseType, QE_ServerDescription,
        // QE_LogonProperties and QE_QEProperties.
        EXPECT_EQ(5u, keys.size());
        EXPECT_EQ(u"zxdb_sqlite.dll", text(bag, u"Database DLL"));
        CComBSTR type, server;
        ASSERT_EQ(S_OK, connection->get_DatabaseType(&type));
        ASSERT_EQ(S_OK, connection->get_ServerName(&server));
        EXPECT_EQ(type.view(), text(bag, u"QE_DatabaseType"));
        EXPECT_EQ(server.view(), text(bag, u"QE_ServerDescription"));
        CComPtr<IDataDefPropertyBag> logonBag = nested(bag, u"QE_LogonProperties");
        ASSERT_TRUE(logonBag);
        const Items logonItems = itemsOf(logonBag);
        EXPECT_EQ(u"north", logonItems.at(u"Region"));
        EXPECT_EQ(utf16Of(ZXSQLITE_SAMPLE_DB), logonItems.at(u"Data File"));
        // The marker "(missing)" checks both passes in one line: the key must be absent when
        // passwords are skipped and hold "pw" when they are converted.
        EXPECT_EQ(convert ? u"pw" : u"(missing)",
                  logonItems.count(u"Password") ? logonItems.at(u"Password") : u"(missing)");
        ASSERT_TRUE(nested(bag, u"QE_QEProperties"));
        EXPECT_FALSE(itemsOf(nested(bag, u"QE_QEProperties")).empty());

        // Back: the driver module and the logon properties as texts.
        CComPtr<IQEConnection> back;
        ASSERT_EQ(S_OK, util->ConvertIKZXConnectionInfoToIQEConnection(session_, info,
                                                                        VARIANT_FALSE, &back));
        CComBSTR dll;
        ASSERT_EQ(S_OK, back->get_DatabaseDLL(&dll));
        EXPECT_EQ(u"zxdb_sqlite.dll", dll.view());
        CComPtr<IKZXConnectionInfo> again;
        ASSERT_EQ(S_OK, util->ConvertIQEConnectionToIKZXConnectionInfo(back, VARIANT_FALSE, &again));
        Items backItems = itemsOf(nested(attributesOf(again), u"QE_LogonProperties"));
        // The way back adds UseSSO as false when the bag has none, and as text that reads "0". It
        // was not among the first connection's items, so it is checked and removed before the maps
        // are compared.
        EXPECT_EQ(u"0", backItems.count(u"UseSSO") ? backItems.at(u"UseSSO") : u"");
        backItems.erase(u"UseSSO");
        Items expected = logonItems;
        // The last conversion skips passwords, so Password is missing from its items even in the
        // pass where the first information carried "pw".
        expected.erase(u"Password");
        EXPECT_EQ(expected, backItems);
    }

    // A connection information passed in is filled in place.
    auto given = zxtest::createStandIn<IKZXConnectionInfo>(CLSID_KZXConnectionInfo);
    ASSERT_EQ(S_OK, given->putref_Attributes(bagOf({})));
    // The parameter is both input and output: a null pointer asks for a new object, a set one is
    // filled. The raw pointer takes no reference of its own; given keeps the object alive.
    IKZXConnectionInfo* inOut = given;
    ASSERT_EQ(S_OK, util->ConvertIQEConnectionToIKZXConnectionInfo(connection, VARIANT_FALSE,
                                                                    &inOut));
    EXPECT_EQ(given.p, inOut);
    EXPECT_EQ(u"zxdb_sqlite.dll", text(attributesOf(given), u"Database DLL"));

    EXPECT_EQ(E_POINTER, util->ConvertIQEConnectionToIKZXConnectionInfo(nullptr, VARIANT_FALSE,
                                                                         &inOut));
    EXPECT_EQ(E_POINTER, util->ConvertIQEConnectionToIKZXConnectionInfo(connection, VARIANT_FALSE,
                                                                         nullptr));
    zxtest::takeRaised();
}

// Checks the two static mappings on their own: variant types to the engine's value types, and
// those to the data-definition types. The table tests below rely on the second one for the types
// of fields.
TEST_F(QEUtilTest, TheValueTypeTables) {
    // The by-reference flag is ignored, so a string by reference is still a string. VT_R4 has no
    // counterpart, although VT_R8 does, and ends as unknown just like VT_EMPTY.
    const std::pair<VARTYPE, QEValueTypeEnum> varTypes[] = {
        {VT_I2, QEInt16sValue},         {VT_I4, QEInt32sValue},
        {VT_R8, QENumberValue},         {VT_CY, QECurrencyValue},
        {VT_DATE, QEDatetimeValue},     {VT_BSTR, QEStringValue},
        {VT_DISPATCH, QEInterfacePtrValue}, {VT_UNKNOWN, QEInterfacePtrValue},
        {VT_BOOL, QEBooleanValue},      {VT_DECIMAL, QEDecimalValue},
        {VT_I1, QEInt8sValue},          {VT_UI1, QEInt8uValue},
        {VT_UI2, QEInt16uValue},        {VT_UI4, QEInt32uValue},
        {VT_I8, QEInt64sValue},         {VT_UI8, QEInt64uValue},
        {VT_PTR, QEPointerValue},       {VT_BLOB, QEBlobValue},
        {VARTYPE(VT_BSTR | VT_BYREF), QEStringValue}, {VT_R4, QEUnknownValue},
        {VT_EMPTY, QEUnknownValue},
    };
    for (const auto& [varType, valueType] : varTypes)
        EXPECT_EQ(valueType, CQEUtil::varTypeToValueType(varType)) << varType;
    for (LONG type = 0; type <= 260; ++type) {
        // 0 to 11, 13 to 18, 100 and 101 pass unchanged, 250 becomes 25, and everything else
        // becomes 255. So 11 stays 11, while 12 and 19 both give 255. The loop runs to 260 to
        // include values beyond 255 itself.
        const bool kept = type <= 11 || (type >= 13 && type <= 18) || type == 100 || type == 101;
        const LONG expected = kept ? type : (type == 250 ? 25 : 255);
        EXPECT_EQ(expected, CQEUtil::valueTypeToDataDefType(QEValueTypeEnum(type))) << type;
    }
}

// ---- Tables ----------------------------------------------------------------------------------

class QEUtilTableTest : public QEUtilTest {
protected:
    void SetUp() override {
        QEUtilTest::SetUp();
        connection = connect(u"zxdb_sqlite.dll");
    }
    // Only the type and the name vary; the tests compare the converted table with the fixed
    // description, qualified name and alias given here. On failure it records the error and
    // returns null, so callers check the result.
    CComPtr<IQETable> makeTable(QETableTypeEnum type, const char16_t* name = u"T") {
        CComPtr<IQETable> table;
        EXPECT_EQ(S_OK, connection->MakeTable(CComBSTR(name), CComBSTR(u"the description"),
                                              CComBSTR(u"main.T"), CComBSTR(u"TAlias"), type,
                                              VARIANT_TRUE, &table))
            << utf8Of(zxtest::takeRaised().message);
        return table;
    }
    static std::u16string textOf(IUnknown* object, const char16_t* name) {
        CComVariant value;
        CComQIPtr<IZxStandIn> control(object);
        if (!control || FAILED(control->GetValue(name, &value)))
            return u"(none)";
        // Booleans are handled before the general conversion, which would turn true into "-1".
        // Numbers do go through it, so tests compare them as texts such as "6".
        if (value.vt == VT_BOOL)
            return value.boolVal != VARIANT_FALSE ? u"True" : u"False";
        if (value.vt != VT_BSTR && FAILED(VariantChangeType(&value, &value, 0, VT_BSTR)))
            return u"(not text)";
        return std::u16string(value.bstrVal, SysStringLen(value.bstrVal));
    }

    CComPtr<IQEConnection> connection;
};

TEST_F(QEUtilTableTest, EachTypeMakesItsKindOfTable) {
    struct Case {
        QETableTypeEnum type;
        const IID* kind; // null: refused
    };
    // Five table types share the plain table, while procedures and rowset tables have kinds of
    // their own. Type 0 matches none of them and must be refused without producing an object.
    const Case cases[] = {
        {QETableType_BaseTable, &IID_IKZXTable},   {QETableType_View, &IID_IKZXTable},
        {QETableType_SystemTable, &IID_IKZXTable}, {QETableType_Synonym, &IID_IKZXTable},
        {QETableType_Alias, &IID_IKZXTable},       {QETableType_StoredProc, &IID_IKZXProcedure},
        {QETableType_RowsetTable, &IID_IKZXCommandTable}, {QETableTypeEnum(0), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        CComPtr<IQETable> table = makeTable(c.type);
        // makeTable has already recorded a failure in this case; going on only avoids using a null
        // table.
        if (!table)
            continue;
        if (c.type == QETableType_RowsetTable) {
            ASSERT_EQ(S_OK, table->put_RowsetCommandText(CComBSTR(u"select 1")));
        }
        CComPtr<IKZXTable> made;
        const HRESULT hr =
            util->ConvertIQETableToIKZXTable(table, VARIANT_FALSE, VARIANT_FALSE, &made);
        if (!c.kind) {
            EXPECT_EQ(E_UNEXPECTED, hr);
            EXPECT_FALSE(made);
            zxtest::takeRaised();
            continue;
        }
        ASSERT_EQ(S_OK, hr) << utf8Of(zxtest::takeRaised().message);
        CComPtr<IUnknown> asKind;
        // The conversion returns every kind through the table interface, so asking for the
        // specific one is what tells the kinds apart.
        EXPECT_EQ(S_OK, made->QueryInterface(*c.kind, reinterpret_cast<void**>(&asKind)));
        EXPECT_EQ(u"T", textOf(made, u"Name"));
        EXPECT_EQ(u"the description", textOf(made, u"Description"));
        EXPECT_EQ(u"TAlias", textOf(made, u"Alias"));
        EXPECT_EQ(u"main.T", textOf(made, u"QualifiedName"));
        CComPtr<IDataDefPropertyBag> bag;
        ASSERT_EQ(S_OK, made->get_Attributes(&bag));
        // Starts as false, so the true expected below can only have come from the bag.
        VARIANT_BOOL linkable = VARIANT_FALSE;
        EXPECT_EQ(S_OK, bag->GetBooleanValue(CComBSTR(u"Table_IsLinkable"), &linkable));
        EXPECT_EQ(VARIANT_TRUE, linkable);
        if (c.type == QETableType_RowsetTable) {
            EXPECT_EQ(u"select 1", textOf(made, u"CommandText"));
        }
    }
    // A null table gives E_INVALIDARG, unlike the connection conversions, which answer null
    // arguments with E_POINTER.
    EXPECT_EQ(E_INVALIDARG,
              util->ConvertIQETableToIKZXTable(nullptr, VARIANT_FALSE, VARIANT_FALSE, nullptr));
}

TEST_F(QEUtilTableTest, FieldsParametersAndTheConnection) {
    CComPtr<IQETable> table = makeTable(QETableType_StoredProc, u"P");
    ASSERT_TRUE(table);
    // This name must win over the "main.T" that makeTable gives.
    ASSERT_EQ(S_OK, table->put_OverriddenQualifiedTableName(CComBSTR(u"other.P")));
    CComPtr<IQEField> field;
    // The 8 and the 3 are traced to the end of the test: the 8 becomes the field's Length and the
    // 3 is found in its bag under MetaDataDataDBFieldDataType.
    ASSERT_EQ(S_OK, table->MakeField(CComBSTR(u"Amount"), CComBSTR(u"how much"), QENumberValue,
                                     QEFieldKind_Database, 8, 3, &field));
    ASSERT_EQ(S_OK, table->MakeField(CComBSTR(u"Chosen"), CComBSTR(u""), QESameAsInputValue,
                                     QEFieldKind_Database, 0, 0, &field));
    // An input parameter with defaults (the empty one skipped) and bounds, an input-output one
    // allowing ranges only, an output one (not converted).
    CComPtr<IQEParameter> input, both, output;
    SAFEARRAY* defaults = SafeArrayCreateVector(VT_VARIANT, 0, 3);
    ASSERT_TRUE(defaults);
    // The empty item sits in the middle, so that skipping it would shift the third default if the
    // indexes were not kept.
    const CComVariant defaultItems[] = {CComVariant(int32_t(1)), CComVariant(),
                                        CComVariant(int32_t(3))};
    for (LONG i = 0; i < 3; ++i)
        ASSERT_EQ(S_OK, SafeArrayPutElement(defaults, &i,
                                            const_cast<CComVariant*>(&defaultItems[i])));
    CComVariant defaultValue;
    // Setting the type and the array by hand passes ownership to the variant, whose destructor
    // then frees the array and its items. The array must not be destroyed separately.
    defaultValue.vt = VT_ARRAY | VT_VARIANT;
    defaultValue.parray = defaults;
    ASSERT_EQ(S_OK, table->MakeParameter(CComBSTR(u"In"), CComBSTR(u""), QEInputParameter,
                                         QEInt32sValue, 4, 0, VARIANT_TRUE, VARIANT_FALSE,
                                         VARIANT_FALSE, defaultValue, &input));
    SAFEARRAY* texts = nullptr;
    // The descriptions match the defaults by index, so "two" belongs to the empty default and must
    // vanish with it, while "three" stays with the value 3.
    const std::vector<NQLib500::SWCharString> textItems = {u"one", u"two", u"three"};
    ASSERT_EQ(S_OK, MakeStringSafeArray(textItems, &texts));
    CComVariant descriptions;
    descriptions.vt = VT_ARRAY | VT_BSTR;
    descriptions.parray = texts;
    ASSERT_EQ(S_OK, input->put_DefaultValueDescriptions(descriptions));
    ASSERT_EQ(S_OK, input->put_MinimumValue(CComVariant(int32_t(0))));
    ASSERT_EQ(S_OK, input->put_MaximumValue(CComVariant(int32_t(9))));
    ASSERT_EQ(S_OK, table->MakeParameter(CComBSTR(u"Both"), CComBSTR(u""),
                                         QEInputOutputParameter, QEStringValue, 10, 0,
                                         VARIANT_FALSE, VARIANT_FALSE, VARIANT_TRUE,
                                         CComVariant(), &both));
    ASSERT_EQ(S_OK, both->put_AllowDiscreteValues(VARIANT_FALSE));
    ASSERT_EQ(S_OK, table->MakeParameter(CComBSTR(u"Out"), CComBSTR(u""), QEOutputParameter,
                                         QEStringValue, 10, 0, VARIANT_FALSE, VARIANT_FALSE,
                                         VARIANT_FALSE, CComVariant(), &output));

    CComPtr<IKZXTable> made;
    // Both flags are on here, while the test of the table types passes them off. The fields, the
    // parameters and the connection information are all checked on the result.
    ASSERT_EQ(S_OK, util->ConvertIQETableToIKZXTable(table, VARIANT_TRUE, VARIANT_TRUE, &made))
        << utf8Of(zxtest::takeRaised().message);
    EXPECT_EQ(u"other.P", textOf(made, u"QualifiedName")) << "the overridden name";

    CComPtr<IKZXFields> fields;
    ASSERT_EQ(S_OK, made->get_Fields(&fields));
    LONG count = 0;
    ASSERT_EQ(S_OK, fields->get_Count(&count));
    ASSERT_EQ(2, count);
    CComPtr<IKZXField> amount, chosen;
    ASSERT_EQ(S_OK, fields->get_Item(0, &amount));
    ASSERT_EQ(S_OK, fields->get_Item(1, &chosen));
    EXPECT_EQ(u"Amount", textOf(amount, u"Name"));
    EXPECT_EQ(u"how much", textOf(amount, u"Description"));
    EXPECT_EQ(u"6", textOf(amount, u"ValueType"));
    EXPECT_EQ(u"8", textOf(amount, u"Length"));
    EXPECT_EQ(u"TAlias", textOf(amount, u"TableAlias"));
    // The type that follows the input is the one converted to a different number, 250 to 25 in the
    // mapping tested above; the number type of Amount passes unchanged as 6.
    EXPECT_EQ(u"25", textOf(chosen, u"ValueType"));
    CComPtr<IDataDefPropertyBag> fieldBag;
    ASSERT_EQ(S_OK, amount->get_Attributes(&fieldBag));
    LONG attributes = 0;
    EXPECT_EQ(S_OK, fieldBag->GetIntegerValue(CComBSTR(u"MetaDataDataDBFieldDataType"), &attributes));
    EXPECT_EQ(3, attributes);

    CComQIPtr<IKZXProcedure> procedure(made);
    ASSERT_TRUE(procedure);
    CComPtr<IKZXParameterFields> parameters;
    ASSERT_EQ(S_OK, procedure->get_ParameterFields(&parameters));
    ASSERT_EQ(S_OK, parameters->get_Count(&count));
    ASSERT_EQ(2, count) << "the output parameter is left out";
    CComPtr<IKZXParameterField> in, inOut;
    ASSERT_EQ(S_OK, parameters->get_Item(0, &in));
    ASSERT_EQ(S_OK, parameters->get_Item(1, &inOut));
    EXPECT_EQ(u"In", textOf(in, u"Name"));
    EXPECT_EQ(u"1", textOf(in, u"ValueKind")) << "no ranges";
    EXPECT_EQ(u"True", textOf(in, u"IsNullable"));
    EXPECT_EQ(u"True", textOf(in, u"IsPromptable"));
    EXPECT_EQ(u"0", textOf(inOut, u"ValueKind")) << "ranges only";
    CComPtr<IKZXDefaultValues> values;
    ASSERT_EQ(S_OK, in->get_DefaultValues(&values));
    ASSERT_EQ(S_OK, values->get_Count(&count));
    // The count is 3 although only two values were made, because it follows the highest index
    // used. Reading index 1 succeeds and gives null, so code that walks the defaults must expect
    // gaps.
    ASSERT_EQ(3, count);
    CComPtr<IKZXDiscreteValue> first, gap, third;
    ASSERT_EQ(S_OK, values->get_Item(0, &first));
    ASSERT_EQ(S_OK, values->get_Item(1, &gap));
    ASSERT_EQ(S_OK, values->get_Item(2, &third));
    EXPECT_FALSE(gap) << "the empty default is skipped, the others keep their indexes";
    EXPECT_EQ(u"1", textOf(first, u"Value"));
    EXPECT_EQ(u"one", textOf(first, u"Description"));
    EXPECT_EQ(u"3", textOf(third, u"Value"));
    EXPECT_EQ(u"three", textOf(third, u"Description"));
    CComVariant bound;
    CComQIPtr<IZxStandIn> control(in);
    // The bound is held as an object inside the variant, and its number is in that object's own
    // Value. Clearing the variant releases the object before the next read.
    ASSERT_EQ(S_OK, control->GetValue(u"MinimumValue", &bound));
    EXPECT_EQ(u"0", textOf(bound.punkVal, u"Value"));
    bound.Clear();
    ASSERT_EQ(S_OK, control->GetValue(u"MaximumValue", &bound));
    EXPECT_EQ(u"9", textOf(bound.punkVal, u"Value"));
    bound.Clear();
    // The second parameter was given no bounds, so no minimum may have been set on its field at
    // all.
    EXPECT_NE(S_OK, CComQIPtr<IZxStandIn>(inOut)->GetValue(u"MinimumValue", &bound));

    // The connection, its passwords not converted.
    CComPtr<IKZXConnectionInfo> info;
    ASSERT_EQ(S_OK, made->get_ConnectionInfo(&info));
    ASSERT_TRUE(info);
    CComPtr<IDataDefPropertyBag> bag;
    ASSERT_EQ(S_OK, info->get_Attributes(&bag));
    EXPECT_EQ(u"zxdb_sqlite.dll", text(bag, u"Database DLL"));
}

} // namespace
