// The rowset XML export of driver rowsets whose children find their rows by the parent's link
// values (child lookups, one parent record at a time and in batches): each parent row holds
// exactly the child rows the hand-written SQL gives for its link value, numbered from 1.
#include "driverrowsettesting.h"
#include "rowsetxmltesting.h"

#include "configkeys.h"
#include "registryvalues.h"

#include "iqelinknode.h"
#include "iqerowsethierarchy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace zxtest;
using sqlitetest::handRows;
using sqlitetest::Rows;

// Neither the export nor the SQL here promises an order, so both sides are sorted as text before
// comparing. Missing or duplicate rows still show up.
Rows sorted(Rows rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
}

class LinkedExportTest : public DriverRowsetTest {
protected:
    // Runs even when an ASSERT ends the test early, so the batch settings don't reach later tests.
    void TearDown() override {
        for (const char16_t* name : {u"BatchLookupEnabledDrvNames", u"BatchLookupCacheSizeList"})
            deleteRegistryValue(HKEY_CURRENT_USER, kDatabaseKey, name);
        DriverRowsetTest::TearDown();
    }
    // A connection to the sample database whose batch lookups take `batch` values (0: off).
    CComPtr<IQEConnection> sampleWithBatches(uint32_t batch) {
        // With 0 nothing is written, and nothing is deleted either: values from an earlier call
        // stay until TearDown. The case without batches must therefore come first in a test.
        if (batch > 0) {
            setRegistryText(HKEY_CURRENT_USER, kDatabaseKey, u"BatchLookupEnabledDrvNames",
                            u"zxdb_sqlite.dll");
            setRegistryText(HKEY_CURRENT_USER, kDatabaseKey, u"BatchLookupCacheSizeList",
                            utf16Of(std::to_string(batch)));
        }
        return openSqlite();
    }
};

TEST_F(LinkedExportTest, EachParentRowHoldsTheChildRowsOfItsLinkValue) {
    const std::vector<XsdColumn> customerColumns = {{"id", "long"}, {"name", "string"}};
    // These are element names of the export, so the id of orders is expected as id_2. A name that
    // doesn't match would give "NULL" in sqlRowsOf and an unexpected element.
    const std::vector<XsdColumn> orderColumns = {
        {"id_2", "long"}, {"customer_id", "long"}, {"status", "string"}};
    // For the 6 customers, 0 leaves batches off, 2 is too small to take all the link values at
    // once, and 100 exceeds them.
    for (const uint32_t batch : {0u, 2u, 100u}) {
        SCOPED_TRACE(batch);
        CComPtr<IQEConnection> sample = sampleWithBatches(batch);
        CComPtr<IQEField> customerId = fieldOf(sample, u"customers", u"id");
        CComPtr<IQERowset> customers =
            openRowset(sample, tablesQuery({customerId, fieldOf(sample, u"customers", u"name")}));
        CComPtr<IQEField> orderCustomer = fieldOf(sample, u"orders", u"customer_id");
        CComPtr<IQERowset> orders = openRowset(
            sample, tablesQuery({fieldOf(sample, u"orders", u"id"), orderCustomer,
                                 fieldOf(sample, u"orders", u"status")}));
        ASSERT_TRUE(customers && orders);
        ASSERT_EQ(S_OK, customers->put_Name(CComBSTR(u"Customers")));
        ASSERT_EQ(S_OK, orders->put_Name(CComBSTR(u"Orders")));
        CComQIPtr<IQERowsetHierarchy> hierarchy(customers);
        ASSERT_TRUE(hierarchy);
        ASSERT_EQ(S_OK, hierarchy->AttachChildRowset(
                            orders, link(customerId, QEEqualLink, orderCustomer)));
        // Called on the top rowset after the child is attached with its link and before the export
        // reads rows, for batch 0 as well.
        ASSERT_EQ(S_OK, objectOf(customers)->initRootBatchLookup());

        const XmlElement root = parseXml(
            exportToMemory(owner(), customers, {.rowNumbers = true, .children = true}));
        EXPECT_EQ(customerColumns, topColumnsOf(root));
        // Naming Orders lets the nested rows follow the declared columns; otherwise each would be
        // reported as unexpected.
        EXPECT_EQ(sorted(handRows("SELECT id, name FROM customers", ZXSQLITE_SAMPLE_DB)),
                  sorted(sqlRowsOf(root, "Customers", customerColumns, {"Orders"})));
        const auto rows = root.childrenNamed("Customers");
        ASSERT_EQ(6u, rows.size());
        size_t nested = 0;
        for (const XmlElement* customer : rows) {
            // The link value comes from the exported row itself, so the check doesn't depend on
            // the order of the customers.
            const std::string id = customer->childrenNamed("id").at(0)->text;
            // A customer without orders passes with both sides empty.
            EXPECT_EQ(sorted(handRows("SELECT id, customer_id, status FROM orders WHERE "
                                      "customer_id = " + id,
                                      ZXSQLITE_SAMPLE_DB)),
                      sorted(sqlRowsOf(*customer, "Orders", orderColumns)))
                << "customer " << id;
            const auto children = customer->childrenNamed("Orders");
            // Numbers are checked in document order and start again under each customer: the first
            // child has "1", the second "2".
            for (size_t i = 0; i < children.size(); ++i)
                EXPECT_EQ(std::to_string(i + 1), children[i]->attribute("rowNumber"));
            nested += children.size();
        }
        // The total guards against the loop passing on empty lists alone.
        EXPECT_EQ(7u, nested) << "every order with a customer, once";
        takeRaised();
    }
}

} // namespace
