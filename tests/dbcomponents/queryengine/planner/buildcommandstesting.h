// Test support for the command texts of whole queries: a second SQLite file next to the sample
// database, links between them, and BuildCommands' answer as a list of texts.
#ifndef ZX_TESTS_BUILDCOMMANDSTESTING_H
#define ZX_TESTS_BUILDCOMMANDSTESTING_H

#include "queryinfotesting.h"

#include "atl/comvariant.h"
#include "iqelink.h"
#include "iqeproperties.h"
#include "qeconnection.h"
#include "qeproperties.h"
#include "iqelinks.h"
#include "win/oleauto.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zxtest {

// What the SQLite driver writes for the nodes of twoConnectionQuery, without a selection.
inline const std::u16string kCustomersCommand =
    u"SELECT \"customers\".\"name\" AS \"name\", \"customers\".\"id\" AS \"id\" "
    u"FROM \"main\".\"customers\" AS \"customers\"";
inline const std::u16string kRegionsCommand =
    u"SELECT \"regions\".\"name\" AS \"name\", \"regions\".\"customer_id\" AS "
    u"\"customer_id\" FROM \"main\".\"regions\" AS \"regions\"";

class BuildCommandsTest : public QueryInfoTest {
protected:
    void SetUp() override {
        QueryInfoTest::SetUp();
        other_ = openSqlite(sqliteFile(
            "regions.db", "CREATE TABLE regions (id INTEGER PRIMARY KEY, customer_id INTEGER, "
                          "name TEXT);"));
    }
    void TearDown() override {
        other_ = nullptr;
        QueryInfoTest::TearDown();
    }

    CComPtr<IQEField> regionField(const char16_t* name) {
        return fieldOf(tableOf(other_, u"regions"), name);
    }
    void addLink(IQEQueryInfo* query, IQEField* from, IQEField* to,
                 QELinkOperatorEnum linkOperator = QEEqualLink) {
        CComPtr<IQELink> link;
        ASSERT_EQ(S_OK, session_->CreateLink(&link));
        ASSERT_EQ(S_OK, link->put_FromField(from));
        ASSERT_EQ(S_OK, link->put_ToField(to));
        ASSERT_EQ(S_OK, link->put_LinkOperator(linkOperator));
        ASSERT_EQ(S_OK, link->put_JoinType(QELeftOuterJoin));
        CComPtr<IQELinks> links;
        ASSERT_EQ(S_OK, query->get_Links(&links));
        ASSERT_EQ(S_OK, links->Add(link));
    }
    // customers.name and regions.name, linked from customers.id to regions.customer_id.
    CComPtr<IQEQueryInfo> twoConnectionQuery(QELinkOperatorEnum linkOperator = QEEqualLink) {
        CComPtr<IQEQueryInfo> query = newQuery();
        addAll(collection(query, &IQEQueryInfo::get_RequiredFields),
               {sampleField(u"customers", u"name"), regionField(u"name")});
        addLink(query, sampleField(u"customers", u"id"), regionField(u"customer_id"),
                linkOperator);
        return query;
    }
    CComPtr<IQEQueryInfo> oneTableQuery() {
        CComPtr<IQEQueryInfo> query = newQuery();
        addAll(collection(query, &IQEQueryInfo::get_RequiredFields),
               {sampleField(u"customers", u"name"), sampleField(u"customers", u"city")});
        return query;
    }
    // Turns a capability of the connection off, as a driver without it reports it.
    static void narrow(IQEConnection* connection, uint32_t nameId, uint32_t descriptionId) {
        CComPtr<IQEProperties> properties;
        ASSERT_EQ(S_OK, connection->get_Properties(&properties));
        ASSERT_EQ(S_OK, static_cast<CQEConnection*>(connection)
                            ->peekCapabilityProperties()
                            ->addStandardProperty(nameId, descriptionId, QEBooleanValue,
                                                  CComVariant(false), true, false, true));
    }
    // The field of that name of a table.
    static CComPtr<IQEField> fieldOf(IQETable* table, const char16_t* name) {
        CComPtr<IQEField> field;
        EXPECT_EQ(S_OK, fieldsOf(table)->get_Item(CComVariant(name), &field)) << utf8Of(name);
        return field;
    }
    static std::u16string serverOf(IQEConnection* connection) {
        return textOf<IQEConnection>(connection, &IQEConnection::get_ServerName);
    }

    // BuildCommands' texts; the VARIANT type it gave in *type.
    static std::vector<std::u16string> commandsOf(IQEQueryInfo* query, VARIANT_BOOL forDisplay,
                                                  VARTYPE* type = nullptr) {
        CComVariant commands;
        const HRESULT hr = query->BuildCommands(forDisplay, &commands);
        EXPECT_EQ(S_OK, hr) << utf8Of(takeRaised().message);
        if (type)
            *type = commands.vt;
        std::vector<std::u16string> texts;
        if (commands.vt == VT_BSTR) {
            texts.emplace_back(commands.bstrVal ? commands.bstrVal : u"",
                               SysStringLen(commands.bstrVal));
        } else if (commands.vt == (VT_ARRAY | VT_BSTR)) {
            LONG lower = 0;
            LONG upper = -1;
            SafeArrayGetLBound(commands.parray, 1, &lower);
            SafeArrayGetUBound(commands.parray, 1, &upper);
            for (LONG i = lower; i <= upper; ++i) {
                BSTR text = nullptr;
                EXPECT_EQ(S_OK, SafeArrayGetElement(commands.parray, &i, &text));
                texts.push_back(takeText(text));
            }
        }
        return texts;
    }

    CComPtr<IQEConnection> other_;
};

} // namespace zxtest

#endif
