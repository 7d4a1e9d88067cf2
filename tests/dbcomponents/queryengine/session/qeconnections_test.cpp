// A list of connections: empty from CreateConnections with the six columns of its schema, a
// connection added twice listed twice, a closed connection's row, and get_Connections as a
// snapshot of the session's connections.
#include "connectiontesting.h"
#include "schemarowsettesting.h"

#include "iqeconnections.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Fills and reads lists of connections, and shows that a list is a plain container apart from the
// session: what the caller adds stays until RemoveAll, and a list taken from the session does not
// follow later changes. Rows are checked by reading the list back as a schema rowset.
class ConnectionsTest : public zxtest::DriverConnectionTest {};

TEST_F(ConnectionsTest, AListTheCallerFills) {
    CComPtr<IQEConnection> connection = connect(u"zxdb_fake.dll");
    CComPtr<IQEConnections> list;
    ASSERT_EQ(S_OK, session_->CreateConnections(&list));
    // The empty list is read as well, because its name and columns must be there without any row.
    const zxtest::SchemaRows empty = zxtest::readSchema(list.p, connection.p);
    EXPECT_EQ("QEConnections", empty.name);
    EXPECT_EQ((std::vector<std::string>{"DatabaseDLL", "DatabaseType", "ServerName",
                                        "ConnectionString", "State", "CurrentDirectory"}),
              empty.columns);
    EXPECT_TRUE(empty.rows.empty());

    EXPECT_EQ(E_POINTER, list->Add(nullptr));
    ASSERT_EQ(S_OK, list->Add(connection));
    ASSERT_EQ(S_OK, list->Add(connection)) << "no duplicate check";
    LONG count = 0;
    ASSERT_EQ(S_OK, list->get_Count(&count));
    EXPECT_EQ(2, count);
    const zxtest::SchemaRows twice = zxtest::readSchema(list.p, connection.p);
    ASSERT_EQ(2u, twice.rows.size());
    // Both entries refer to one connection, so their rows agree in every column.
    EXPECT_EQ(twice.rows[0], twice.rows[1]);
    EXPECT_EQ("zxdb_fake.dll", twice.rows[0][0]);
    // Index 4 is the State column of the list above.
    EXPECT_EQ("1", twice.rows[0][4]) << "closed";

    ASSERT_EQ(S_OK, list->RemoveAll());
    ASSERT_EQ(S_OK, list->get_Count(&count));
    EXPECT_EQ(0, count);
}

TEST_F(ConnectionsTest, TheSessionsConnectionsAreASnapshot) {
    CComPtr<IQEConnection> first = connect();
    CComPtr<IQEConnections> snapshot;
    ASSERT_EQ(S_OK, session_->get_Connections(&snapshot));
    // Made after the snapshot was taken, so the snapshot stays at 1 while a new list shows 2.
    CComPtr<IQEConnection> second = connect();
    LONG count = 0;
    ASSERT_EQ(S_OK, snapshot->get_Count(&count));
    EXPECT_EQ(1, count);
    CComPtr<IQEConnections> now;
    ASSERT_EQ(S_OK, session_->get_Connections(&now));
    ASSERT_EQ(S_OK, now->get_Count(&count));
    EXPECT_EQ(2, count);
    EXPECT_NE(snapshot.p, now.p);
}

} // namespace
