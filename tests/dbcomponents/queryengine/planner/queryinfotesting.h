// Test support for query infos: a session with an open connection on the SQLite sample database,
// query infos made through IQESession as a client makes them, and the sample's tables and fields.
#ifndef ZX_TESTS_QUERYINFOTESTING_H
#define ZX_TESTS_QUERYINFOTESTING_H

#include "catalogtesting.h"
#include "qequeryinfo.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "iqefields.h"
#include "iqeparameter.h"
#include "iqeparameters.h"
#include "iqequeryinfo.h"
#include "iqerangeinfonode.h"
#include "iqerangeinfonodes.h"
#include "iqesummaryfield.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace zxtest {

class QueryInfoTest : public CatalogTest {
protected:
    void SetUp() override {
        CatalogTest::SetUp();
        sample_ = openSqlite();
    }
    void TearDown() override {
        sample_ = nullptr;
        CatalogTest::TearDown();
    }

    CComPtr<IQEQueryInfo> newQuery() {
        CComPtr<IQEQueryInfo> query;
        EXPECT_EQ(S_OK, session_->CreateQueryInfo(&query));
        return query;
    }
    static CQEQueryInfo* objectOf(IQEQueryInfo* query) { return static_cast<CQEQueryInfo*>(query); }

    // The field of that name of a table of the sample database.
    CComPtr<IQEField> sampleField(const char16_t* table, const char16_t* name) {
        CComPtr<IQEField> field;
        EXPECT_EQ(S_OK, fieldsOf(tableOf(sample_, table))->get_Item(CComVariant(name), &field))
            << utf8Of(name);
        return field;
    }
    // A new summary field of the session, without a summarized field.
    CComPtr<IQEField> summaryField(IQEField* summarized = nullptr) {
        CComPtr<IQESummaryField> summary;
        EXPECT_EQ(S_OK, session_->CreateSummaryField(&summary));
        if (summarized) {
            EXPECT_EQ(S_OK, summary->put_SummarizedField(summarized));
        }
        return CComPtr<IQEField>(summary.p);
    }
    CComPtr<IQETable> sampleTable(const char16_t* name) { return tableOf(sample_, name); }
    // A new input parameter of the table (none for a connection parameter), a 32-bit integer.
    CComPtr<IQEParameter> newParameter(const char16_t* name, IQETable* table = nullptr) {
        CComPtr<IQEParameters> parameters;
        EXPECT_EQ(S_OK, session_->CreateParameters(&parameters));
        CComPtr<IQEParameter> made;
        EXPECT_EQ(S_OK, parameters->MakeParameterWithId(
                            table, CComBSTR(name), CComBSTR(name), CComBSTR(u""), QEInputParameter,
                            QEInt32sValue, 4, 0, VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE,
                            CComVariant(), &made));
        return made;
    }

    static CComPtr<IQEFields> collection(IQEQueryInfo* query,
                                         HRESULT (STDMETHODCALLTYPE IQEQueryInfo::*getter)(
                                             IQEFields**)) {
        CComPtr<IQEFields> fields;
        EXPECT_EQ(S_OK, (query->*getter)(&fields));
        return fields;
    }
    static void addAll(IQEFields* fields, std::initializer_list<IQEField*> items) {
        for (IQEField* item : items)
            EXPECT_EQ(S_OK, fields->Add(item));
    }

    // Selection trees of the session.
    CComPtr<IQERangeInfoNode> rangeNode(IQEField* field, const CComVariant& value) {
        CComPtr<IQERangeInfoNode> node;
        EXPECT_EQ(S_OK, session_->CreateRangeInfoNode(&node));
        if (field) {
            EXPECT_EQ(S_OK, node->put_Field(field));
        }
        EXPECT_EQ(S_OK, node->put_Value(value));
        return node;
    }
    CComPtr<IQERangeInfoNode> parentNode(QERangeNodeTypeEnum type,
                                         std::initializer_list<IQERangeInfoNode*> children) {
        CComPtr<IQERangeInfoNode> node;
        EXPECT_EQ(S_OK, session_->CreateRangeInfoNode(&node));
        EXPECT_EQ(S_OK, node->put_NodeType(type));
        CComPtr<IQERangeInfoNodes> nodes;
        EXPECT_EQ(S_OK, node->get_ChildNodes(&nodes));
        for (IQERangeInfoNode* child : children)
            EXPECT_EQ(S_OK, nodes->Add(child));
        return node;
    }

    CComPtr<IQEConnection> sample_;
};

} // namespace zxtest

#endif
