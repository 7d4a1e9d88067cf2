// The collection of a rowset's child rowsets: Item by position and by name, and what it
// refuses.
#include "enginemodule.h"
#include "iqerowsets.h"
#include "qerowsets.h"
#include "raisedtesting.h"
#include "rowsettesting.h"

#include "atl/comvariant.h"

#include <gtest/gtest.h>

namespace {

using zxtest::TestRowset;
using zxtest::TestRowsetPtr;

// Checks the child collection that a parent rowset hands out, using two one-record children
// attached as Orders and then Lines. Each child goes into children_ as it is attached, so an index
// there is also the position expected from the collection. A test looks a child up through
// rowsets_ and compares the result with that list or with an error code. Whatever a test takes
// must be released before TearDown, which expects the module's lock count to be zero.
class RowsetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module_.attached());
        ASSERT_EQ(S_OK, CQESession::CreateInstance(&session_));
        owner_ = static_cast<CQESession*>(session_.p);
        parent_ = TestRowset::make(owner_, 1);
        for (const char16_t* name : {u"Orders", u"Lines"}) {
            children_.push_back(TestRowset::make(owner_, 1, name));
            CComQIPtr<IQERowsetHierarchy> hierarchy(static_cast<IQERowset*>(parent_.p));
            EXPECT_EQ(S_OK, hierarchy->AttachChildRowset(children_.back(), nullptr));
        }
        ASSERT_EQ(S_OK, parent_->get_ChildRowsets(&rowsets_));
    }
    // The order matters: an error left by the test is taken first, then the references go, and
    // only then is the lock count read. A pointer still held at that moment would count as a leak.
    // owner_ is a plain pointer into the session and is merely reset.
    void TearDown() override {
        zxtest::takeRaised();
        rowsets_ = nullptr;
        children_.clear();
        parent_ = nullptr;
        owner_ = nullptr;
        session_ = nullptr;
        EXPECT_EQ(0, g_AtlModule.GetLockCount()) << "every object is gone";
    }

    zxtest::EngineModule module_;
    CComPtr<IQESession2> session_;
    CQESession* owner_ = nullptr;
    TestRowsetPtr parent_;
    std::vector<TestRowsetPtr> children_;
    CComPtr<IQERowsets> rowsets_;
};

TEST_F(RowsetsTest, ItemFindsAChildByPositionOrByNameInAnyCase) {
    // The second member is an index into children_. For example, "lines" must give children_[1],
    // which was attached under the name Lines, and a 16-bit or an 8-bit 1 must give the same
    // child.
    const std::pair<CComVariant, size_t> cases[] = {
        {CComVariant(int32_t(0)), 0}, {CComVariant(int16_t(1)), 1}, {CComVariant(uint8_t(1)), 1},
        {CComVariant(u"lines"), 1},   {CComVariant(u"ORDERS"), 0},
    };
    for (const auto& [index, expected] : cases) {
        CComPtr<IQERowset> found;
        EXPECT_EQ(S_OK, rowsets_->get_Item(index, &found));
        EXPECT_EQ(static_cast<IQERowset*>(children_[expected].p), found.p);
    }
}

TEST_F(RowsetsTest, ItemRefusesWhatIsNotThere) {
    struct Case {
        CComVariant index;
        HRESULT expected;
        bool raised;
    };
    // Two children make 0 and 1 the valid positions, so 2 is the first one past the end. A missing
    // name and a bad position share a result code, but only the name raises an error. The double
    // 1.0 is refused for its type although its value would be a valid position.
    const Case cases[] = {
        {CComVariant(int32_t(2)), DISP_E_BADINDEX, false},
        {CComVariant(int32_t(-1)), DISP_E_BADINDEX, false},
        {CComVariant(u"Missing"), DISP_E_BADINDEX, true},
        {CComVariant(1.0), E_INVALIDARG, true},
    };
    for (const Case& c : cases) {
        CComPtr<IQERowset> found;
        EXPECT_EQ(c.expected, rowsets_->get_Item(c.index, &found));
        EXPECT_EQ(nullptr, found.p);
        // Taking the raised error in every round also keeps it from being counted in the next
        // case.
        EXPECT_EQ(c.raised, zxtest::takeRaised().present);
    }
    EXPECT_EQ(E_POINTER, rowsets_->get_Item(CComVariant(int32_t(0)), nullptr));
}

TEST_F(RowsetsTest, ThereIsNoSchema) {
    CComPtr<IQEConnection> connection;
    ASSERT_EQ(S_OK, session_->CreateConnection(&connection));
    CComPtr<IQERowset> schema;
    EXPECT_EQ(E_NOTIMPL,
              static_cast<CQERowsets*>(rowsets_.p)->BuildSchemaRowset(connection, &schema));
    EXPECT_EQ(nullptr, schema.p);
}

} // namespace
