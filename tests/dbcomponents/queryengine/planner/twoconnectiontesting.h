// Test support for queries over two connections: the SQLite sample database and a second
// SQLite file with a table of regions, the links between their fields, and capabilities of a
// connection turned off as a narrower driver reports them.
#ifndef ZX_TESTS_TWOCONNECTIONTESTING_H
#define ZX_TESTS_TWOCONNECTIONTESTING_H

#include "qeconnection.h"
#include "qeproperties.h"
#include "queryinfotesting.h"

#include "atl/comvariant.h"
#include "iqelink.h"
#include "iqelinks.h"
#include "iqeproperties.h"

#include <gtest/gtest.h>

#include <string>

namespace zxtest {

class TwoConnectionQueryTest : public QueryInfoTest {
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

    CComPtr<IQETable> regions() { return tableOf(other_, u"regions"); }
    CComPtr<IQEField> regionField(const char16_t* name) { return fieldOf(regions(), name); }
    // The field of that name of a table.
    static CComPtr<IQEField> fieldOf(IQETable* table, const char16_t* name) {
        CComPtr<IQEField> field;
        EXPECT_EQ(S_OK, fieldsOf(table)->get_Item(CComVariant(name), &field)) << utf8Of(name);
        return field;
    }

    CComPtr<IQELink> addLink(IQEQueryInfo* query, IQEField* from, IQEField* to,
                             QELinkOperatorEnum linkOperator = QEEqualLink,
                             QEJoinTypeEnum joinType = QELeftOuterJoin) {
        CComPtr<IQELink> link;
        EXPECT_EQ(S_OK, session_->CreateLink(&link));
        EXPECT_EQ(S_OK, link->put_FromField(from));
        EXPECT_EQ(S_OK, link->put_ToField(to));
        EXPECT_EQ(S_OK, link->put_LinkOperator(linkOperator));
        EXPECT_EQ(S_OK, link->put_JoinType(joinType));
        CComPtr<IQELinks> links;
        EXPECT_EQ(S_OK, query->get_Links(&links));
        EXPECT_EQ(S_OK, links->Add(link));
        return link;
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

    static std::u16string serverOf(IQEConnection* connection) {
        return textOf<IQEConnection>(connection, &IQEConnection::get_ServerName);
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

    CComPtr<IQEConnection> other_;
};

} // namespace zxtest

#endif
