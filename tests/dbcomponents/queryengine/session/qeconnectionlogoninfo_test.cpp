// What a client reaches of a connection's logon, and what the driver hands back: connection
// strings and the server name they give, binary logon data, the logon record a driver returns
// after a logon or an update, the logon dialog, and the password in its old stored form.
#include "connectiontesting.h"

#include "oldencryptpassword.h"
#include "qeproperty.h"

#include "win/safearray.h"

namespace {

using zxtest::ConnectionEvent;
using zxtest::EventRecorder;
using zxtest::utf8Of;

// Given for a property that cannot be set now, here the connection string of an open connection.
constexpr HRESULT kReadOnly = HRESULT(0x80049006u);
constexpr HRESULT kNoDriver = HRESULT(0x80049005u);
// The driver's result 200 has a code of its own, so a client can tell it from a general failure.
constexpr HRESULT kDriverCode200 = HRESULT(0x80049000u);

std::u16string textOf(BSTR text) {
    return zxtest::takeText(text);
}

class LogonInfoTest : public zxtest::DriverConnectionTest {
protected:
    // Gives the properties as name=value joined by ";;", with the values of passwords left out.
    // Tests use it to see the whole logon at once.
    std::u16string connectionString(IQEConnection* connection) {
        BSTR text = nullptr;
        EXPECT_EQ(S_OK, connection->get_ConnectionString(&text));
        return textOf(text);
    }
    std::u16string serverName(IQEConnection* connection) {
        BSTR text = nullptr;
        EXPECT_EQ(S_OK, connection->get_ServerName(&text));
        return textOf(text);
    }
    // A byte-array VARIANT of the bytes.
    static CComVariant bytesOf(std::vector<uint8_t> bytes) {
        CComVariant value;
        SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, ULONG(bytes.size()));
        void* data = nullptr;
        SafeArrayAccessData(array, &data);
        // An empty vector may have a null data pointer, which memcpy does not accept even for a
        // length of 0.
        if (!bytes.empty())
            std::memcpy(data, bytes.data(), bytes.size());
        SafeArrayUnaccessData(array);
        // From here on the variant owns the array and destroys it when it is cleared, so the
        // caller has nothing to free.
        value.vt = VT_ARRAY | VT_UI1;
        value.parray = array;
        return value;
    }
    static std::vector<uint8_t> binaryLogonData(IQEConnection* connection) {
        CComVariant value;
        EXPECT_EQ(S_OK, connection->get_BinaryLogonData(&value));
        // An array is expected even when there is no logon data: the property then gives an array
        // of length 0, not an empty VARIANT.
        EXPECT_EQ(VT_ARRAY | VT_UI1, value.vt);
        std::vector<uint8_t> bytes;
        // Checked again, because a failed EXPECT does not stop the helper, and reading another
        // type as an array would crash the test run.
        if (value.vt != (VT_ARRAY | VT_UI1) || !value.parray)
            return bytes;
        void* data = nullptr;
        SafeArrayAccessData(value.parray, &data);
        LONG upper = -1;
        SafeArrayGetUBound(value.parray, 1, &upper);
        const auto* first = static_cast<const uint8_t*>(data);
        // The upper bound is inclusive. Three bytes have the bound 2 and give 2 + 1 = 3, and an
        // empty array has the bound -1 and gives 0.
        bytes.assign(first, first + (upper + 1));
        SafeArrayUnaccessData(value.parray);
        return bytes;
    }
    // The next logon returns a record with these properties and bytes.
    void scriptUpdatedLogon(const char* entryPoint, const char16_t* properties,
                            const std::vector<uint8_t>& bytes, uint32_t nth = 1) {
        ZxFakeRule rule = FakeDriver::rule(entryPoint);
        rule.nth = nth;
        // Used up after one call, so a later logon of the same test gets the fake's usual answer
        // again.
        rule.times = 1;
        rule.actions = ZxFake_UpdatedLogon | ZxFake_Result;
        rule.text = properties;
        rule.logonBytes = bytes.data();
        rule.nLogonBytes = uint32_t(bytes.size());
        ASSERT_TRUE(fake_.addRule(rule));
    }
    // The attribute and not the name makes the property a password, so tests can give it any name.
    void addPassword(IQEConnection* connection, const char16_t* name, const CComVariant& value) {
        CComPtr<IQEProperties> properties;
        ASSERT_EQ(S_OK, connection->get_LogonProperties(&properties));
        CComPtr<IQEProperty> password;
        ASSERT_EQ(S_OK, zxtest::addProperty(properties, session_, name, value, &password));
        ASSERT_EQ(S_OK, password->put_Attributes(QEPropAttribute_Password));
    }
    // The fake notes where a caller breaks the rules of the driver interface. The list is printed
    // with the failure, since the count alone would not say what went wrong.
    void expectNoViolations() const {
        EXPECT_EQ(0u, fake_.stats().violations) << ::testing::PrintToString(fake_.violations());
    }
};

// ---- Connection strings ----------------------------------------------------------------------

TEST_F(LogonInfoTest, AConnectionStringSetsTheLogonAndTheFirstServerNameStays) {
    struct Case {
        const char* name;
        const char16_t* text;
        const char16_t* server;
    };
    // The order of the candidates is the connection's own, not that of the string: "DSN" wins
    // although "Server" comes before it. Only a candidate with a value counts, so an empty "DSN"
    // lets "Server" through.
    const Case cases[] = {
        {"the only candidate", u"Server=one;;User=u", u"one"},
        {"the earlier candidate wins", u"Server=one;;DSN=dsn", u"dsn"},
        {"an empty candidate is passed over", u"DSN=;;Server=one", u"one"},
        {"no candidate", u"User=u", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No driver is needed, as the string is taken apart and put together by the connection
        // itself.
        CComPtr<IQEConnection> connection = connect(u"");
        EXPECT_EQ(S_OK, connection->put_ConnectionString(CComBSTR(c.text)));
        EXPECT_EQ(c.server, serverName(connection));
        EXPECT_EQ(c.text, connectionString(connection));
    }

    CComPtr<IQEConnection> connection = connect(u"");
    EXPECT_EQ(S_OK, connection->put_ConnectionString(CComBSTR(u"Server=one")));
    EXPECT_EQ(S_OK, connection->put_ConnectionString(CComBSTR(u"Server=two")));
    EXPECT_EQ(u"Server=two", connectionString(connection)) << "the logon is replaced";
    // The server name is derived only while none is known. Code that points a connection elsewhere
    // by a new string must not expect the name to follow.
    EXPECT_EQ(u"one", serverName(connection)) << "a known server name is kept";
}

TEST_F(LogonInfoTest, AConnectionStringLeavesPasswordsEmpty) {
    CComPtr<IQEConnection> connection = connect(u"");
    ASSERT_EQ(S_OK, connection->put_ConnectionString(CComBSTR(u"Server=s")));
    addPassword(connection, u"Password", CComVariant(u"secret"));
    // The name stays in the string and only the value is left out, so a reader can see that a
    // password is needed. A string read here and set again therefore does not bring the password
    // back.
    EXPECT_EQ(u"Server=s;;Password=", connectionString(connection));
    EXPECT_EQ(E_POINTER, connection->get_ConnectionString(nullptr));
}

TEST_F(LogonInfoTest, ARefusedConnectionStringChangesNothing) {
    CComPtr<IQEConnection> connection = connect();
    ASSERT_EQ(S_OK, connection->put_ConnectionString(CComBSTR(u"Server=s;;User=u")));

    // A quote inside a value that did not start with one is malformed. The text has to be read to
    // its end before the old logon is given up, or a bad string would leave half a logon.
    EXPECT_EQ(E_FAIL, connection->put_ConnectionString(CComBSTR(u"A=x\"y\"")));
    EXPECT_EQ(u"Server=s;;User=u", connectionString(connection)) << "malformed";

    ASSERT_EQ(S_OK, connection->Open(QEOpenConnection_Default));
    // Read again after Open, because a logon may replace the properties. The comparison below must
    // be with what the open connection holds.
    const std::u16string opened = connectionString(connection);
    EXPECT_EQ(kReadOnly, connection->put_ConnectionString(CComBSTR(u"Server=other")));
    const zxtest::Raised raised = zxtest::takeRaised();
    EXPECT_EQ(kReadOnly, raised.code);
    EXPECT_EQ(u"This property is currently in a read-only state and cannot be modified.",
              raised.message);
    EXPECT_EQ(opened, connectionString(connection)) << "while open";
}

// ---- Binary logon data -----------------------------------------------------------------------

TEST_F(LogonInfoTest, BinaryLogonDataRoundTripsAndIsLentToTheDriver) {
    CComPtr<IQEConnection> connection = connect();
    EXPECT_EQ(std::vector<uint8_t>{}, binaryLogonData(connection)) << "none at first";
    ASSERT_EQ(S_OK, connection->put_BinaryLogonData(bytesOf({1, 2, 3})));
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), binaryLogonData(connection));

    // Text is refused and not converted to bytes, and the check comes before the held data is let
    // go.
    EXPECT_EQ(E_INVALIDARG, connection->put_BinaryLogonData(CComVariant(u"text")));
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), binaryLogonData(connection))
        << "another type changes nothing";

    ASSERT_EQ(S_OK, connection->Open(QEOpenConnection_Default));
    const auto logons = fake_.callsTo("DbLogonServer2");
    ASSERT_EQ(1u, logons.size());
    EXPECT_EQ(3u, logons[0].logonBinaryLength);
    // The bytes are lent for the length of the call and stay the connection's. A driver that freed
    // them would leave the connection with a dangling pointer for its next logon.
    EXPECT_EQ(0u, logons[0].logonBinaryOwned) << "the driver must not free it";
    EXPECT_EQ(0u, logons[0].logonObject) << "no session manager";

    // Unlike the connection string, this property can be set while the connection is open.
    EXPECT_EQ(S_OK, connection->put_BinaryLogonData(CComVariant())) << "allowed in any state";
    EXPECT_EQ(std::vector<uint8_t>{}, binaryLogonData(connection)) << "an empty VARIANT clears";
    expectNoViolations();
}

TEST_F(LogonInfoTest, TheDriversRecordReplacesTheLogonAndItsBytesOnlyWhenItHasSome) {
    CComPtr<IQEConnection> connection = connect();
    ASSERT_EQ(S_OK, connection->put_ConnectionString(CComBSTR(u"Server=s")));
    ASSERT_EQ(S_OK, connection->put_BinaryLogonData(bytesOf({1, 2, 3})));
    // The record has properties but no bytes. The properties are replaced as a whole, while a
    // length of 0 means that the driver has nothing to say about the bytes, so 1, 2, 3 stay.
    scriptUpdatedLogon("DbLogonServer2", u"Server=t;Token=abc", {});
    ASSERT_EQ(S_OK, connection->Open(QEOpenConnection_Default));
    EXPECT_EQ(u"Server=t;;Token=abc", connectionString(connection));
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), binaryLogonData(connection)) << "length 0 keeps";
    ASSERT_EQ(S_OK, connection->Close());

    // Starts the fake's call numbers again, so that the next logon is once more the first and
    // meets the rule.
    fake_.reset();
    scriptUpdatedLogon("DbLogonServer2", u"Server=u", {9, 8});
    ASSERT_EQ(S_OK, connection->Open(QEOpenConnection_Default));
    // "Token" came with the first record and is gone, so a record is not merged into the
    // properties already held.
    EXPECT_EQ(u"Server=u", connectionString(connection));
    EXPECT_EQ((std::vector<uint8_t>{9, 8}), binaryLogonData(connection));
    expectNoViolations();
}

TEST_F(LogonInfoTest, APasswordNameGetsThePasswordAttributeAfterAFailedLogon) {
    CComPtr<IQEConnection> connection = connect();
    // Added as an ordinary property without the password attribute, as a client might do that does
    // not know of it.
    ASSERT_EQ(S_OK, setLogon(connection, u"pwd", CComVariant(u"x")));
    scriptResult("DbLogonServer2", 1, 1, 200);
    EXPECT_EQ(kDriverCode200, connection->Open(QEOpenConnection_Default));
    CComPtr<IQEProperties> properties;
    ASSERT_EQ(S_OK, connection->get_LogonProperties(&properties));
    CComPtr<IQEProperty> password;
    // Found although the case differs: the property was added as "pwd" and is looked up as "PWD".
    ASSERT_EQ(S_OK, properties->get_Item(CComVariant(u"PWD"), &password));
    LONG attributes = 0;
    ASSERT_EQ(S_OK, password->get_Attributes(&attributes));
    // Masked, because the property may carry other attributes as well.
    EXPECT_EQ(QEPropAttribute_Password, attributes & QEPropAttribute_Password);
    // Shows the effect of the attribute. Without it the string would contain the value "x", and
    // this matters most after a failed logon, when a client is likely to show or log the string.
    EXPECT_EQ(u"pwd=", connectionString(connection));
}

// ---- Updating the logon after a resynchronisation --------------------------------------------

TEST_F(LogonInfoTest, UpdatingTheLogonTakesBackWhatTheDriverGives) {
    CComPtr<IQEConnection> connection = connect();
    CQEConnection* object = objectOf(connection);
    // Success without a driver call, so the method can be called in any state without a check
    // beforehand.
    EXPECT_EQ(S_OK, object->updateLogonInfo()) << "not logged on: nothing to update";
    EXPECT_TRUE(fake_.callsTo("DbUpdateLogonInfo").empty());

    ASSERT_EQ(S_OK, connection->put_ConnectionString(CComBSTR(u"Server=s")));
    ASSERT_EQ(S_OK, connection->Open(QEOpenConnection_Default));
    // Result 13 means that the driver does not offer the update. This counts as success and leaves
    // the logon as it was, as the update is optional for a driver.
    EXPECT_EQ(S_OK, object->updateLogonInfo()) << "a driver without the update (13)";
    ASSERT_EQ(1u, fake_.callsTo("DbUpdateLogonInfo").size());
    EXPECT_EQ(u"Server=s", fake_.callsTo("DbUpdateLogonInfo")[0].text);
    EXPECT_EQ(u"Server=s", connectionString(connection));

    // For the second call, since the one the driver declined above was counted as the first.
    scriptUpdatedLogon("DbUpdateLogonInfo", u"Server=v", {4}, 2);
    EXPECT_EQ(S_OK, object->updateLogonInfo());
    EXPECT_EQ(u"Server=v", connectionString(connection));
    EXPECT_EQ(std::vector<uint8_t>{4}, binaryLogonData(connection));

    const std::vector<ZxFakeError> chain = {{200, u"the logon expired", 3}};
    scriptResult("DbUpdateLogonInfo", 3, 1, 200, chain);
    // A real failure is passed on, with its code mapped and the driver's own message raised,
    // unlike the 13 of a driver that has no update.
    EXPECT_EQ(kDriverCode200, object->updateLogonInfo());
    const zxtest::Raised raised = zxtest::takeRaised();
    EXPECT_EQ(kDriverCode200, raised.code);
    EXPECT_EQ(u"the logon expired", raised.message);
    EXPECT_EQ(u"Server=v", connectionString(connection)) << "a failed update changes nothing";
    expectNoViolations();
}

// ---- The logon dialog ------------------------------------------------------------------------

TEST_F(LogonInfoTest, TheLogonDialogsPropertiesComeFromTheDriverChosenByTheLogon) {
    CComPtr<IQEConnection> connection = connect(u"");
    CComPtr<IQEProperties> properties;
    // The dialog comes from the driver, so without one there is nothing to show, and an empty set
    // of properties would hide the reason.
    EXPECT_EQ(kNoDriver, connection->get_LogonUIProperties(&properties));
    EXPECT_EQ(u"No database connector has been specified.", zxtest::takeRaised().message);
    EXPECT_EQ(E_POINTER, connection->get_LogonUIProperties(nullptr));

    ASSERT_EQ(S_OK, setLogon(connection, u"Database DLL", CComVariant(u"zxdb_fake.dll")));
    ASSERT_EQ(S_OK, setLogon(connection, u"Server", CComVariant(u"s")));
    // The connection is not open and has not loaded its driver yet. This call makes the choice
    // from "Database DLL", just as Open would, since the dialog is needed before any logon.
    ASSERT_EQ(S_OK, connection->get_LogonUIProperties(&properties));
    ASSERT_NE(nullptr, properties.p);
    const auto asked = fake_.callsTo("DbFetchLogonUIInfo2");
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ(u"Server=s", asked[0].text) << "the driver is not told its own name";
    BSTR text = nullptr;
    ASSERT_EQ(S_OK, properties->ToString(&text));
    EXPECT_EQ(u"Server=s", textOf(text)) << "the driver's answer, a copy of what it was given";

    // Not the logon properties themselves.
    CComPtr<IQEProperties> logon;
    ASSERT_EQ(S_OK, connection->get_LogonProperties(&logon));
    // The client gets a separate set of properties, so what the dialog adds or removes there is
    // not yet part of the logon.
    EXPECT_NE(static_cast<IUnknown*>(logon.p), static_cast<IUnknown*>(properties.p));
}

TEST_F(LogonInfoTest, ALogonDialogRequestGoesToTheDriverWithItsNumberAndContext) {
    CComPtr<IQEConnection> connection = connect();
    ASSERT_EQ(S_OK, setLogon(connection, u"Server", CComVariant(u"s")));
    // The dialog's requests follow its properties.
    CComPtr<IQEProperties> request;
    ASSERT_EQ(S_OK, connection->get_LogonUIProperties(&request));

    // An address that is never used, only compared. It sits in a plain pointer because a smart
    // pointer would call Release on it.
    IQEProperties* const untouched = reinterpret_cast<IQEProperties*>(uintptr_t(0x5A5A));
    IQEProperties* answer = untouched;
    EXPECT_EQ(S_OK, connection->HandleDbLogonUIRequest(CComVariant(int32_t(0x12345678)),
                                                       CComBSTR(u"ctx"), request, &answer));
    // S_OK does not mean that an answer was written. A caller has to set its pointer to null
    // first, or it cannot tell whether there is one.
    EXPECT_EQ(untouched, answer) << "the driver gave no properties";
    auto calls = fake_.callsTo("DbHandleUIPropertyRequest");
    ASSERT_EQ(1u, calls.size());
    // The number arrives whole, with all 32 bits in their place. The connection does not interpret
    // it, as only the driver knows its own requests.
    EXPECT_EQ(0x12345678u, calls[0].arg1);
    EXPECT_EQ(u"ctx | Server=s", calls[0].text);

    // The first request was answered without properties. This makes the fake give some for the
    // second.
    scriptAnswer("DbHandleUIPropertyRequest", 2, 1, 1);
    CComPtr<IQEProperties> returned;
    ASSERT_EQ(S_OK, connection->HandleDbLogonUIRequest(CComVariant(int32_t(7)), CComBSTR(u""),
                                                       request, &returned));
    ASSERT_NE(nullptr, returned.p);
    BSTR text = nullptr;
    ASSERT_EQ(S_OK, returned->ToString(&text));
    EXPECT_EQ(u"Server=s", textOf(text));
    // Adding a second "Server" works, so these properties do not insist on unique names, and code
    // that looks one up by name must allow for several.
    EXPECT_EQ(S_OK, zxtest::addProperty(returned, session_, u"Server", CComVariant(u"again")))
        << "the driver's answer may repeat names";

    EXPECT_EQ(E_POINTER, connection->HandleDbLogonUIRequest(CComVariant(int32_t(1)),
                                                            CComBSTR(u""), nullptr, &returned));
    expectNoViolations();
}

// ---- The password in the old stored form -----------------------------------------------------

TEST_F(LogonInfoTest, ThePasswordGoesOutOnlyInTheOldStoredForm) {
    CComPtr<IQEConnection> connection = connect();
    // A marker that is never read or freed. It shows whether a call wrote the out pointer.
    BSTR const untouched = reinterpret_cast<BSTR>(uintptr_t(0x5A5A));
    BSTR password = untouched;
    // S_FALSE passes the SUCCEEDED test although nothing is written, so a caller must compare with
    // S_OK before it uses or frees the text.
    EXPECT_EQ(S_FALSE, connection->get_Password(CComBSTR(u"OldEncryptPasswordDB"), &password))
        << "no logon properties";
    EXPECT_EQ(untouched, password);
    ASSERT_EQ(S_OK, setLogon(connection, u"Server", CComVariant(u"s")));
    EXPECT_EQ(S_FALSE, connection->get_Password(CComBSTR(u"OldEncryptPasswordDB"), &password))
        << "no password property";
    EXPECT_EQ(untouched, password);

    // Named "Secret" on purpose: the password is found by its attribute, not by one of the usual
    // names.
    addPassword(connection, u"Secret", CComVariant(u"p"));
    // The token is compared without regard to case.
    for (const char16_t* token :
         {u"OldEncryptPasswordDB", u"oldencryptpassworddb", u"OLDENCRYPTPASSWORDDB"}) {
        SCOPED_TRACE(utf8Of(token));
        ASSERT_EQ(S_OK, connection->get_Password(CComBSTR(token), &password));
        const std::u16string text = textOf(password);
        // One character of password becomes 9: the fixed start "z0002" takes 5 and the encrypted
        // part the other 4.
        EXPECT_EQ(9u, text.size());
        EXPECT_EQ(u"z0002", text.substr(0, 5));
        EXPECT_EQ(OldEncryptPassword(u"p").str(), text);
    }

    password = untouched;
    // The token has to match as a whole, so its own beginning without "DB" is refused like any
    // other text. There is no token that gives the password in plain form.
    for (const char16_t* token : {u"", u"PlainText", u"OldEncryptPassword"}) {
        EXPECT_EQ(E_INVALIDARG, connection->get_Password(CComBSTR(token), &password));
        EXPECT_EQ(untouched, password);
    }
    EXPECT_EQ(E_INVALIDARG, connection->get_Password(nullptr, &password)) << "no token";
    // A null out pointer is E_INVALIDARG in this method, not the E_POINTER of the other getters
    // here.
    EXPECT_EQ(E_INVALIDARG,
              connection->get_Password(CComBSTR(u"OldEncryptPasswordDB"), nullptr));
}

TEST_F(LogonInfoTest, AnEmptyPasswordGivesAnEmptyOldForm) {
    CComPtr<IQEConnection> connection = connect();
    addPassword(connection, u"Password", CComVariant(u""));
    BSTR password = nullptr;
    // S_OK and not S_FALSE: a password that is there but empty differs from one that is missing.
    // Its old form is empty as well, without the "z0002" at the start.
    ASSERT_EQ(S_OK, connection->get_Password(CComBSTR(u"OldEncryptPasswordDB"), &password));
    ASSERT_NE(nullptr, password);
    EXPECT_EQ(u"", textOf(password));
}

// ---- A logon property by its message ---------------------------------------------------------

TEST_F(LogonInfoTest, ALogonPropertyIsReadByTheIdOfItsName) {
    CComPtr<IQEConnection> connection = connect(u"");
    CQEConnection* object = objectOf(connection);
    CComVariant value;
    // A connection without logon properties answers as it does for a property that is not among
    // them, so callers handle one case only.
    EXPECT_EQ(DISP_E_BADINDEX, object->getLogonPropertyValue(185, &value)) << "no properties";

    ASSERT_EQ(S_OK, setLogon(connection, u"Data File", CComVariant(u"/tmp/x.db")));
    // The number is the id of a message whose text is the property's name. 185 leads to "Data
    // File", the name under which the value was just set.
    ASSERT_EQ(S_OK, object->getLogonPropertyValue(185, &value));
    // The text shows the VARIANT's type before its value, and 8 is VT_BSTR: the path comes back as
    // a string, unconverted.
    EXPECT_EQ("8:\"/tmp/x.db\"", zxtest::variantText(value));
    // Frees the string before the variant is used as an out parameter again.
    value.Clear();
    EXPECT_EQ(DISP_E_BADINDEX, object->getLogonPropertyValue(184, &value)) << "not there";
    // An id without a message is the caller's mistake and gets a code of its own, so it cannot be
    // taken for a property that is merely not set.
    EXPECT_EQ(E_UNEXPECTED, object->getLogonPropertyValue(99999, &value)) << "no such message";
}

} // namespace
