// A connection to the semantic-layer driver saves its query definition (the logon property
// "Query Definition", an object of the semantic layer) as binary logon data: the serialized text
// in UTF-16. The stand-ins of the definition and of its serializer are created by class id.
#include "sessionsavetesting.h"

#include "kzxquerydefhelper.h"
#include "qepropertyitems.h"
#include "standintesting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using zxtest::Destination;
using zxtest::SavedBytes;

// Follows a query definition from a connection's logon property into saved bytes and back out of a
// freshly loaded connection. The definition is serialized to text, the text becomes zero-ended
// UTF-16, and those bytes are stored as the binary logon data. During serialization the context
// text is emptied, and it must be restored whether or not that succeeds, so most tests end by
// reading it again. SetUp creates the definition and context that the helpers and tests share.
class QueryDefinitionTest : public zxtest::DriverConnectionTest {
protected:
    void SetUp() override {
        DriverConnectionTest::SetUp();
        // Registration has to come before createStandIn, which creates the definition by its class
        // id.
        zxtest::registerStandIns();
        definition = zxtest::createStandIn<IKZXQueryDefinition>(CLSID_ZxStandInQueryDefinition);
        ASSERT_TRUE(definition);
        zxtest::setStandInValue(definition, u"Content", CComVariant(u"qd"));
        ASSERT_EQ(S_OK, definition->get_Context(&context));
        // The context starts with a text that is not empty; otherwise clearing and restoring it
        // would leave no visible trace.
        zxtest::setStandInValue(context, u"Text", CComVariant(u"context text"));
    }

    std::u16string contextText() {
        BSTR text = nullptr;
        EXPECT_EQ(S_OK, context->get_Text(&text));
        return zxtest::takeText(text);
    }

    // A closed connection on the semantic-layer driver holding the definition.
    CComPtr<IQEConnection> semanticConnection() {
        CComPtr<IQEConnection> connection = connect(u"zxdb_zolvane.dll");
        EXPECT_EQ(S_OK, setLogon(connection, u"Server", CComVariant(u"repository")));
        CComPtr<IQEProperties> logon;
        EXPECT_EQ(S_OK, connection->get_LogonProperties(&logon));
        // The property value is an object, passed as IUnknown, and not a text that could be
        // written out as it is.
        EXPECT_EQ(S_OK, zxtest::addProperty(logon, session_, u"Query Definition",
                                            CComVariant(static_cast<IUnknown*>(definition.p))));
        return connection;
    }

    // The binary logon data of the connection loaded from the saved bytes, and the names of
    // its logon properties.
    SavedBytes loadedLogonData(const SavedBytes& bytes, std::vector<std::u16string>& names) {
        // Loading into a new session makes sure that the result comes from the saved bytes and not
        // from objects of the live session.
        CComPtr<IQESession2> fresh = newSession();
        CComPtr<IQESessionLoader> loader =
            zxtest::loadBytes(fresh, bytes, QESaveFormat_Xml, Destination::Stream);
        CComPtr<IUnknown> object;
        EXPECT_EQ(S_OK, loader->GetObjectForSaveID(2, &object));
        CComQIPtr<IQEConnection> loaded(object);
        if (!loaded)
            return {};
        CComPtr<IQEProperties> logon;
        EXPECT_EQ(S_OK, loaded->get_LogonProperties(&logon));
        // Names are appended to the caller's vector, so it should be empty on entry if the whole
        // list is to be compared.
        for (const CComPtr<IQEProperty>& property : PropertyItems(logon)) {
            BSTR name = nullptr;
            property->get_Name(&name);
            names.push_back(zxtest::takeText(name));
        }
        CComVariant data;
        EXPECT_EQ(S_OK, loaded->get_BinaryLogonData(&data));
        // Anything but a byte array gives an empty result, which fails the caller's comparison and
        // avoids reading parray from a variant of another type.
        if (data.vt != (VT_ARRAY | VT_UI1))
            return {};
        // Elements are single bytes, so cElements is the size in bytes. The bytes are copied out
        // before data goes out of scope and destroys its array.
        const auto* begin = static_cast<const uint8_t*>(data.parray->pvData);
        return SavedBytes(begin, begin + data.parray->rgsabound[0].cElements);
    }

    CComPtr<IKZXQueryDefinition> definition;
    CComPtr<IKZXQueryContext> context;
};

TEST_F(QueryDefinitionTest, TextBecomesZeroEndedUtf16) {
    BYTE* data = nullptr;
    uint32_t size = 99;
    CComBSTR three(u"abc");
    ASSERT_EQ(S_OK, TextToBinaryLogonData(three, &data, &size));
    ASSERT_EQ(8u, size);
    // Three characters and the ending zero make four units of two bytes, 8 in all, low byte first.
    // memcmp is needed because a string comparison would stop at the first zero byte.
    EXPECT_EQ(0, std::memcmp(data, "a\0b\0c\0\0\0", 8));
    // The buffer belongs to the caller and is released with free. The pointer is then reset so
    // that the null check after the next call cannot see the old address.
    std::free(data);
    data = nullptr;
    // An empty text succeeds with no buffer and size 0; not even an ending zero is produced.
    CComBSTR empty(u"");
    EXPECT_EQ(S_OK, TextToBinaryLogonData(empty, &data, &size));
    EXPECT_EQ(nullptr, data);
    EXPECT_EQ(0u, size);
    CComPtr<IKZXQueryDefinition> none;
    EXPECT_EQ(E_INVALIDARG, ClearQueryDefinitionContext(none));
}

TEST_F(QueryDefinitionTest, TheSerializerSeesNoContextTextWhichComesBackAfterwards) {
    BSTR text = nullptr;
    ASSERT_EQ(S_OK, QueryDefinitionToText(definition, &text));
    EXPECT_EQ(u"<qd>", zxtest::takeText(text));
    CComVariant seen;
    // SeenContextText reports the context text as it was during serialization. It must be empty
    // there, while the context itself has its text again once the call has returned.
    ASSERT_EQ(S_OK, CComQIPtr<IZxStandIn>(definition)->GetValue(u"SeenContextText", &seen));
    EXPECT_EQ(u"", std::u16string(seen.bstrVal));
    EXPECT_EQ(u"context text", contextText());

    // Now the serialization fails, and the context text has to come back on this path as well.
    zxtest::setStandInValue(definition, u"NoData", CComVariant(true));
    EXPECT_EQ(E_UNEXPECTED, QueryDefinitionToText(definition, &text));
    EXPECT_EQ(u"context text", contextText());
}

TEST_F(QueryDefinitionTest, TheConnectionRecordHoldsTheDefinitionAsBinaryLogonData) {
    CComPtr<IQEConnection> connection = semanticConnection();
    const SavedBytes bytes = zxtest::saveObjects(session_, CComVariant(connection.p),
                                                 QESaveFormat_Xml, QESave_Default,
                                                 Destination::Stream);
    ASSERT_FALSE(bytes.empty());
    // The property must not appear in the saved record even by name, since its content travels as
    // binary logon data instead.
    EXPECT_FALSE(zxtest::holdsText(bytes, u"Query Definition"));
    std::vector<std::u16string> names;
    const SavedBytes data = loadedLogonData(bytes, names);
    // The content qd serializes to <qd>: four characters plus the ending zero, at two bytes each,
    // give these 10 bytes.
    EXPECT_EQ((SavedBytes{'<', 0, 'q', 0, 'd', 0, '>', 0, 0, 0}), data);
    EXPECT_EQ(std::vector<std::u16string>{u"Server"}, names);

    // The live connection has its property back, and the definition its context text.
    CComPtr<IQEProperties> logon;
    ASSERT_EQ(S_OK, connection->get_LogonProperties(&logon));
    CComPtr<IQEProperty> back;
    EXPECT_EQ(S_OK, logon->get_Item(CComVariant(u"Query Definition"), &back));
    EXPECT_EQ(u"context text", contextText());
    CComVariant own;
    ASSERT_EQ(S_OK, connection->get_BinaryLogonData(&own));
    EXPECT_EQ(VT_ARRAY | VT_UI1, own.vt) << "the bytes became the connection's own";
}

TEST_F(QueryDefinitionTest, AFailingSerializationWritesTheConnectionsOwnData) {
    struct Case {
        const char* name;
        const char16_t* member;
        bool noData;
    };
    // The failure is provoked in two ways: get_Content returns an error, or NoData is set. Either
    // way the save must still produce a record, carrying the bytes that the connection already
    // had.
    for (const Case c : {Case{"the serializer fails", u"get_Content", false},
                         Case{"no interface for the serializer", nullptr, true}}) {
        SCOPED_TRACE(c.name);
        // Each round saves from a new session, which needs the driver folder set again before
        // semanticConnection connects through the driver.
        session_ = newSession();
        ASSERT_EQ(S_OK, zxtest::setSessionProperty(session_, u"DLL Search Path",
                                                   CComVariant(zxtest::testDriverFolder())));
        if (c.member)
            zxtest::setStandInResult(definition, c.member, E_ACCESSDENIED);
        zxtest::setStandInValue(definition, u"NoData", CComVariant(c.noData));
        CComPtr<IQEConnection> connection = semanticConnection();
        CComVariant own;
        SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, 3);
        std::memcpy(array->pvData, "own", 3);
        // From here the variant owns the array and destroys it at the end of the round, so there
        // is no separate SafeArrayDestroy.
        own.vt = VT_ARRAY | VT_UI1;
        own.parray = array;
        ASSERT_EQ(S_OK, connection->put_BinaryLogonData(own));
        const SavedBytes bytes = zxtest::saveObjects(session_, CComVariant(connection.p),
                                                     QESaveFormat_Xml, QESave_Default,
                                                     Destination::Stream);
        std::vector<std::u16string> names;
        // Exactly three bytes are expected: the connection's own data is written unchanged,
        // without the ending zero that serialized text gets.
        EXPECT_EQ((SavedBytes{'o', 'w', 'n'}), loadedLogonData(bytes, names));
        EXPECT_EQ(u"context text", contextText());
        // Both rounds share one definition. If get_Content kept failing, the second round would no
        // longer test NoData alone.
        if (c.member)
            zxtest::setStandInResult(definition, c.member, S_OK);
    }
}

} // namespace
