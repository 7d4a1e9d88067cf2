// Connected objects: who keeps whom alive, and the order in which a tree is prepared and
// deleted. Each scenario is a script over nodes that a client holds one reference on from the
// start:
//   "P+C"  P.addChild(C)           "P-C"  P.releaseChild(C)   ("P-0": a null child)
//   "~C"   the client releases C   "C^"   C.disconnectFromParent(releaseParent = true)
// After each step the events (prepareForDeletion and destruction) that the step caused are
// compared.
#include "qeconnectedobject.h"

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Replays short scripts on trees of reference-counted nodes and checks after each step which nodes
// were prepared and destroyed, and in which order. The nodes write to one global event list,
// because a destroyed node can no longer be asked. The parameterized test creates all nodes of a
// scenario before its first step, and run turns the text of a step into calls. A script has to
// drop all client references by its end, since TearDown expects the module's lock count to be 0. A
// separate test covers references taken while a tree is being deleted.
struct ITestNode : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Ping() = 0;

protected:
    // Protected and not virtual: a node cannot be deleted through this interface, only by its last
    // release.
    ~ITestNode() = default;
};

} // namespace

ZX_DECLARE_IID(ITestNode, "5F8A3C61-0C57-4E43-9D1B-7A8F20C4E901")

namespace {

// Shared by all nodes and tests, so it is emptied before each test and each step; events left over
// would be counted for the wrong step.
std::vector<std::string> g_events;

class TestNode : public CComObjectRootEx<CComMultiThreadModel>,
                 public QEConnectedObject,
                 public ITestNode {
public:
    BEGIN_COM_MAP(TestNode)
    COM_INTERFACE_ENTRY(ITestNode)
    END_COM_MAP()

    ~TestNode() override { g_events.push_back("delete " + name); }
    HRESULT STDMETHODCALLTYPE Ping() override { return S_OK; }
    void prepareForDeletion() override { g_events.push_back("prepare " + name); }

    std::string name;
};

using Node = CComObject<TestNode>;

// The events must match exactly and in order; an empty list says that the step may not prepare or
// destroy anything.
struct Step {
    std::string op;
    std::vector<std::string> events;
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

// Lets the test framework print a scenario by its name instead of dumping its bytes.
std::ostream& operator<<(std::ostream& out, const Scenario& s) {
    return out << s.name;
}

class ConnectedObjectScenario : public ::testing::TestWithParam<Scenario> {
protected:
    void SetUp() override { g_events.clear(); }
    void TearDown() override {
        // A CComObject raises the module's lock count while it exists, so a value other than 0
        // means that a script left a node alive.
        EXPECT_EQ(0, g_AtlModule.GetLockCount()) << "every node is gone";
        g_events.clear();
    }

    Node* node(char name) {
        auto it = nodes_.find(name);
        if (it != nodes_.end())
            return it->second;
        Node* p = nullptr;
        EXPECT_EQ(S_OK, Node::CreateInstance(&p));
        p->name = std::string(1, name);
        // CreateInstance returns the object with a count of 0; this is the client's reference,
        // which "~" drops later.
        p->AddRef();
        nodes_[name] = p;
        return p;
    }

    void run(const std::string& op) {
        if (op.size() == 2 && op[0] == '~') {
            node(op[1])->Release();
        } else if (op.size() == 2 && op[1] == '^') {
            // Starts as true so that the call has to write false itself when nothing is deleted.
            bool deleted = true;
            node(op[0])->disconnectFromParent(deleted, true);
            // The reported flag must agree with the events of this step: true exactly when the
            // node's own destruction was recorded.
            EXPECT_EQ(deleted, contains("delete " + op.substr(0, 1))) << op;
        } else if (op.size() == 3 && op[1] == '+') {
            node(op[0])->addChild(node(op[2]));
        } else if (op.size() == 3 && op[1] == '-') {
            bool deleted = true;
            node(op[0])->releaseChild(op[2] == '0' ? nullptr : node(op[2]), deleted);
            // For a null child the flag must come back false.
            EXPECT_EQ(deleted, op[2] != '0' && contains("delete " + op.substr(2, 1))) << op;
        } else {
            FAIL() << "unknown step " << op;
        }
    }

    static bool contains(const std::string& event) {
        for (const std::string& e : g_events)
            if (e == event)
                return true;
        return false;
    }

    // Entries stay when their node is destroyed, so a script may not name a node again after the
    // step that deletes it.
    std::map<char, Node*> nodes_;
};

TEST_P(ConnectedObjectScenario, KeepsAliveAndDeletesInOrder) {
    // Create every node first, so that creation is not part of a step.
    for (const Step& step : GetParam().steps)
        for (char c : step.op)
            if (c >= 'A' && c <= 'Z')
                node(c);
    for (const Step& step : GetParam().steps) {
        // Cleared before the step because run also searches the list to check the deleted flag.
        g_events.clear();
        run(step.op);
        EXPECT_EQ(step.events, g_events) << "after " << step.op;
    }
}

// In the third scenario, "P-C" finds C still held by the client, so C is only disconnected and
// goes on holding P. "~P" therefore causes no event, and "~C" deletes C first and then P, which
// has lost its last holder.
const Scenario kScenarios[] = {
    {"attached child waits for its parent; children are prepared and deleted first",
     {{"P+C", {}}, {"~C", {}}, {"~P", {"prepare C", "prepare P", "delete C", "delete P"}}}},
    {"the whole subtree is prepared before anything is deleted",
     {{"P+C", {}},
      {"C+G", {}},
      {"~G", {}},
      {"~C", {}},
      {"~P", {"prepare G", "prepare C", "prepare P", "delete G", "delete C", "delete P"}}}},
    {"a held child keeps its released parent alive until the child's last release",
     {{"P+C", {}},
      {"P-C", {}},
      {"~P", {}},
      {"~C", {"prepare C", "delete C", "prepare P", "delete P"}}}},
    {"a parent letting go of an unreferenced child deletes its subtree at once",
     {{"P+C", {}},
      {"C+G", {}},
      {"~C", {}},
      {"~G", {}},
      {"P-C", {"prepare G", "prepare C", "delete G", "delete C"}},
      {"~P", {"prepare P", "delete P"}}}},
    {"a referenced grandchild keeps the released child disconnected",
     {{"P+C", {}},
      {"C+G", {}},
      {"~C", {}},
      {"P-C", {}},
      {"~P", {}},
      {"~G", {"prepare G", "prepare C", "delete G", "delete C", "prepare P", "delete P"}}}},
    {"a child registered twice needs two releases",
     {{"P+C", {}},
      {"P+C", {}},
      {"~C", {}},
      {"P-C", {}},
      {"P-C", {"prepare C", "delete C"}},
      {"~P", {"prepare P", "delete P"}}}},
    {"releasing a null child does nothing", {{"P-0", {}}, {"~P", {"prepare P", "delete P"}}}},
    {"a disconnected child that releases its parent becomes a root",
     {{"P+C", {}},
      {"P-C", {}},
      {"C^", {}},
      {"~P", {"prepare P", "delete P"}},
      {"~C", {"prepare C", "delete C"}}}},
    {"a held child disconnecting itself leaves its parent to its own references",
     {{"P+C", {}},
      {"C^", {}},
      {"~P", {"prepare P", "delete P"}},
      {"~C", {"prepare C", "delete C"}}}},
    {"an unreferenced child disconnecting itself is deleted",
     {{"P+C", {}},
      {"~C", {}},
      {"C^", {"prepare C", "delete C"}},
      {"~P", {"prepare P", "delete P"}}}},
};

INSTANTIATE_TEST_SUITE_P(Tree, ConnectedObjectScenario, ::testing::ValuesIn(kScenarios));

// A node whose preparation takes and drops a temporary reference on itself and on its parent
// (as a hook that hands itself to a helper does): the counts touch 0 again while the tree is
// being deleted, which must not start a second deletion of it.
class TemporaryReferenceNode : public TestNode {
public:
    void prepareForDeletion() override {
        TestNode::prepareForDeletion();
        AddRef();
        Release();
        // The child is prepared before its parent, so this touches the parent's count when the
        // parent has no other reference left and has not been prepared yet. A root has no parent,
        // hence the check.
        if (QEConnectedObject* parent = getParentObject()) {
            parent->addRef();
            parent->release();
        }
    }
};

TEST(ConnectedObject, TemporaryReferencesDuringDeletionDoNotDeleteTwice) {
    g_events.clear();
    CComObject<TemporaryReferenceNode>* parent = nullptr;
    CComObject<TemporaryReferenceNode>* child = nullptr;
    ASSERT_EQ(S_OK, CComObject<TemporaryReferenceNode>::CreateInstance(&parent));
    ASSERT_EQ(S_OK, CComObject<TemporaryReferenceNode>::CreateInstance(&child));
    parent->name = "P";
    child->name = "C";
    parent->AddRef();
    // The child never gets a reference from the client; it lives only by its parent.
    parent->addChild(child);
    // Drops the only client reference in the tree, which starts the deletion. Each node must then
    // be prepared and destroyed once, in spite of the counts that rise and fall in between.
    parent->Release();
    EXPECT_EQ((std::vector<std::string>{"prepare C", "prepare P", "delete C", "delete P"}),
              g_events);
    EXPECT_EQ(0, g_AtlModule.GetLockCount());
}

} // namespace
