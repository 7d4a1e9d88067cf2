// Test support for join and link trees: nodes made through the session's factories, join
// nodes over tables or subtrees, comparisons of two fields, And nodes and the unknown node that
// stands for no condition; tables and database fields that only need an identity.
#ifndef ZX_TESTS_JOINTESTING_H
#define ZX_TESTS_JOINTESTING_H

#include "mockcatalog.h"
#include "qedatabasefield.h"
#include "sessiontesting.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "iqejoinnode.h"
#include "iqelinknode.h"
#include "zxdb_shared/zxdb_dbapi.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <string>

namespace zxtest {

// The letters and digits of a case's description, as the name of a parameterised test.
inline std::string caseNameOf(const char* description) {
    std::string name;
    for (const char* p = description; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p)))
            name += *p;
    return name;
}

// A side of a join node: a table or a subtree.
struct JoinSide {
    JoinSide(IQETable* t) : table(t) {}
    JoinSide(IQEJoinNode* n) : subtree(n) {}
    JoinSide(const CComPtr<IQETable>& t) : table(t.p) {}
    JoinSide(const CComPtr<IQEJoinNode>& n) : subtree(n.p) {}
    JoinSide(std::nullptr_t) {}
    IQETable* table = nullptr;
    IQEJoinNode* subtree = nullptr;
};

// The builders over a fixture that has a session (session_, owner()).
template <class Base>
class JoinTreeFixture : public Base {
protected:
    CComPtr<IQEJoinNode> joinNode() {
        CComPtr<IQEJoinNode> node;
        EXPECT_EQ(S_OK, this->session_->CreateJoinNode(&node));
        return node;
    }
    CComPtr<IQELinkNode> linkNode() {
        CComPtr<IQELinkNode> node;
        EXPECT_EQ(S_OK, this->session_->CreateLinkNode(&node));
        return node;
    }
    CComPtr<IQEJoinNode> join(QEJoinTypeEnum type, JoinSide from, JoinSide to,
                              IQELinkNode* links) {
        CComPtr<IQEJoinNode> node = joinNode();
        node->put_JoinType(type);
        put(node, from, true);
        put(node, to, false);
        node->put_Links(links);
        return node;
    }
    // A table linked to nothing.
    CComPtr<IQEJoinNode> single(IQETable* table) {
        CComPtr<IQEJoinNode> node = joinNode();
        node->put_JoinType(QEInnerJoin);
        node->put_FromTable(table);
        return node;
    }
    CComPtr<IQELinkNode> compare(QELinkOperatorEnum op, IQEField* from, IQEField* to) {
        CComPtr<IQELinkNode> node = linkNode();
        node->put_LinkOperator(op);
        node->put_FromField(from);
        node->put_ToField(to);
        return node;
    }
    CComPtr<IQELinkNode> equal(IQEField* from, IQEField* to) {
        return compare(QEEqualLink, from, to);
    }
    CComPtr<IQELinkNode> both(IQELinkNode* from, IQELinkNode* to) {
        CComPtr<IQELinkNode> node = linkNode();
        node->put_LinkOperator(QEAndLink);
        node->put_FromSubTree(from);
        node->put_ToSubTree(to);
        return node;
    }
    // The node that stands for no condition.
    CComPtr<IQELinkNode> unknown() { return linkNode(); }

    static CComPtr<IQETable> mockTable() {
        return CComPtr<IQETable>(new ::testing::NiceMock<MockTable>);
    }
    // A database field of the table.
    CComPtr<IQEField> fieldOf(IQETable* table, const char16_t* name = u"id",
                              uint32_t valueType = QEInt64sValue) {
        DbFieldInfo record;
        InitDbFieldInfo(&record);
        record.fieldName = DuplicateWideString(name);
        record.valueType = valueType;
        CQEDatabaseField* made = nullptr;
        EXPECT_EQ(S_OK, CQEDatabaseField::CreateFromDriverInfo(&made, this->owner(), table, &record));
        FreeDbFieldInfoStrings(&record);
        return CComPtr<IQEField>(static_cast<IQEDatabaseField*>(made));
    }

    template <class Node, class Part>
    static CComPtr<Part> partOf(Node* node, HRESULT (STDMETHODCALLTYPE Node::*getter)(Part**)) {
        CComPtr<Part> part;
        (node->*getter)(&part);
        takeRaised();
        return part;
    }
    static QELinkOperatorEnum operatorOf(IQELinkNode* node) {
        QELinkOperatorEnum op = QEUnknownLink;
        EXPECT_EQ(S_OK, node->get_LinkOperator(&op));
        return op;
    }

private:
    static void put(IQEJoinNode* node, const JoinSide& side, bool from) {
        if (side.table)
            from ? node->put_FromTable(side.table) : node->put_ToTable(side.table);
        if (side.subtree)
            from ? node->put_FromSubTree(side.subtree) : node->put_ToSubTree(side.subtree);
    }
};

using JoinTreeTest = JoinTreeFixture<SessionTest>;

} // namespace zxtest

#endif
