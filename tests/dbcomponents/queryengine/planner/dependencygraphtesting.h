// The fixture of the dependency graph's tests: tables entered with the records the planner makes
// for them under one-letter names, joins on their "id" fields, graphs and driver trees that live
// as long as the test, table sets named by letters and a dependency described as
// "id:all/own/foreign>dependsOn". SplitRuleTest adds real SQLite tables of one or two files.
#ifndef ZX_TESTS_DEPENDENCYGRAPHTESTING_H
#define ZX_TESTS_DEPENDENCYGRAPHTESTING_H

#include "catalogtesting.h"
#include "dberrorinfo.h"
#include "jointesting.h"
#include "makedblinktree.h"
#include "makedbtableinfo.h"
#include "qedependencygraph.h"
#include "qejointree.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zxtest {

class DependencyGraphTest : public JoinTreeFixture<CatalogTest> {
protected:
    void TearDown() override {
        ReleaseDbErrorInfo(chain_);
        graphs_.clear();
        trees_.clear();
        records_.reset();
        JoinTreeFixture::TearDown();
    }

    // Enters the table under a one-letter name with the record the planner makes for it; a
    // mock table gets an empty record. linkable false: the record of a table that cannot be
    // linked.
    IQETable* enter(char name, CComPtr<IQETable> table, bool linkable = true,
                    DbRecordPtr<DbTableInfo> record = nullptr) {
        if (!record) {
            record = NewDbRecord<DbTableInfo>(InitDbTableInfo);
            if (!mocks_.count(table.p))
                EXPECT_EQ(S_OK, MakeDbTableInfo(table, record.get()));
            else
                record->isLinkable = 1;
        }
        if (!linkable)
            record->isLinkable = 0;
        EXPECT_EQ(S_OK, records_->add(table, std::move(record)));
        names_[table.p] = name;
        fields_[name] = fieldOf(table, u"id");
        return table;
    }
    IQETable* enterMock(char name, bool linkable = true) {
        CComPtr<IQETable> table = mockTable();
        mocks_[table.p] = true;
        return enter(name, table, linkable);
    }
    IQETable* table(char name) {
        for (const auto& [t, n] : names_)
            if (n == name)
                return t;
        return nullptr;
    }
    // An inner (or other) join of two sides on name1.id = name2.id.
    CComPtr<IQEJoinNode> link(JoinSide from, JoinSide to, char left, char right,
                              QEJoinTypeEnum type = QEInnerJoin) {
        return join(type, from, to, equal(fields_[left], fields_[right]));
    }
    CComPtr<IQEJoinNode> link(char from, char to, QEJoinTypeEnum type = QEInnerJoin) {
        return link(table(from), table(to), from, to, type);
    }

    QEDependencyGraph& graph(bool xData, bool keepTogether = false) {
        graphs_.push_back(
            std::make_unique<QEDependencyGraph>(owner(), xData, *records_, keepTogether));
        return *graphs_.back();
    }
    DbLinkTreeNode* driverTree(IQEJoinNode* tree) {
        trees_.push_back(NewDbRecord<DbLinkTreeNode>(InitDbLinkTreeNode));
        EXPECT_EQ(S_OK, MakeDbLinkTree(tree, *trees_.back(), *owner(), records_->tableMap()))
            << utf8Of(takeRaised().message);
        return trees_.back().get();
    }
    DbResult build(QEDependencyGraph& g, IQEJoinNode* tree) {
        return g.Build(driverTree(tree), chain_);
    }

    QETableRecordSet set(const std::string& names) {
        QETableRecordSet s;
        for (char name : names)
            s.insert(*records_->find(table(name)));
        return s;
    }
    std::string namesOf(const QETableRecordSet& s) {
        std::string text;
        for (const QETableRecordRef& ref : s)
            text += names_[records_->tableOf(ref)];
        return text;
    }
    // "id:all/own/foreign>dependsOn" for each dependency, sets in set order.
    std::vector<std::string> describe(const QEDependencyGraph& g) {
        std::vector<std::string> all;
        for (const auto& d : g.getDependencies()) {
            std::string text = std::to_string(d->id) + ":" + namesOf(d->allTables) + "/" +
                               namesOf(d->ownTables) + "/" + namesOf(d->foreignTables);
            for (size_t i = 0; i < d->dependsOn.size(); ++i) {
                text += i ? "," : ">";
                text += std::to_string(d->dependsOn[i]);
            }
            all.push_back(text);
        }
        return all;
    }
    using Descriptions = std::vector<std::string>;

    std::unique_ptr<QETableRecords> records_ = std::make_unique<QETableRecords>();
    std::map<IQETable*, char> names_;
    std::map<IQETable*, bool> mocks_;
    std::map<char, CComPtr<IQEField>> fields_;
    std::vector<DbRecordPtr<DbLinkTreeNode>> trees_;
    std::vector<std::unique_ptr<QEDependencyGraph>> graphs_;
    DbErrorInfo* chain_ = nullptr;
};

// Cross-data mode over real connections.
class SplitRuleTest : public DependencyGraphTest {
protected:
    // A second SQLite file with a table of its own.
    CComPtr<IQETable> otherFileTable() {
        if (!other_)
            other_ = openSqlite(sqliteFile("second.db", "CREATE TABLE regions (id INTEGER);"));
        return tableOf(other_, u"regions");
    }
    CComPtr<IQETable> sampleTable(const char16_t* name) {
        if (!sample_)
            sample_ = openSqlite();
        return tableOf(sample_, name);
    }

    CComPtr<IQEConnection> sample_, other_;
};

} // namespace zxtest

#endif
