// A session with two connections to the SQLite sample database saved through a session saver
// (in every format, to a file and to a stream, with and without complete table information)
// and loaded into a fresh session, compared through the engine's interfaces.
#include "sessionsavetesting.h"

#include "connectionproperties.h"
#include "iqeexpressionfield.h"
#include "iqefields.h"
#include "mockcatalog.h"
#include "iqejoinnode.h"
#include "iqelink.h"
#include "iqelinks.h"
#include "iqetopninfo.h"
#include "iqetopninfos.h"
#include "iqeparameter.h"
#include "iqeparametervalue.h"
#include "iqeparametervalues.h"
#include "iqesortfield.h"
#include "iqesortfields.h"
#include "iqerangevalue.h"
#include "iqerangeinfonodes.h"
#include "iqerangeinfonode.h"
#include "iqequerymodifications.h"
#include "iqequeryoptions.h"
#include "iqequeryinfo.h"
#include "iqesummaryfield.h"
#include "iqeindex.h"
#include "iqeindexes.h"
#include "iqetable.h"
#include "iqetables.h"
#include "qeconnection.h"
#include "qesession.h"
#include "qesortfield.h"
#include "qesortfields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using zxtest::Destination;
using zxtest::SavedBytes;

// The value of the Password logon property that build() gives the first connection. The format
// test searches the saved bytes for this text and expects no hit, so it must not occur in anything
// else that is saved.
constexpr const char16_t* kSecret = u"s3cr3t-Pa55word";
// Tslv as the base form with compression, encryption and Base64 on top. The combined value differs
// from QESaveFormat_Tslv, so a test that compares the format with == treats it as a case of its
// own and does not look for the plain Tslv ending in it.
constexpr uint32_t kAllLayers =
    QESaveFormat_Tslv | QESaveFormat_CompressData | QESaveFormat_EncryptData |
    QESaveFormat_Base64Encode;

// Reads one text property of a table through a pointer to its getter, so that a loop can go over
// several properties. An object that does not answer for IQETable leaves the smart pointer empty;
// the && then skips the call and the expectation fails instead of a null pointer being called.
std::u16string textOf(IUnknown* object, HRESULT (STDMETHODCALLTYPE IQETable::*getter)(BSTR*)) {
    CComQIPtr<IQETable> table(object);
    BSTR text = nullptr;
    EXPECT_TRUE(table && SUCCEEDED((table->*getter)(&text)));
    return zxtest::takeText(text);
}

// Works for whatever interface has get_Name; the tests use it for fields, tables, properties and
// indexes. A failed call is recorded as a non-fatal failure, and the comparison in the caller
// still runs.
template <class I>
std::u16string nameOf(I* object) {
    BSTR text = nullptr;
    EXPECT_EQ(S_OK, object->get_Name(&text));
    return zxtest::takeText(text);
}

// The names of a collection's elements in the order of their positions, which lets a test compare
// content and order with a single vector comparison. A collection that is neither fields nor
// tables is read as a property collection, so another kind needs a branch of its own to compile.
template <class Collection>
std::vector<std::u16string> namesOf(Collection* collection) {
    std::vector<std::u16string> names;
    LONG count = 0;
    EXPECT_EQ(S_OK, collection->get_Count(&count));
    for (LONG i = 0; i < count; ++i) {
        // The position goes in as a 32-bit integer variant. tableOf and fieldOf pass a string to
        // the same kind of get_Item and so look an element up by its name instead.
        const CComVariant index{int32_t(i)};
        // The branch is chosen at compile time because get_Item writes to a different interface
        // pointer type for each collection; with an ordinary if, the branches not taken would have
        // to compile as well.
        if constexpr (std::is_same_v<Collection, IQEFields>) {
            CComPtr<IQEField> field;
            EXPECT_EQ(S_OK, collection->get_Item(index, &field));
            names.push_back(nameOf(field.p));
        } else if constexpr (std::is_same_v<Collection, IQETables>) {
            CComPtr<IQETable> table;
            EXPECT_EQ(S_OK, collection->get_Item(index, &table));
            names.push_back(nameOf(table.p));
        } else {
            CComPtr<IQEProperty> property;
            EXPECT_EQ(S_OK, collection->get_Item(index, &property));
            names.push_back(nameOf(property.p));
        }
    }
    return names;
}

// Takes the getter as an argument so that the format test can run the same comparison over a small
// table of connection properties, once for the saved connection and once for the loaded one.
std::u16string connectionText(IQEConnection* connection,
                              HRESULT (STDMETHODCALLTYPE IQEConnection::*getter)(BSTR*)) {
    BSTR text = nullptr;
    EXPECT_EQ(S_OK, (connection->*getter)(&text));
    return zxtest::takeText(text);
}

// The connection at a position in the session's list. The position matters to the callers: they
// check that loaded connections keep the order of saving and that a connection created later is
// appended behind them.
CComPtr<IQEConnection> connectionAt(IQESession* session, LONG index) {
    CComPtr<IQEConnections> list;
    EXPECT_EQ(S_OK, session->get_Connections(&list));
    CComPtr<IQEConnection> connection;
    EXPECT_EQ(S_OK, list->get_Item(index, &connection));
    return connection;
}

LONG connectionCount(IQESession* session) {
    CComPtr<IQEConnections> list;
    EXPECT_EQ(S_OK, session->get_Connections(&list));
    LONG count = 0;
    EXPECT_EQ(S_OK, list->get_Count(&count));
    return count;
}

// One row of the test parameters. The format is a plain integer because it may be an OR of several
// format flags. The name becomes the last part of the test's name, so within one suite it has to
// be unique and made of letters and digits.
struct SaveCase {
    const char* name;
    uint32_t format;
    QESaveOptionEnum options;
    Destination destination;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of SaveCase. Without it the parameter would be printed as raw bytes.
void PrintTo(const SaveCase& c, std::ostream* out) {
    *out << c.name;
}

// What the saved session holds: two open connections on the sample database, the first with
// a password, a property that is never saved, a used table (customers, one field used), a table
// used only by the expression field (orders) and an unused one (products); the second with the
// index of its orders table.
class SessionSaveTest : public zxtest::DriverConnectionTest {
protected:
    // Gives back a connection that has its driver and data file but is still closed, so build()
    // can add more logon properties to the first one before opening it. Calling it twice produces
    // two independent connections on the same database.
    CComPtr<IQEConnection> sampleConnection(IQESession* session) {
        CComPtr<IQEConnection> connection;
        EXPECT_EQ(S_OK, session->CreateConnection(&connection));
        CComBSTR driver(u"zxdb_sqlite.dll");
        EXPECT_EQ(S_OK, connection->put_DatabaseDLL(driver));
        // The data file by its full name: a loaded connection has the current folder of the
        // program that loads it.
        EXPECT_EQ(S_OK, zxtest::setLogonProperty(connection, session, u"Data File",
                                                 CComVariant(zxtest::utf16Of(ZXSQLITE_SAMPLE_DB))));
        return connection;
    }

    // Looks a table up by name in the connection's own table list, so the same name yields
    // separate objects for the two connections: orders comes from the first and secondOrders from
    // the second. The streamed error text is evaluated when the expectation fails and not
    // otherwise.
    CComPtr<IQETable> tableOf(IQEConnection* connection, const char16_t* name) {
        CComPtr<IQETables> tables;
        EXPECT_EQ(S_OK, connection->get_Tables(&tables));
        CComPtr<IQETable> table;
        EXPECT_EQ(S_OK, tables->get_Item(CComVariant(name), &table))
            << zxtest::utf8Of(zxtest::takeRaised().message);
        return table;
    }

    CComPtr<IQEField> fieldOf(IQETable* table, const char16_t* name) {
        CComPtr<IQEFields> fields;
        EXPECT_EQ(S_OK, table->get_Fields(&fields));
        CComPtr<IQEField> field;
        EXPECT_EQ(S_OK, fields->get_Item(CComVariant(name), &field));
        return field;
    }

    // Fills the fixture's members. It returns void because the ASSERT macros return from the
    // function they stand in. That ends build() but not the test, which is why the tests call it
    // inside ASSERT_NO_FATAL_FAILURE; otherwise they would go on with empty pointers.
    void build() {
        first = sampleConnection(session_);
        second = sampleConnection(session_);
        // The additional logon properties go to the first connection alone and are added before it
        // is opened. Their order counts later: the loaded list is expected to read Data File,
        // which sampleConnection() added, and then Password.
        CComPtr<IQEProperties> logon;
        ASSERT_EQ(S_OK, first->get_LogonProperties(&logon));
        CComPtr<IQEProperty> password;
        ASSERT_EQ(S_OK, zxtest::addProperty(logon, session_, u"Password", CComVariant(kSecret),
                                            &password));
        CComPtr<IQEProperty> transient;
        ASSERT_EQ(S_OK, zxtest::addProperty(logon, session_, u"Transient",
                                            CComVariant(u"not kept"), &transient));
        // The attribute is what keeps this property out of the saved data. The format test looks
        // for its absence twice: its value must not appear in the bytes, and its name must not
        // appear among the loaded logon properties.
        ASSERT_EQ(S_OK, transient->put_Attributes(QEPropAttribute_DoNotPersist));
        ASSERT_EQ(S_OK, first->Open(QEOpenConnection_Default))
            << zxtest::utf8Of(zxtest::takeRaised().message);
        ASSERT_EQ(S_OK, second->Open(QEOpenConnection_Default));

        // The three tables play different parts. customers is used by a saved field and by the
        // expression, orders by the expression alone, and products is fetched but attached to
        // nothing, so it shows what the saver leaves out.
        customers = tableOf(first, u"customers");
        orders = tableOf(first, u"orders");
        products = tableOf(first, u"products");
        customerName = fieldOf(customers, u"name");
        ASSERT_EQ(S_OK, first->CreateExpressionField(CComBSTR(u"customers.id + orders.id"),
                                                     CComBSTR(u"Sum of ids"), QENumberValue, 8,
                                                     0, 0, &expression));
        // The expression's table list is filled by hand here. It is what ties orders to a saved
        // object, and the loaded expression is expected to list customers and orders in this same
        // order.
        CComPtr<IQETables> expressionTables;
        ASSERT_EQ(S_OK, expression->get_Tables(&expressionTables));
        ASSERT_EQ(S_OK, expressionTables->Add(customers));
        ASSERT_EQ(S_OK, expressionTables->Add(orders));

        // The index belongs to a table of the second connection. That table is not handed to the
        // saver; the format test still expects a loaded counterpart of secondOrders, which can
        // come in only through the index.
        secondOrders = tableOf(second, u"orders");
        CComPtr<IQEIndexes> indexes;
        ASSERT_EQ(S_OK, secondOrders->get_Indexes(&indexes));
        ASSERT_EQ(S_OK, indexes->get_Item(CComVariant(u"idx_orders_customer"), &index));
    }

    // The objects given to the saver by the format test. first stands before second, and the
    // loaded session is expected to hold them at positions 0 and 1. No table is in the list, so
    // the tables that turn up after loading are there because a field, the expression or the index
    // uses them.
    CComVariant objectsToSave() {
        return zxtest::objectArray({first.p, second.p, expression.p, customerName.p, index.p});
    }

    // The originals stay referenced for the whole test, because the checks after loading compare
    // them with their loaded counterparts and look the counterparts up by the original object.
    CComPtr<IQEConnection> first, second;
    CComPtr<IQETable> customers, orders, products, secondOrders;
    CComPtr<IQEField> customerName;
    CComPtr<IQEExpressionField> expression;
    CComPtr<IQEIndex> index;
};

// Adds the save format as a parameter. SessionSaveTest stays without one so that a plain TEST_F
// can use the same session. A class derived from this one does not inherit its tests and needs its
// own instantiation at the end.
class SessionSaveFormatsTest : public SessionSaveTest,
                               public ::testing::WithParamInterface<SaveCase> {};

// Saves the five objects of build(), loads the bytes into a new session and then walks from
// connections down to tables, fields, the expression and the index. Each comparison pairs an
// original with its counterpart, found through the saver and the loader together, so both have to
// stay alive until the last lookup.
TEST_P(SessionSaveFormatsTest, LoadsIntoAFreshSessionWhatWasSaved) {
    const SaveCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(build());
    CComPtr<IQESessionSaver> saver;
    // CComPtr overloads the & operator to give the address of the raw pointer inside it.
    // std::addressof goes around that and passes the address of the smart pointer itself, which is
    // what saveObjects takes.
    const SavedBytes bytes = zxtest::saveObjects(session_, objectsToSave(), c.format, c.options,
                                                 c.destination, std::addressof(saver));
    ASSERT_FALSE(bytes.empty());
    EXPECT_FALSE(zxtest::holdsText(bytes, kSecret)) << "the password is never written";
    EXPECT_FALSE(zxtest::holdsText(bytes, u"not kept")) << "DoNotPersist";
    // Equality is meant here, not a test of the flag: the layered format contains the Tslv flag
    // too, but its last bytes are those of the encoded form and not this ending.
    if (c.format == QESaveFormat_Tslv) {
        const SavedBytes sessionEnd = {0xD8, 0x1E, 0x00, 0x00, 0x00, 0x04,
                                       0x1E, 0x1E, 0x1E, 0x1E};
        // The size has to be asserted first. The comparison starts ten bytes before the end, and
        // with fewer than ten bytes that iterator would lie before the beginning of the buffer.
        ASSERT_GE(bytes.size(), sessionEnd.size());
        EXPECT_TRUE(std::equal(sessionEnd.begin(), sessionEnd.end(),
                               bytes.end() - ptrdiff_t(sessionEnd.size())));
    }
    // The second check also supports the first ones: it shows that holdsText does find a text that
    // is present in the Xml bytes, so that the missing password and the missing transient value
    // mean something.
    if (c.format == QESaveFormat_Xml) {
        EXPECT_FALSE(zxtest::holdsText(bytes, u"SessionEnd"));
        EXPECT_TRUE(zxtest::holdsText(bytes, u"Connections"));
    }

    // The new session learns where the test drivers are before it loads anything. The link and
    // summary tests do without this setting; this one goes on to open a loaded connection near its
    // end.
    CComPtr<IQESession2> fresh = newSession();
    ASSERT_EQ(S_OK, zxtest::setSessionProperty(fresh, u"DLL Search Path",
                                               CComVariant(zxtest::testDriverFolder())));
    CComPtr<IQESessionLoader> loader =
        zxtest::loadBytes(fresh, bytes, c.format, c.destination);
    ASSERT_TRUE(loader);
    ASSERT_EQ(2, connectionCount(fresh));

    // The connections, in saved order, offline and closed, with what was saved of them.
    CComPtr<IQEConnection> loadedFirst =
        zxtest::loadedCounterpart<IQEConnection>(saver, loader, first);
    CComPtr<IQEConnection> loadedSecond =
        zxtest::loadedCounterpart<IQEConnection>(saver, loader, second);
    ASSERT_TRUE(loadedFirst && loadedSecond);
    EXPECT_TRUE(connectionAt(fresh, 0).IsEqualObject(loadedFirst));
    EXPECT_TRUE(connectionAt(fresh, 1).IsEqualObject(loadedSecond));
    EXPECT_TRUE(zxtest::isOffline(loadedFirst));
    // Starts at the opposite of the expected state, so a getter that reports success without
    // writing its result cannot pass. The same idea is behind other starting values below, such as
    // -1 for counts and change masks.
    QEConnectionStateEnum state = QEConnectionOpen;
    EXPECT_EQ(S_OK, loadedFirst->get_State(&state));
    EXPECT_EQ(QEConnectionClosed, state);
    // A getter with the name to print beside a mismatch, since a pointer to a member function says
    // nothing readable in a failure message.
    struct Compared {
        const char* name;
        HRESULT (STDMETHODCALLTYPE IQEConnection::*getter)(BSTR*);
    };
    for (const Compared& compared :
         {Compared{"DatabaseDLL", &IQEConnection::get_DatabaseDLL},
          Compared{"DatabaseType", &IQEConnection::get_DatabaseType},
          Compared{"ServerName", &IQEConnection::get_ServerName}}) {
        EXPECT_EQ(connectionText(first, compared.getter),
                  connectionText(loadedFirst, compared.getter))
            << compared.name;
    }
    CComPtr<IQEProperties> logon;
    ASSERT_EQ(S_OK, loadedFirst->get_LogonProperties(&logon));
    // The password keeps its place in the list although its value was not written, and Transient
    // is gone altogether. The exact vector checks the names, their number and their order at once.
    EXPECT_EQ((std::vector<std::u16string>{u"Data File", u"Password"}), namesOf(logon.p));
    CComPtr<IQEProperty> password;
    ASSERT_EQ(S_OK, logon->get_Item(CComVariant(u"Password"), &password));
    CComVariant hidden;
    // The loaded property must refuse to give its value with this error. A success with an empty
    // value would mean that it had come back as an ordinary property.
    EXPECT_EQ(HRESULT(0x80049007), password->get_Value(&hidden)) << "still a password";
    CComPtr<IQEProperties> savedCapabilities, loadedCapabilities;
    ASSERT_EQ(S_OK, first->get_Properties(&savedCapabilities));
    ASSERT_EQ(S_OK, loadedFirst->get_Properties(&loadedCapabilities));
    // Both name lists are sorted before they are compared, so the order in which capabilities are
    // listed is not part of what this test demands; a missing, additional or repeated name still
    // shows.
    std::vector<std::u16string> savedNames = namesOf(savedCapabilities.p);
    std::vector<std::u16string> loadedNames = namesOf(loadedCapabilities.p);
    std::sort(savedNames.begin(), savedNames.end());
    std::sort(loadedNames.begin(), loadedNames.end());
    EXPECT_EQ(savedNames, loadedNames);
    // The comparison above looks at names alone, so one capability is also checked by its value.
    EXPECT_EQ(47u, GetConnectionPropertyUInt(loadedFirst, 147, 0));

    // The tables that saved objects use, and only those; their fields by the option.
    CQEConnection* loadedFirstObject = static_cast<CQEConnection*>(loadedFirst.p);
    EXPECT_EQ(2u, loadedFirstObject->getTableCount()) << "products is not saved";
    LONG productsId = 0;
    // The saver can be asked about objects after the save. For one that was not saved it has to
    // answer with this error rather than hand out an id.
    EXPECT_EQ(HRESULT(0x80049208), saver->GetSaveIDForObject(products, &productsId));
    CComPtr<IQETable> loadedCustomers =
        zxtest::loadedCounterpart<IQETable>(saver, loader, customers);
    ASSERT_TRUE(loadedCustomers);
    EXPECT_TRUE(zxtest::isOffline(loadedCustomers));
    // These getters share one signature, so they can stand in one list and be read from both
    // tables by textOf. The original table is still online here while the loaded one is offline,
    // so the loaded texts come from the saved data.
    for (auto getter : {&IQETable::get_Name, &IQETable::get_QualifiedName, &IQETable::get_Alias,
                        &IQETable::get_Description}) {
        EXPECT_EQ(textOf(customers, getter), textOf(loadedCustomers, getter));
    }
    QETableTypeEnum savedType = QETableTypeEnum(0), loadedType = QETableTypeEnum(0);
    customers->get_Type(&savedType);
    loadedCustomers->get_Type(&loadedType);
    EXPECT_EQ(savedType, loadedType);
    CComPtr<IQEFields> savedFields, loadedFields;
    ASSERT_EQ(S_OK, customers->get_Fields(&savedFields));
    ASSERT_EQ(S_OK, loadedCustomers->get_Fields(&loadedFields));
    // With complete table information, customers brings its whole field list. By default it brings
    // the fields that saved objects use, which here is name alone. The id column occurs in the
    // expression's text, but that text does not count as a use of the field.
    if (c.options == QESave_CompleteTableInfo)
        EXPECT_EQ(namesOf(savedFields.p), namesOf(loadedFields.p));
    else
        EXPECT_EQ((std::vector<std::u16string>{u"name"}), namesOf(loadedFields.p));
    CComPtr<IQEField> loadedName =
        zxtest::loadedCounterpart<IQEField>(saver, loader, customerName);
    ASSERT_TRUE(loadedName);
    EXPECT_TRUE(zxtest::isOffline(loadedName));
    for (auto getter : {&IQEField::get_DataType}) {
        QEValueTypeEnum a = QEUnknownValue, b = QEUnknownValue;
        (customerName->*getter)(&a);
        (loadedName->*getter)(&b);
        EXPECT_EQ(a, b);
    }
    LONG savedSize = 0, loadedSize = 0;
    customerName->get_FieldSize(&savedSize);
    loadedName->get_FieldSize(&loadedSize);
    EXPECT_EQ(savedSize, loadedSize);

    // The expression field over two tables, and the index with its key column.
    CComPtr<IQEExpressionField> loadedExpression =
        zxtest::loadedCounterpart<IQEExpressionField>(saver, loader, expression);
    ASSERT_TRUE(loadedExpression);
    BSTR text = nullptr;
    EXPECT_EQ(S_OK, loadedExpression->get_ExpressionText(&text));
    EXPECT_EQ(u"customers.id + orders.id", zxtest::takeText(text));
    CComPtr<IQETables> expressionTables;
    ASSERT_EQ(S_OK, loadedExpression->get_Tables(&expressionTables));
    EXPECT_EQ((std::vector<std::u16string>{u"customers", u"orders"}),
              namesOf(expressionTables.p));
    // The index was handed to the saver, its key column was not. customer_id must therefore arrive
    // as part of the index, under the orders table of the second connection.
    CComPtr<IQEIndex> loadedIndex = zxtest::loadedCounterpart<IQEIndex>(saver, loader, index);
    ASSERT_TRUE(loadedIndex);
    EXPECT_EQ(u"idx_orders_customer", nameOf(loadedIndex.p));
    CComPtr<IQEFields> keys;
    ASSERT_EQ(S_OK, loadedIndex->get_Fields(&keys));
    EXPECT_EQ((std::vector<std::u16string>{u"customer_id"}), namesOf(keys.p));

    // Every loaded object, in load order: the session first.
    CComPtr<IQEObjects> persisted;
    ASSERT_EQ(S_OK, loader->get_PersistedObjects(&persisted));
    LONG persistedCount = 0;
    ASSERT_EQ(S_OK, persisted->get_Count(&persistedCount));
    CComPtr<IQEBase> firstLoaded;
    // Position 0 is the session that was loaded into and not a new object, so the saved objects
    // start at position 1 with the first connection.
    ASSERT_EQ(S_OK, persisted->get_Item(0, &firstLoaded));
    EXPECT_TRUE(CComPtr<IQEBase>(firstLoaded).IsEqualObject(fresh));
    CComPtr<IQEBase> secondLoaded;
    ASSERT_EQ(S_OK, persisted->get_Item(1, &secondLoaded));
    EXPECT_TRUE(CComPtr<IQEBase>(secondLoaded).IsEqualObject(loadedFirst));

    // A connection made afterwards comes after the loaded ones.
    CComPtr<IQEConnection> later;
    // Created after loading, this connection must land at position 2, behind the loaded ones at 0
    // and 1. That shows that the loaded session goes on working as an ordinary one.
    ASSERT_EQ(S_OK, fresh->CreateConnection(&later));
    EXPECT_TRUE(connectionAt(fresh, 2).IsEqualObject(later));

    // The loaded connection opens on SQLite; a resynchronisation of its table finds nothing
    // changed and brings it up to date.
    ASSERT_EQ(S_OK, loadedSecond->Open(QEOpenConnection_Default))
        << zxtest::utf8Of(zxtest::takeRaised().message);
    CComPtr<IQETable> loadedOrders =
        zxtest::loadedCounterpart<IQETable>(saver, loader, secondOrders);
    ASSERT_TRUE(loadedOrders);
    EXPECT_TRUE(zxtest::isOffline(loadedOrders));
    // All four results start at -1, so the 0 expected for the table has to be written by ResyncEx.
    // The connection was opened just before, since the table's definition is compared with that of
    // the database. Before the call the table is offline, and after it the table must be online.
    QEChangeTypeEnum tableChanges = QEChangeTypeEnum(-1), fieldChanges = QEChangeTypeEnum(-1),
                     parameterChanges = QEChangeTypeEnum(-1), indexChanges = QEChangeTypeEnum(-1);
    ASSERT_EQ(S_OK, loadedOrders->ResyncEx(nullptr, &tableChanges, &fieldChanges,
                                           &parameterChanges, &indexChanges,
                                           QEResyncOptions_Default))
        << zxtest::utf8Of(zxtest::takeRaised().message);
    EXPECT_EQ(0, int(tableChanges));
    EXPECT_FALSE(zxtest::isOffline(loadedOrders));
    // Both are told that the work is done after the last lookup of a counterpart, because those
    // lookups use the saver and the loader.
    EXPECT_EQ(S_OK, loader->LoadFinished());
    EXPECT_EQ(S_OK, saver->SaveFinished());
}

// A link handed to the saver comes back in the fresh session with its settings and the loaded
// counterparts of its fields; a field of a table that no saved object uses goes with it.
TEST_P(SessionSaveFormatsTest, LinksLoadWithTheirFields) {
    const SaveCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(build());
    // These two fields are not given to the saver. They can reach the new session only because the
    // link refers to them, which is the point of handing over links and nothing else.
    CComPtr<IQEField> customerId = fieldOf(customers, u"id");
    CComPtr<IQEField> orderCustomer = fieldOf(orders, u"customer_id");
    // The second link stays without fields. It covers the case of absent ends: after loading, both
    // of its field getters have to fail instead of returning some field.
    CComPtr<IQELink> link, bare;
    ASSERT_EQ(S_OK, session_->CreateLink(&link));
    ASSERT_EQ(S_OK, session_->CreateLink(&bare));
    ASSERT_EQ(S_OK, link->put_FromField(customerId));
    ASSERT_EQ(S_OK, link->put_ToField(orderCustomer));
    // The three settings differ from the values that the reading code below starts with (equal,
    // inner, not enforced), so a setting that was lost or not written back is noticed.
    ASSERT_EQ(S_OK, link->put_LinkOperator(QEGreaterThanOrEqualLink));
    ASSERT_EQ(S_OK, link->put_JoinType(QELeftOuterJoin));
    ASSERT_EQ(S_OK, link->put_EnforceJoin(QETableJoinEnforcedBoth));
    CComPtr<IQESessionSaver> saver;
    const SavedBytes bytes =
        zxtest::saveObjects(session_, zxtest::objectArray({link.p, bare.p}), c.format, c.options,
                            c.destination, std::addressof(saver));
    ASSERT_FALSE(bytes.empty());

    CComPtr<IQESession2> fresh = newSession();
    CComPtr<IQESessionLoader> loader = zxtest::loadBytes(fresh, bytes, c.format, c.destination);
    ASSERT_TRUE(loader);
    CComPtr<IQELink> loaded = zxtest::loadedCounterpart<IQELink>(saver, loader, link);
    CComPtr<IQELink> loadedBare = zxtest::loadedCounterpart<IQELink>(saver, loader, bare);
    ASSERT_TRUE(loaded && loadedBare);
    EXPECT_TRUE(zxtest::isOffline(loaded));
    // One end of the link: its getter and the original field that the loaded end has to correspond
    // to.
    struct Side {
        const char* name;
        HRESULT (STDMETHODCALLTYPE IQELink::*getter)(IQEField**);
        IQEField* saved;
    };
    for (const Side& side : {Side{"FromField", &IQELink::get_FromField, customerId.p},
                             Side{"ToField", &IQELink::get_ToField, orderCustomer.p}}) {
        CComPtr<IQEField> field;
        ASSERT_EQ(S_OK, (loaded.p->*side.getter)(&field)) << side.name;
        // Compares identity and not just names: the loaded link must point at the very object that
        // the loader gives for the saved field, so the field was not loaded a second time for the
        // link.
        EXPECT_TRUE(zxtest::loadedCounterpart<IQEField>(saver, loader, side.saved)
                        .IsEqualObject(field))
            << side.name;
        CComPtr<IQEField> none;
        EXPECT_EQ(E_FAIL, (loadedBare.p->*side.getter)(&none)) << side.name;
    }
    QELinkOperatorEnum linkOperator = QEEqualLink;
    QEJoinTypeEnum joinType = QEInnerJoin;
    QETableJoinEnforcedEnum enforced = QETableJoinEnforcedNotEnforced;
    EXPECT_EQ(S_OK, loaded->get_LinkOperator(&linkOperator));
    EXPECT_EQ(S_OK, loaded->get_JoinType(&joinType));
    EXPECT_EQ(S_OK, loaded->get_EnforceJoin(&enforced));
    EXPECT_EQ(QEGreaterThanOrEqualLink, linkOperator);
    EXPECT_EQ(QELeftOuterJoin, joinType);
    EXPECT_EQ(QETableJoinEnforcedBoth, enforced);
    EXPECT_EQ(S_OK, loader->LoadFinished());
    EXPECT_EQ(S_OK, saver->SaveFinished());
}

// A summary over a summary handed to the saver brings the one it summarises, which loads first,
// and the field under both.
TEST_P(SessionSaveFormatsTest, SummaryFieldsLoadAfterWhatTheySummarise) {
    const SaveCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(build());
    CComPtr<IQESummaryField> inner, outer;
    // Builds a chain of two: inner counts distinct customer names and outer takes the maximum of
    // inner. Only outer is handed to the saver, so inner and the name field have to follow through
    // what each one summarises.
    ASSERT_EQ(S_OK, session_->CreateSummaryField(&inner));
    ASSERT_EQ(S_OK, session_->CreateSummaryField(&outer));
    ASSERT_EQ(S_OK, inner->put_SummarizedField(customerName));
    ASSERT_EQ(S_OK, inner->put_SummaryOperation(QESummaryOp_DistinctCount));
    // A summary field can itself be summarised. The setter takes an IQEField, so the summary is
    // first asked for that interface.
    ASSERT_EQ(S_OK, outer->put_SummarizedField(CComQIPtr<IQEField>(inner)));
    ASSERT_EQ(S_OK, outer->put_SummaryOperation(QESummaryOp_Max));
    CComPtr<IQESessionSaver> saver;
    const SavedBytes bytes = zxtest::saveObjects(session_, zxtest::objectArray({outer.p}),
                                                 c.format, c.options, c.destination,
                                                 std::addressof(saver));
    ASSERT_FALSE(bytes.empty());
    CComPtr<IQESession2> fresh = newSession();
    CComPtr<IQESessionLoader> loader = zxtest::loadBytes(fresh, bytes, c.format, c.destination);
    ASSERT_TRUE(loader);
    CComPtr<IQESummaryField> loadedOuter =
        zxtest::loadedCounterpart<IQESummaryField>(saver, loader, outer);
    CComPtr<IQESummaryField> loadedInner =
        zxtest::loadedCounterpart<IQESummaryField>(saver, loader, inner);
    ASSERT_TRUE(loadedOuter && loadedInner);
    EXPECT_TRUE(zxtest::isOffline(loadedOuter));
    // One link of the chain: a loaded summary, the original object it should summarise and its
    // operation. For outer that object is inner, and for inner it is the customer's name field.
    struct Case {
        IQESummaryField* loaded;
        IUnknown* summarized;
        QESummaryOpTypeEnum operation;
    };
    for (const Case& pair : {Case{loadedOuter.p, inner.p, QESummaryOp_Max},
                             Case{loadedInner.p, customerName.p, QESummaryOp_DistinctCount}}) {
        QESummaryOpTypeEnum operation = QESummaryOp_None;
        EXPECT_EQ(S_OK, pair.loaded->get_SummaryOperation(&operation));
        EXPECT_EQ(pair.operation, operation);
        CComPtr<IQEField> summarized;
        ASSERT_EQ(S_OK, pair.loaded->get_SummarizedField(&summarized));
        EXPECT_TRUE(zxtest::loadedCounterpart<IQEField>(saver, loader, pair.summarized)
                        .IsEqualObject(summarized));
    }
    // The test gives neither summary a name, so this compares the names the engine reports for
    // them: the loaded summary must report the same one as the original.
    CComBSTR savedName, loadedName;
    EXPECT_EQ(S_OK, outer->get_Name(&savedName));
    EXPECT_EQ(S_OK, loadedOuter->get_Name(&loadedName));
    EXPECT_EQ(std::u16string(savedName.m_str), std::u16string(loadedName.m_str));
}

// What could not be loaded again stops the save: a summary of an operation outside the ten, a
// summary of nothing.
TEST_F(SessionSaveTest, QueryObjectsThatCouldNotLoadStopTheSave) {
    ASSERT_NO_FATAL_FAILURE(build());
    CComPtr<IQESummaryField> outOfRange, ofNothing;
    ASSERT_EQ(S_OK, session_->CreateSummaryField(&outOfRange));
    ASSERT_EQ(S_OK, session_->CreateSummaryField(&ofNothing));
    ASSERT_EQ(S_OK, outOfRange->put_SummarizedField(customerName));
    // The setter accepts 11 and returns S_OK. The refusal has to come from Save, with
    // E_INVALIDARG, while the summary without a field is refused with E_UNEXPECTED.
    ASSERT_EQ(S_OK, outOfRange->put_SummaryOperation(QESummaryOpTypeEnum(11)));
    struct Case {
        const char* name;
        IUnknown* object;
        HRESULT expected;
    };
    for (const Case& c : {Case{"operation 11", outOfRange.p, E_INVALIDARG},
                          Case{"no summarized field", ofNothing.p, E_UNEXPECTED}}) {
        SCOPED_TRACE(c.name);
        // Each case gets a saver and a stream of its own, so that nothing left over from one
        // refused save can decide the outcome of the next.
        CComPtr<IQESessionSaver> saver;
        ASSERT_EQ(S_OK, session_->CreateSessionSaver(&saver));
        CComPtr<zxtest::MemoryIStream> stream;
        // Attach takes the pointer over without adding a reference, so the reference returned by
        // create() is the one released when the smart pointer goes away.
        stream.Attach(zxtest::MemoryIStream::create());
        ASSERT_EQ(S_OK, saver->put_Stream(stream));
        EXPECT_EQ(c.expected,
                  saver->Save(zxtest::objectArray({c.object}), QESaveFormat_Tslv, QESave_Default));
        zxtest::takeRaised();
    }
}

// The text of a value for comparing a saved query with its loaded counterpart: fields by their
// full names, range values with their bounds and flags, lists element by element.
std::u16string valueText(const VARIANT& value) {
    // Matches exactly an array of variants, the form that list() builds. It reads the first
    // dimension and counts from 0, so the array must have a lower bound of 0. The strings a and b
    // come out as [a,b,] with a comma after every element.
    if (value.vt == (VT_ARRAY | VT_VARIANT)) {
        std::u16string text = u"[";
        for (LONG i = 0; i < LONG(value.parray->rgsabound[0].cElements); ++i) {
            // Declared inside the loop because SafeArrayGetElement writes a copy into it. The
            // destructor clears that copy before the next element is fetched.
            CComVariant element;
            SafeArrayGetElement(value.parray, &i, &element);
            text += valueText(element) + u",";
        }
        return text + u"]";
    }
    if (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) {
        IUnknown* object = value.vt == VT_DISPATCH ? value.pdispVal : value.punkVal;
        // The object is asked what it is, first for a range value and then for a field. Something
        // that is neither, or a null pointer, becomes the word object.
        if (CComQIPtr<IQERangeValue> range{object}) {
            CComVariant start, end;
            VARIANT_BOOL startIn = VARIANT_FALSE, endIn = VARIANT_FALSE;
            range->get_StartValue(&start);
            range->get_EndValue(&end);
            range->get_StartInclusive(&startIn);
            range->get_EndInclusive(&endIn);
            // The mark after each bound tells whether the bound itself belongs to the range: [ or
            // ] when it does, ( or ) when it does not. A range with no start that ends at 100
            // inclusive reads range(empty(..100]).
            return u"range(" + valueText(start) + (startIn ? u"[" : u"(") + u".." +
                   valueText(end) + (endIn ? u"]" : u")") + u")";
        }
        if (CComQIPtr<IQEField> field{object}) {
            CComBSTR name;
            field->get_FullName(&name);
            return u"field " + std::u16string(name.m_str ? name.m_str : u"");
        }
        return u"object";
    }
    // Has to come before the conversion, which would turn an empty variant into an empty string;
    // an unset bound and a bound that is an empty text would then look the same.
    if (value.vt == VT_EMPTY)
        return u"empty";
    // Numbers and flags are compared by their text form, so the variant's type is not part of it:
    // the integer 7 and the double 7.0 both give 7. A value that cannot be converted gives a
    // question mark.
    CComVariant text;
    if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR)))
        return u"?";
    return std::u16string(text.bstrVal);
}

// Writes a selection tree as one line by calling itself for the children, so that two trees can be
// compared as strings. With A, B and C for field ranges, "A and (B or C)" reads and(A;or(B;C;);).
// The tree must not contain itself, as nothing here would end the recursion.
std::u16string treeText(IQERangeInfoNode* node) {
    if (!node)
        return u"none";
    QERangeNodeTypeEnum type = QERange_UnspecifiedNode;
    node->get_NodeType(&type);
    // A field range is a leaf and is handled below. Among the other types just the and-node is
    // told apart; whatever remains is written as or.
    if (type != QERange_FieldRangeNode) {
        std::u16string text = type == QERange_AndNode ? u"and(" : u"or(";
        CComPtr<IQERangeInfoNodes> children;
        node->get_ChildNodes(&children);
        LONG count = 0;
        children->get_Count(&count);
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IQERangeInfoNode> child;
            children->get_Item(i, &child);
            text += treeText(child) + u";";
        }
        return text + u")";
    }
    CComPtr<IQEField> field;
    node->get_Field(&field);
    QERangeOperatorEnum op = QESelectIfEqual;
    node->get_Operator(&op);
    CComVariant value;
    node->get_Value(&value);
    // The operator is added to the character 0 to give one character, which is a digit for values
    // 0 to 9. The field goes through valueText as well, so a node without a field reads object
    // instead of failing.
    return valueText(CComVariant(static_cast<IDispatch*>(field.p))) + u" op" +
           std::u16string(1, char16_t(u'0' + op)) + u" " + valueText(value);
}

// A query over customers and orders with every part the query info saves, saved with its
// session and loaded into a fresh one: every list in order and every value equal, offline, no
// join tree, the unsaved options at their defaults.
class QuerySaveTest : public SessionSaveFormatsTest {
protected:
    // Extends build() with a query whose parts are given settings that can be told from untouched
    // ones. It returns void for its ASSERT macros, so callers need ASSERT_NO_FATAL_FAILURE. The
    // fields come from the first connection, and the summaries and the parameter are made before
    // the parts that refer to them.
    void buildQuery() {
        ASSERT_NO_FATAL_FAILURE(build());
        ASSERT_EQ(S_OK, session_->CreateQueryInfo(&query));
        customerId = fieldOf(customers, u"id");
        orderCustomer = fieldOf(orders, u"customer_id");
        amount = fieldOf(orders, u"amount");
        status = fieldOf(orders, u"status");
        CComPtr<IQELinks> links;
        ASSERT_EQ(S_OK, query->get_Links(&links));
        ASSERT_EQ(S_OK, session_->CreateLink(&link));
        ASSERT_EQ(S_OK, link->put_FromField(customerId));
        ASSERT_EQ(S_OK, link->put_ToField(orderCustomer));
        ASSERT_EQ(S_OK, link->put_JoinType(QELeftOuterJoin));
        ASSERT_EQ(S_OK, link->put_EnforceJoin(QETableJoinEnforcedFrom));
        ASSERT_EQ(S_OK, links->Add(link));

        for (IQEField* field : {customerName.p, amount.p}) {
            ASSERT_EQ(S_OK, fields(&IQEQueryInfo::get_RequiredFields)->Add(field));
        }
        ASSERT_EQ(S_OK, fields(&IQEQueryInfo::get_GroupFields)->Add(customerName));
        ASSERT_EQ(S_OK, fields(&IQEQueryInfo::get_DetailFields)->Add(status));
        CComPtr<IQESortFields> sorts;
        ASSERT_EQ(S_OK, query->get_SortFields(&sorts));
        // One field is added with each direction, so a direction that is lost or turned round
        // shows up in one of the two entries.
        ASSERT_EQ(S_OK, sorts->Add(customerName, VARIANT_FALSE));
        ASSERT_EQ(S_OK, sorts->Add(amount, VARIANT_TRUE));

        // total keeps the operation it was created with. largest takes the maximum of total, so
        // the query also holds a summary of a summary; it is reached through the first top-N
        // setting.
        ASSERT_EQ(S_OK, session_->CreateSummaryField(&total));
        ASSERT_EQ(S_OK, total->put_SummarizedField(amount));
        ASSERT_EQ(S_OK, session_->CreateSummaryField(&largest));
        ASSERT_EQ(S_OK, largest->put_SummarizedField(CComQIPtr<IQEField>(total)));
        ASSERT_EQ(S_OK, largest->put_SummaryOperation(QESummaryOp_Max));

        // The parameter is made by the orders table and then used twice: as the owner of an input
        // value just below, and as the right-hand side of a comparison in the selection tree.
        ASSERT_EQ(S_OK, orders->MakeParameter(CComBSTR(u"least"), CComBSTR(u"the least amount"),
                                              QEInputParameter, QENumberValue, 8, 0,
                                              VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE,
                                              CComVariant(), &parameter))
            << zxtest::utf8Of(zxtest::takeRaised().message);
        CComPtr<IQEParameterValues> values;
        ASSERT_EQ(S_OK, query->get_ParameterInputValues(&values));
        ASSERT_EQ(S_OK, values->Add(parameter, range(CComVariant(), false, CComVariant(5.0),
                                                     true)));

        // The three field ranges cover three kinds of value: a range object with an open start, an
        // array of texts, and another object, the parameter.
        CComPtr<IQERangeInfoNode> openAtStart = fieldRange(amount, QESelectIfEqual,
                                                           range(CComVariant(), false,
                                                                 CComVariant(100.0), true));
        CComPtr<IQERangeInfoNode> inList =
            fieldRange(customerName, QESelectIfEqual, list({CComVariant(u"Ada"),
                                                             CComVariant(u"Grace")}));
        CComPtr<IQERangeInfoNode> byParameter = fieldRange(
            amount, QESelectIfGreaterThan, CComVariant(static_cast<IDispatch*>(parameter.p)));
        // Joins them from the inside out: either holds the list or the parameter comparison, and
        // both requires the range on amount as well. The result has a node of each type and is two
        // levels deep.
        CComPtr<IQERangeInfoNode> either = node(QERange_OrNode);
        ASSERT_EQ(S_OK, either->AppendORedCriteria(inList));
        ASSERT_EQ(S_OK, either->AppendORedCriteria(byParameter));
        CComPtr<IQERangeInfoNode> both = node(QERange_AndNode);
        ASSERT_EQ(S_OK, both->AppendANDedCriteria(openAtStart));
        ASSERT_EQ(S_OK, both->AppendANDedCriteria(either));
        ASSERT_EQ(S_OK, query->put_RangeInfo(both));
        // The selection on groups compares a summary instead of a database field, so total is
        // passed as the IQEField that it also is.
        ASSERT_EQ(S_OK, query->put_GroupRangeInfo(fieldRange(
                            CComQIPtr<IQEField>(total), QESelectIfGreaterThan,
                            CComVariant(10.0))));
        ASSERT_EQ(S_OK, query->put_SelectDistinctRecords(VARIANT_TRUE));

        CComPtr<IQEQueryOptions> options;
        ASSERT_EQ(S_OK, query->get_QueryOptions(&options));
        ASSERT_EQ(S_OK, options->put_CaseSensitive(VARIANT_TRUE));
        // This option and the four below it, except for the texts and flags that follow, are set
        // to true or 7 although they are not saved. LoadsEveryPartOfTheQuery expects false and 0
        // after loading; without these calls it could not tell "not saved" from "not set".
        ASSERT_EQ(S_OK, options->put_UseIndexForSpeed(VARIANT_TRUE));
        ASSERT_EQ(S_OK, options->put_MaxRecordsToRead(7));
        ASSERT_EQ(S_OK, options->put_UseRobustPlan(VARIANT_TRUE));
        ASSERT_EQ(S_OK, options->put_MaintainPre9Behaviour(VARIANT_TRUE));
        ASSERT_EQ(S_OK, options->put_LinkOrderingEnforced(VARIANT_TRUE));
        CComPtr<IQEQueryModifications> modifications;
        ASSERT_EQ(S_OK, options->get_SQLModifications(&modifications));
        // The same two tables drive the setting here and the reading in the comparison, so a row
        // added to one of them is both saved and checked.
        for (const ModificationText& text : kModificationTexts) {
            ASSERT_EQ(S_OK, (modifications.p->*text.put)(CComBSTR(text.value)));
        }
        for (const ModificationFlag& flag : kModificationFlags) {
            ASSERT_EQ(S_OK, (modifications.p->*flag.put)(VARIANT_TRUE));
        }

        CComPtr<IQETopNInfos> settings;
        ASSERT_EQ(S_OK, query->get_TopNInfos(&settings));
        // Two settings that differ wherever they can: 3 is a top setting with a summary field and
        // without ties, 5 is a bottom setting with ties and no summary field. The missing summary
        // checks that an absent reference loads as absent.
        for (const int number : {3, 5}) {
            CComPtr<IQETopNInfo> setting;
            ASSERT_EQ(S_OK, session_->CreateTopNInfo(&setting));
            ASSERT_EQ(S_OK, setting->put_GroupField(customerName));
            if (number == 3) {
                ASSERT_EQ(S_OK, setting->put_SummaryField(largest));
            }
            ASSERT_EQ(S_OK, setting->put_DoTopN(number == 3 ? VARIANT_TRUE : VARIANT_FALSE));
            ASSERT_EQ(S_OK, setting->put_NumberToDo(number));
            ASSERT_EQ(S_OK, setting->put_IncludeTies(number == 5 ? VARIANT_TRUE : VARIANT_FALSE));
            ASSERT_EQ(S_OK, setting->put_IncludeOthers(VARIANT_TRUE));
            ASSERT_EQ(S_OK, settings->Add(setting));
        }
    }

    // Gets one of the query's field lists. Without a second argument it reads the fixture's query;
    // the tests pass the loaded query to look at the same list there.
    CComPtr<IQEFields> fields(HRESULT (STDMETHODCALLTYPE IQEQueryInfo::*getter)(IQEFields**),
                              IQEQueryInfo* of = nullptr) {
        CComPtr<IQEFields> list;
        EXPECT_EQ(S_OK, ((of ? of : query.p)->*getter)(&list));
        return list;
    }
    CComPtr<IQERangeInfoNode> node(QERangeNodeTypeEnum type) {
        CComPtr<IQERangeInfoNode> made;
        EXPECT_EQ(S_OK, session_->CreateRangeInfoNode(&made));
        EXPECT_EQ(S_OK, made->put_NodeType(type));
        return made;
    }
    CComPtr<IQERangeInfoNode> fieldRange(IQEField* field, QERangeOperatorEnum op,
                                         const CComVariant& value) {
        CComPtr<IQERangeInfoNode> made = node(QERange_FieldRangeNode);
        EXPECT_EQ(S_OK, made->put_Field(field));
        EXPECT_EQ(S_OK, made->put_Operator(op));
        EXPECT_EQ(S_OK, made->put_Value(value));
        return made;
    }
    // Builds a range value wrapped in a variant. An empty variant as a bound leaves that side
    // open. The variant holds its own reference, so the object lives on after the local pointer is
    // released.
    CComVariant range(const CComVariant& start, bool startIn, const CComVariant& end, bool endIn) {
        CComPtr<IQERangeValue> made;
        EXPECT_EQ(S_OK, session_->CreateRangeValue(&made));
        EXPECT_EQ(S_OK, made->put_StartValue(start));
        EXPECT_EQ(S_OK, made->put_StartInclusive(startIn ? VARIANT_TRUE : VARIANT_FALSE));
        EXPECT_EQ(S_OK, made->put_EndValue(end));
        EXPECT_EQ(S_OK, made->put_EndInclusive(endIn ? VARIANT_TRUE : VARIANT_FALSE));
        return CComVariant(static_cast<IDispatch*>(made.p));
    }
    // The array is made with a lower bound of 0, on which valueText relies. SafeArrayPutElement
    // stores copies, so the vector passed in may go away afterwards.
    static CComVariant list(std::vector<CComVariant> elements) {
        SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, ULONG(elements.size()));
        for (LONG i = 0; i < LONG(elements.size()); ++i)
            SafeArrayPutElement(array, &i, &elements[size_t(i)]);
        // Setting the type and the pointer by hand gives the array to the variant without copying
        // it; from then on the variant destroys it. The type has to be this exact combination,
        // because valueText tests for it with ==.
        CComVariant value;
        value.vt = VT_ARRAY | VT_VARIANT;
        value.parray = array;
        return value;
    }

    // A setter, its matching getter and the text to store, so that buildQuery() and the Options
    // comparison cannot drift apart.
    struct ModificationText {
        HRESULT (STDMETHODCALLTYPE IQEQueryModifications::*put)(BSTR);
        HRESULT (STDMETHODCALLTYPE IQEQueryModifications::*get)(BSTR*);
        const char16_t* value;
    };
    struct ModificationFlag {
        HRESULT (STDMETHODCALLTYPE IQEQueryModifications::*put)(VARIANT_BOOL);
        HRESULT (STDMETHODCALLTYPE IQEQueryModifications::*get)(VARIANT_BOOL*);
    };
    // The texts are all different, so two modifications that were exchanged while saving or
    // loading would be noticed and not just one that is missing.
    static constexpr ModificationText kModificationTexts[] = {
        {&IQEQueryModifications::put_FromPrefix, &IQEQueryModifications::get_FromPrefix, u"fp"},
        {&IQEQueryModifications::put_FromSuffix, &IQEQueryModifications::get_FromSuffix, u"fs"},
        {&IQEQueryModifications::put_WherePrefix, &IQEQueryModifications::get_WherePrefix, u"wp"},
        {&IQEQueryModifications::put_WhereSuffix, &IQEQueryModifications::get_WhereSuffix, u"ws"},
        {&IQEQueryModifications::put_OrderByPrefix, &IQEQueryModifications::get_OrderByPrefix,
         u"op"},
        {&IQEQueryModifications::put_OrderBySuffix, &IQEQueryModifications::get_OrderBySuffix,
         u"os"},
    };
    static constexpr ModificationFlag kModificationFlags[] = {
        {&IQEQueryModifications::put_OverrideFrom, &IQEQueryModifications::get_OverrideFrom},
        {&IQEQueryModifications::put_OverrideWhere, &IQEQueryModifications::get_OverrideWhere},
        {&IQEQueryModifications::put_OverrideOrderBy,
         &IQEQueryModifications::get_OverrideOrderBy},
    };

    // Filled by buildQuery(). Tests that call build() instead create what they need themselves:
    // the empty query test sets query, and the test of refused queries sets link.
    CComPtr<IQEQueryInfo> query;
    CComPtr<IQEField> customerId, orderCustomer, amount, status;
    CComPtr<IQELink> link;
    CComPtr<IQESummaryField> total, largest;
    CComPtr<IQEParameter> parameter;
};

// The full names of a field list's elements, in order.
template <class Collection, class Name>
std::vector<std::u16string> elementTexts(Collection* list, Name&& name) {
    std::vector<std::u16string> texts;
    LONG count = 0;
    EXPECT_EQ(S_OK, list->get_Count(&count));
    for (LONG i = 0; i < count; ++i)
        texts.push_back(name(list, i));
    return texts;
}

// Accepts a null pointer, because a link end or a summary may be absent: that gives none, as does
// a failing getter. A null string counts as an empty name, following the COM convention for BSTR.
std::u16string fieldName(IQEField* field) {
    CComBSTR name;
    if (!field || FAILED(field->get_FullName(&name)))
        return u"none";
    return std::u16string(name.m_str ? name.m_str : u"");
}

TEST_P(QuerySaveTest, LoadsEveryPartOfTheQuery) {
    const SaveCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(buildQuery());
    CComPtr<IQESessionSaver> saver;
    // The query is the one object handed over. The fields, summaries, links and the parameter it
    // uses have to be found and saved by following its references.
    const SavedBytes bytes = zxtest::saveObjects(session_, zxtest::objectArray({query.p}),
                                                 c.format, c.options, c.destination,
                                                 std::addressof(saver));
    ASSERT_FALSE(bytes.empty());
    CComPtr<IQESession2> fresh = newSession();
    ASSERT_EQ(S_OK, zxtest::setSessionProperty(fresh, u"DLL Search Path",
                                               CComVariant(zxtest::testDriverFolder())));
    CComPtr<IQESessionLoader> loader = zxtest::loadBytes(fresh, bytes, c.format, c.destination);
    ASSERT_TRUE(loader);
    CComPtr<IQEQueryInfo> loaded = zxtest::loadedCounterpart<IQEQueryInfo>(saver, loader, query);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(zxtest::isOffline(loaded));

    using Texts = std::function<std::vector<std::u16string>(IQEQueryInfo*)>;
    // Makes the reader for a plain field list out of its getter. The returned function holds the
    // getter by value, so it stays usable after fieldList has returned.
    const auto fieldList = [](HRESULT (STDMETHODCALLTYPE IQEQueryInfo::*getter)(IQEFields**)) {
        return Texts([getter](IQEQueryInfo* of) {
            CComPtr<IQEFields> list;
            EXPECT_EQ(S_OK, (of->*getter)(&list));
            return elementTexts(list.p, [](IQEFields* l, LONG i) {
                CComPtr<IQEField> field;
                l->get_Item(CComVariant(i), &field);
                return fieldName(field);
            });
        });
    };
    // One part of the query and a function that writes it as texts. The same function runs on the
    // saved and on the loaded query, so a difference in the texts can come only from the queries.
    struct Compared {
        const char* name;
        Texts texts;
    };
    const Compared compared[] = {
        {"RequiredFields", fieldList(&IQEQueryInfo::get_RequiredFields)},
        {"GroupFields", fieldList(&IQEQueryInfo::get_GroupFields)},
        {"DetailFields", fieldList(&IQEQueryInfo::get_DetailFields)},
        {"SortFields", [](IQEQueryInfo* of) {
             CComPtr<IQESortFields> list;
             EXPECT_EQ(S_OK, of->get_SortFields(&list));
             return elementTexts(list.p, [](IQESortFields* l, LONG i) {
                 CComPtr<IQEField> field;
                 VARIANT_BOOL ascending = VARIANT_FALSE;
                 l->GetSortInfo(CComVariant(i), &field, &ascending);
                 // The sort entries of the built query end in down for the customer's name and up
                 // for the amount, as the first was added with false and the second with true.
                 return fieldName(field) + (ascending ? u" up" : u" down");
             });
         }},
        {"ParameterInputValues", [](IQEQueryInfo* of) {
             CComPtr<IQEParameterValues> list;
             EXPECT_EQ(S_OK, of->get_ParameterInputValues(&list));
             return elementTexts(list.p, [](IQEParameterValues* l, LONG i) {
                 CComPtr<IQEParameterValue> value;
                 l->get_Item(CComVariant(i), &value);
                 CComPtr<IQEParameter> valueOf;
                 CComVariant held;
                 value->get_Parameter(&valueOf);
                 value->get_Value(&held);
                 // The single entry is the parameter's full name, an equals sign and
                 // range(empty(..5]), since the range has no start and includes its end of 5.
                 return fieldName(CComQIPtr<IQEField>(valueOf)) + u"=" + valueText(held);
             });
         }},
        {"Links", [](IQEQueryInfo* of) {
             CComPtr<IQELinks> list;
             EXPECT_EQ(S_OK, of->get_Links(&list));
             return elementTexts(list.p, [](IQELinks* l, LONG i) {
                 CComPtr<IQELink> item;
                 l->get_Item(i, &item);
                 CComPtr<IQEField> from, to;
                 QEJoinTypeEnum join = QEUnknownJoin;
                 QETableJoinEnforcedEnum enforced = QETableJoinEnforcedNotEnforced;
                 QELinkOperatorEnum op = QEEqualLink;
                 item->get_FromField(&from);
                 item->get_ToField(&to);
                 item->get_JoinType(&join);
                 item->get_EnforceJoin(&enforced);
                 item->get_LinkOperator(&op);
                 // Both ends by their full names, then the join type, the enforcement and the
                 // operator as numbers. The casts to int32_t turn the enums into integer variants,
                 // which valueText writes as decimals.
                 return fieldName(from) + u">" + fieldName(to) + u" " +
                        valueText(CComVariant(int32_t(join))) + u"/" +
                        valueText(CComVariant(int32_t(enforced))) + u"/" +
                        valueText(CComVariant(int32_t(op)));
             });
         }},
        {"RangeInfo", [](IQEQueryInfo* of) {
             CComPtr<IQERangeInfoNode> tree;
             // The result is not checked, because a query without a tree leaves the pointer null
             // and treeText then gives none. The list thus has one element with or without a tree.
             of->get_RangeInfo(&tree);
             return std::vector<std::u16string>{treeText(tree)};
         }},
        {"GroupRangeInfo", [](IQEQueryInfo* of) {
             CComPtr<IQERangeInfoNode> tree;
             of->get_GroupRangeInfo(&tree);
             return std::vector<std::u16string>{treeText(tree)};
         }},
        {"TopNInfos", [](IQEQueryInfo* of) {
             CComPtr<IQETopNInfos> list;
             EXPECT_EQ(S_OK, of->get_TopNInfos(&list));
             return elementTexts(list.p, [](IQETopNInfos* l, LONG i) {
                 CComPtr<IQETopNInfo> item;
                 l->get_Item(i, &item);
                 CComPtr<IQEField> group;
                 CComPtr<IQESummaryField> summary;
                 VARIANT_BOOL top = VARIANT_FALSE, ties = VARIANT_FALSE, others = VARIANT_FALSE;
                 LONG number = 0;
                 item->get_GroupField(&group);
                 item->get_SummaryField(&summary);
                 item->get_DoTopN(&top);
                 item->get_NumberToDo(&number);
                 item->get_IncludeTies(&ties);
                 item->get_IncludeOthers(&others);
                 // The built settings end in top 3 others and in by none bottom 5 ties others: the
                 // second has no summary field, and fieldName writes that as none.
                 return fieldName(group) + u" by " + fieldName(CComQIPtr<IQEField>(summary)) +
                        (top ? u" top " : u" bottom ") + valueText(CComVariant(int32_t(number))) +
                        (ties ? u" ties" : u"") + (others ? u" others" : u"");
             });
         }},
        {"Options", [](IQEQueryInfo* of) {
             CComPtr<IQEQueryOptions> options;
             EXPECT_EQ(S_OK, of->get_QueryOptions(&options));
             CComPtr<IQEQueryModifications> modifications;
             EXPECT_EQ(S_OK, options->get_SQLModifications(&modifications));
             VARIANT_BOOL caseSensitive = VARIANT_FALSE, distinct = VARIANT_FALSE;
             options->get_CaseSensitive(&caseSensitive);
             of->get_SelectDistinctRecords(&distinct);
             // Two switches come first, then the six texts and the three flags, which makes eleven
             // entries. For the built query they read case, distinct, fp, fs, wp, ws, op, os, on,
             // on, on.
             std::vector<std::u16string> texts{caseSensitive ? u"case" : u"nocase",
                                               distinct ? u"distinct" : u"all"};
             for (const ModificationText& text : kModificationTexts) {
                 CComBSTR value;
                 (modifications.p->*text.get)(&value);
                 texts.emplace_back(value.m_str ? value.m_str : u"");
             }
             for (const ModificationFlag& flag : kModificationFlags) {
                 VARIANT_BOOL value = VARIANT_FALSE;
                 (modifications.p->*flag.get)(&value);
                 texts.emplace_back(value ? u"on" : u"off");
             }
             return texts;
         }},
    };
    for (const Compared& item : compared) {
        const std::vector<std::u16string> saved = item.texts(query);
        // Guards the comparison after it: a part that buildQuery() did not fill would give two
        // empty lists, and those would be equal without anything having been saved.
        EXPECT_FALSE(saved.empty()) << item.name;
        EXPECT_EQ(saved, item.texts(loaded)) << item.name;
    }
    // Loaded fields are the loaded counterparts of the saved ones.
    CComPtr<IQEField> loadedRequired;
    // The texts above compare names; this compares identity. The first required field of the
    // loaded query must be the object that the loader gives for the customer's name.
    ASSERT_EQ(S_OK, fields(&IQEQueryInfo::get_RequiredFields, loaded)
                        ->get_Item(CComVariant(int32_t(0)), &loadedRequired));
    EXPECT_TRUE(zxtest::loadedCounterpart<IQEField>(saver, loader, customerName)
                    .IsEqualObject(loadedRequired));

    // Not saved: the join tree and five switches.
    CComPtr<IQEJoinNode> join;
    EXPECT_NE(S_OK, loaded->get_JoinInfo(&join));
    EXPECT_FALSE(join);
    zxtest::takeRaised();
    CComPtr<IQEQueryOptions> options;
    ASSERT_EQ(S_OK, loaded->get_QueryOptions(&options));
    VARIANT_BOOL flag = VARIANT_TRUE;
    for (const auto getter :
         {&IQEQueryOptions::get_UseIndexForSpeed, &IQEQueryOptions::get_UseRobustPlan,
          &IQEQueryOptions::get_MaintainPre9Behaviour, &IQEQueryOptions::get_LinkOrderingEnforced}) {
        EXPECT_EQ(S_OK, (options.p->*getter)(&flag));
        EXPECT_EQ(VARIANT_FALSE, flag);
    }
    // Starts at 1 while buildQuery() set 7, so the expected 0 can be neither the untouched
    // variable nor the saved query's setting.
    ULONG maxRecords = 1;
    EXPECT_EQ(S_OK, options->get_MaxRecordsToRead(&maxRecords));
    EXPECT_EQ(0u, maxRecords);
    // Reading the loaded query's rows needs its OpenRowset, which comes later.
    EXPECT_EQ(S_OK, loader->LoadFinished());
    EXPECT_EQ(S_OK, saver->SaveFinished());
}

// A query with nothing set saves both selection wrappers without a tree and untouched lists as
// empty ones, and loads back so.
TEST_P(QuerySaveTest, AnEmptyQueryLoadsEmpty) {
    const SaveCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(build());
    ASSERT_EQ(S_OK, session_->CreateQueryInfo(&query));
    CComPtr<IQESessionSaver> saver;
    const SavedBytes bytes = zxtest::saveObjects(session_, zxtest::objectArray({query.p}),
                                                 c.format, c.options, c.destination,
                                                 std::addressof(saver));
    ASSERT_FALSE(bytes.empty());
    if (c.format == QESaveFormat_Xml) {
        const std::string text(bytes.begin(), bytes.end());
        size_t wrappers = 0;
        // Counts the wrappers by their opening tag, going on one character after the last hit. Two
        // are expected, one for the record selection and one for the group selection.
        for (size_t at = text.find("<HasRangeInfo"); at != std::string::npos;
             at = text.find("<HasRangeInfo", at + 1)) {
            ++wrappers;
            // Looks at the 40 characters from the start of the tag, which is where the wrapper's
            // value is expected; the word true there would claim that a tree follows. Near the end
            // of the text substr simply returns fewer characters.
            EXPECT_EQ(std::string::npos, text.substr(at, 40).find("true"));
        }
        EXPECT_EQ(2u, wrappers);
    }
    CComPtr<IQESession2> fresh = newSession();
    CComPtr<IQESessionLoader> loader = zxtest::loadBytes(fresh, bytes, c.format, c.destination);
    ASSERT_TRUE(loader);
    CComPtr<IQEQueryInfo> loaded = zxtest::loadedCounterpart<IQEQueryInfo>(saver, loader, query);
    ASSERT_TRUE(loaded);
    for (const auto getter : {&IQEQueryInfo::get_RangeInfo, &IQEQueryInfo::get_GroupRangeInfo}) {
        CComPtr<IQERangeInfoNode> tree;
        // An absent tree is reported as a failure and not as success with a null pointer, the same
        // way a loaded link without fields answers.
        EXPECT_EQ(E_FAIL, (loaded.p->*getter)(&tree));
        zxtest::takeRaised();
    }
    for (const auto getter : {&IQEQueryInfo::get_RequiredFields, &IQEQueryInfo::get_GroupFields,
                              &IQEQueryInfo::get_DetailFields}) {
        LONG count = -1;
        EXPECT_EQ(S_OK, fields(getter, loaded)->get_Count(&count));
        EXPECT_EQ(0, count);
    }
    CComPtr<IQESortFields> sorts;
    ASSERT_EQ(S_OK, loaded->get_SortFields(&sorts));
    LONG count = -1;
    EXPECT_EQ(S_OK, sorts->get_Count(&count));
    EXPECT_EQ(0, count);
}

// Objects of a query handed to the saver directly get save ids but no place of their own: the
// session's summary fields hold only summary fields and its links only links.
TEST_P(QuerySaveTest, TheSessionsSetsHoldOnlyTheirOwnKind) {
    const SaveCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(buildQuery());
    CComPtr<IQESortFields> sorts;
    ASSERT_EQ(S_OK, query->get_SortFields(&sorts));
    CComPtr<IQESortField> sort;
    ASSERT_EQ(S_OK, sorts->get_Item(CComVariant(int32_t(0)), &sort));
    CComPtr<IQEParameterValues> values;
    ASSERT_EQ(S_OK, query->get_ParameterInputValues(&values));
    CComPtr<IQEParameterValue> value;
    ASSERT_EQ(S_OK, values->get_Item(CComVariant(int32_t(0)), &value));
    CComPtr<IQETopNInfos> settings;
    ASSERT_EQ(S_OK, query->get_TopNInfos(&settings));
    CComPtr<IQETopNInfo> setting;
    ASSERT_EQ(S_OK, settings->get_Item(0, &setting));
    CComPtr<IQESessionSaver> saver;
    // The sort field, the parameter value and the top-N setting stand before the query that owns
    // them, so the saver meets them on their own first and then again as parts of the query.
    const SavedBytes bytes = zxtest::saveObjects(
        session_, zxtest::objectArray({sort.p, value.p, setting.p, query.p}), c.format,
        c.options, c.destination, std::addressof(saver));
    ASSERT_FALSE(bytes.empty());
    if (c.format == QESaveFormat_Xml) {
        const std::string text(bytes.begin(), bytes.end());
        for (const char* set : {"SummaryFields", "Links"}) {
            // Takes the last opening tag of that name as the session's own set; the name may occur
            // earlier too, as a query has links of its own. It is searched without the closing
            // bracket, so attributes may follow. If nothing is found, the next search starts at
            // npos and finds nothing either, and the asserts stop the test before substr.
            const size_t begin = text.rfind(std::string("<") + set);
            const size_t end = text.find(std::string("</") + set + ">", begin);
            ASSERT_NE(std::string::npos, begin) << set;
            ASSERT_NE(std::string::npos, end) << set;
            const std::string inside = text.substr(begin, end - begin);
            // The first three kinds belong in neither set. The fourth depends on the set:
            // searching SummaryFields for its own kind would hit its opening tag, and so would
            // searching Links for the prefix <Link. The string_view makes the comparison one of
            // characters instead of pointers.
            for (const char* foreign : {"<SortField", "<ParameterValue", "<TopNInfo",
                                        std::string_view(set) == "Links" ? "<SummaryField"
                                                                         : "<Link"})
                EXPECT_EQ(std::string::npos, inside.find(foreign)) << set << " " << foreign;
        }
    }
    CComPtr<IQESession2> fresh = newSession();
    CComPtr<IQESessionLoader> loader = zxtest::loadBytes(fresh, bytes, c.format, c.destination);
    ASSERT_TRUE(loader);
    EXPECT_TRUE(zxtest::loadedCounterpart<IQEQueryInfo>(saver, loader, query));
}

// What could not be loaded again stops the save of a query: a selection tree that contains
// itself, a sort field without a field, a link from a field that cannot be persisted.
TEST_P(QuerySaveTest, QueriesThatCouldNotLoadStopTheSave) {
    const SaveCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(build());
    // Three queries, each with a single defect, so that a refusal can be put down to that defect:
    // a tree that contains itself, a sort entry without a field and a link from a mock field.
    CComPtr<IQEQueryInfo> cyclic, unsorted, foreignLink;
    ASSERT_EQ(S_OK, session_->CreateQueryInfo(&cyclic));
    ASSERT_EQ(S_OK, session_->CreateQueryInfo(&unsorted));
    ASSERT_EQ(S_OK, session_->CreateQueryInfo(&foreignLink));
    // A mock stands for a field that did not come from the engine. NiceMock keeps calls without an
    // expectation from filling the output with warnings.
    CComPtr<IQEField> notPersistable(new ::testing::NiceMock<zxtest::MockField>);
    ASSERT_EQ(S_OK, session_->CreateLink(&link));
    ASSERT_EQ(S_OK, link->put_FromField(notPersistable));
    ASSERT_EQ(S_OK, link->put_ToField(customerName));
    CComPtr<IQELinks> links;
    ASSERT_EQ(S_OK, foreignLink->get_Links(&links));
    ASSERT_EQ(S_OK, links->Add(link));
    CComPtr<IQERangeInfoNode> loop = node(QERange_AndNode);
    CComPtr<IQERangeInfoNodes> children;
    ASSERT_EQ(S_OK, loop->get_ChildNodes(&children));
    // Makes the node its own child. The setter and the list accept this, so it is up to Save to
    // notice the loop instead of following it without end.
    ASSERT_EQ(S_OK, children->Add(loop));
    ASSERT_EQ(S_OK, cyclic->put_RangeInfo(loop));
    CComPtr<IQESortFields> sorts;
    ASSERT_EQ(S_OK, unsorted->get_SortFields(&sorts));
    // The sort list's Add takes a field with its direction, so an entry without a field is made
    // through the implementation class, with a null pointer in place of the field, and put in with
    // append().
    CQESortField* fieldless = nullptr;
    ASSERT_EQ(S_OK, CQESortField::CreateInstance(&fieldless, static_cast<CQESession*>(
                                                     static_cast<IQESession*>(session_.p)),
                                                 nullptr, true));
    CComPtr<IQESortField> held;
    held.Attach(fieldless);
    ASSERT_EQ(S_OK, static_cast<CQESortFields*>(sorts.p)->append(held));
    for (IQEQueryInfo* refused : {cyclic.p, unsorted.p, foreignLink.p}) {
        CComPtr<IQESessionSaver> saver;
        ASSERT_EQ(S_OK, session_->CreateSessionSaver(&saver));
        CComPtr<zxtest::MemoryIStream> stream;
        stream.Attach(zxtest::MemoryIStream::create());
        ASSERT_EQ(S_OK, saver->put_Stream(stream));
        // The three defects share one result, E_UNEXPECTED. The format comes from the parameter
        // and may be a combination of flags, hence the cast; destination and options are fixed to
        // a memory stream and the defaults.
        EXPECT_EQ(E_UNEXPECTED, saver->Save(zxtest::objectArray({refused}),
                                            QESaveFormatEnum(c.format), QESave_Default));
        zxtest::takeRaised();
    }
    // Takes the node out of its own child list again. While it is in there, the node and the list
    // keep each other referenced, and neither would be released when the test ends.
    ASSERT_EQ(S_OK, children->Remove(CComVariant(int32_t(0))));
}

// Three cases for the four parameterized query tests, which gives twelve runs. They cover the
// formats with default options; complete table information is left to the suite below.
INSTANTIATE_TEST_SUITE_P(
    Formats, QuerySaveTest,
    ::testing::Values(SaveCase{"Tslv", QESaveFormat_Tslv, QESave_Default, Destination::Stream},
                      SaveCase{"Xml", QESaveFormat_Xml, QESave_Default, Destination::Stream},
                      SaveCase{"Layers", kAllLayers, QESave_Default, Destination::File}),
    [](const ::testing::TestParamInfo<SaveCase>& param) { return std::string(param.param.name); });

// Pairs each of the three formats with both table options and switches the destination between the
// two, so each format is written once to a file and once to a stream. The case name closes the
// test name, as in Formats/SessionSaveFormatsTest.LinksLoadWithTheirFields/XmlCompleteFile.
INSTANTIATE_TEST_SUITE_P(
    Formats, SessionSaveFormatsTest,
    ::testing::Values(
        SaveCase{"TslvDefaultFile", QESaveFormat_Tslv, QESave_Default, Destination::File},
        SaveCase{"TslvCompleteStream", QESaveFormat_Tslv, QESave_CompleteTableInfo,
                 Destination::Stream},
        SaveCase{"XmlDefaultStream", QESaveFormat_Xml, QESave_Default, Destination::Stream},
        SaveCase{"XmlCompleteFile", QESaveFormat_Xml, QESave_CompleteTableInfo,
                 Destination::File},
        SaveCase{"LayersDefaultStream", kAllLayers, QESave_Default, Destination::Stream},
        SaveCase{"LayersCompleteFile", kAllLayers, QESave_CompleteTableInfo, Destination::File}),
    [](const ::testing::TestParamInfo<SaveCase>& param) { return std::string(param.param.name); });

} // namespace
