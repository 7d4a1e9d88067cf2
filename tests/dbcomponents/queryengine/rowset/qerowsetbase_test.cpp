// The rowset base: the position model, the moves with their events and refusals, BOF and EOF,
// bookmarks, closing, the null-record mode, and the parent and child links of a hierarchy.
#include "enginemodule.h"
#include "iqeparametervalues.h"
#include "iqerowsets.h"
#include "raisedtesting.h"
#include "rowsettesting.h"

#include "atl/comvariant.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using zxtest::TestRowset;
using zxtest::TestRowsetPtr;

constexpr HRESULT kRowsetEmpty = HRESULT(0x80049010u);
constexpr HRESULT kPastEnd = HRESULT(0x80049011u);
constexpr HRESULT kCannotMoveBackward = HRESULT(0x80049019u);
const std::u16string kEmptyText = u"Unable to move because the rowset is empty.";
const std::u16string kPastEndText = u"The position is already past the end of the rowset.";
const std::u16string kClosedText = u"This operation is not valid for a closed rowset.";
const std::u16string kBackwardText =
    u"This rowset does not support moving to the previous or last row.";

class RowsetBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module_.attached());
        ASSERT_EQ(S_OK, CQESession::CreateInstance(&session_));
        owner_ = static_cast<CQESession*>(session_.p);
    }
    void TearDown() override {
        zxtest::takeRaised();
        owner_ = nullptr;
        session_ = nullptr;
        EXPECT_EQ(0, g_AtlModule.GetLockCount()) << "every object is gone";
    }

    TestRowsetPtr rowset(int32_t records, const char16_t* name = u"") {
        return TestRowset::make(owner_, records, name);
    }
    // Expects the failure and the message raised with it; an empty message: raised without one.
    static void expectRaised(HRESULT expected, HRESULT actual, const std::u16string& message) {
        EXPECT_EQ(expected, actual);
        const zxtest::Raised raised = zxtest::takeRaised();
        EXPECT_TRUE(raised.present);
        EXPECT_EQ(expected, raised.code);
        EXPECT_EQ(message, raised.message);
    }
    static bool bof(IQERowset* r) {
        VARIANT_BOOL b = VARIANT_FALSE;
        EXPECT_EQ(S_OK, r->get_BOF(&b));
        return b == VARIANT_TRUE;
    }
    static bool eof(IQERowset* r) {
        VARIANT_BOOL b = VARIANT_FALSE;
        EXPECT_EQ(S_OK, r->get_EOF(&b));
        return b == VARIANT_TRUE;
    }

    zxtest::EngineModule module_;
    CComPtr<IQESession2> session_;
    CQESession* owner_ = nullptr;
};

TEST_F(RowsetBaseTest, AFreshRowsetIsNotPositionedAndMovesFromTheStart) {
    TestRowsetPtr r = rowset(2);
    EXPECT_EQ(CQERowsetBase::ROW_POS_INVALID, r->getPosition());
    EXPECT_EQ(S_OK, r->MoveFirst());
    EXPECT_EQ(1, r->getPosition());
    EXPECT_FALSE(bof(r));
    EXPECT_FALSE(eof(r));
    CComQIPtr<IQERowsetHierarchy> hierarchy(static_cast<IQERowset*>(r.p));
    EXPECT_EQ(S_OK, hierarchy->Invalidate());
    EXPECT_EQ(CQERowsetBase::ROW_POS_INVALID, r->getPosition());
}

TEST_F(RowsetBaseTest, AnEmptyRowsetRefusesItsFirstMove) {
    TestRowsetPtr r = rowset(0);
    expectRaised(kRowsetEmpty, r->MoveFirst(), kEmptyText);
    EXPECT_TRUE(bof(r));
    EXPECT_TRUE(eof(r));
    EXPECT_EQ((std::vector<std::string>{"WillMove 0", "MoveComplete 0 failed"}), r->events);
    r->events.clear();
    expectRaised(kPastEnd, r->MoveNext(), kPastEndText);
    EXPECT_TRUE(r->events.empty()) << "a refused move fires nothing";
}

TEST_F(RowsetBaseTest, MovingPastTheLastRecordAnswersFalseOnce) {
    TestRowsetPtr r = rowset(2);
    EXPECT_EQ(S_OK, r->MoveFirst());
    EXPECT_EQ(S_OK, r->MoveNext());
    EXPECT_EQ(S_FALSE, r->MoveNext());
    EXPECT_EQ(CQERowsetBase::ROW_POS_PAST_END, r->getPosition());
    EXPECT_TRUE(eof(r));
    expectRaised(kPastEnd, r->MoveNext(), kPastEndText);
    EXPECT_EQ((std::vector<std::string>{"WillMove 0", "MoveComplete 0 ok", "WillMove 1",
                                        "MoveComplete 1 ok", "WillMove 1", "MoveComplete 1 ok"}),
              r->events);
}

TEST_F(RowsetBaseTest, BackwardMovesNeedARowsetThatMovesBackward) {
    TestRowsetPtr forwardOnly = rowset(3);
    expectRaised(kCannotMoveBackward, forwardOnly->MovePrevious(), kBackwardText);
    expectRaised(kCannotMoveBackward, forwardOnly->MoveLast(), kBackwardText);

    TestRowsetPtr r = rowset(2);
    r->backward = true;
    EXPECT_EQ(S_OK, r->MoveLast());
    EXPECT_EQ(2, r->getPosition());
    EXPECT_EQ(S_OK, r->MovePrevious());
    EXPECT_EQ(S_FALSE, r->MovePrevious());
    EXPECT_TRUE(bof(r));
    expectRaised(kPastEnd, r->MovePrevious(), kPastEndText);

    TestRowsetPtr empty = rowset(0);
    empty->backward = true;
    expectRaised(kRowsetEmpty, empty->MoveLast(), kEmptyText);
}

TEST_F(RowsetBaseTest, AClosedRowsetRefusesWhatNeedsItOpen) {
    TestRowsetPtr r = rowset(2);
    r->backward = true;
    r->bookmarks = true;
    EXPECT_EQ(S_OK, r->MoveFirst());
    EXPECT_EQ(S_OK, r->Close());
    EXPECT_EQ(QERowsetClosed, r->state);
    VARIANT_BOOL flag = VARIANT_FALSE;
    CComVariant bookmark;
    const std::vector<std::pair<const char*, std::function<HRESULT()>>> refused = {
        {"Close", [&] { return r->Close(); }},
        {"MoveNext", [&] { return r->MoveNext(); }},
        {"MovePrevious", [&] { return r->MovePrevious(); }},
        {"MoveLast", [&] { return r->MoveLast(); }},
        {"BOF", [&] { return r->get_BOF(&flag); }},
        {"EOF", [&] { return r->get_EOF(&flag); }},
        {"Bookmark get", [&] { return r->get_Bookmark(&bookmark); }},
        {"Bookmark put", [&] { return r->put_Bookmark(bookmark); }},
    };
    for (const auto& [name, operation] : refused) {
        SCOPED_TRACE(name);
        expectRaised(E_FAIL, operation(), kClosedText);
    }
    r->events.clear();
    EXPECT_EQ(S_OK, r->MoveFirst()) << "the first move does not look whether it is open";
    EXPECT_EQ((std::vector<std::string>{"WillMove 0", "MoveComplete 0 ok"}), r->events);
}

TEST_F(RowsetBaseTest, AFailedReadEndsTheMoveAsFailed) {
    TestRowsetPtr r = rowset(2);
    r->readFailure = E_ACCESSDENIED;
    EXPECT_EQ(E_ACCESSDENIED, r->MoveFirst());
    EXPECT_EQ((std::vector<std::string>{"WillMove 0", "MoveComplete 0 failed"}), r->events);
}

TEST_F(RowsetBaseTest, BookmarksGoThroughTheRowset) {
    TestRowsetPtr without = rowset(2);
    CComVariant bookmark;
    EXPECT_EQ(E_NOTIMPL, without->get_Bookmark(&bookmark));
    EXPECT_EQ(E_NOTIMPL, without->put_Bookmark(bookmark));

    TestRowsetPtr r = rowset(3);
    r->bookmarks = true;
    EXPECT_EQ(E_POINTER, r->get_Bookmark(nullptr));
    EXPECT_EQ(S_OK, r->MoveFirst());
    EXPECT_EQ(S_OK, r->MoveNext());
    ASSERT_EQ(S_OK, r->get_Bookmark(&bookmark));
    EXPECT_EQ(VT_I4, bookmark.vt);
    EXPECT_EQ(2, bookmark.lVal);
    EXPECT_EQ(S_OK, r->MoveNext());
    r->events.clear();
    EXPECT_EQ(S_OK, r->put_Bookmark(bookmark));
    EXPECT_EQ(2, r->getPosition());
    EXPECT_EQ((std::vector<std::string>{"WillMove 4", "MoveComplete 4 ok"}), r->events);
}

TEST_F(RowsetBaseTest, TheNullRecordModeHoldsOneEmptyRecord) {
    TestRowsetPtr r = rowset(5);
    r->backward = true;
    r->bookmarks = true;
    CComQIPtr<IQERowsetHierarchy> hierarchy(static_cast<IQERowset*>(r.p));
    ASSERT_EQ(S_OK, hierarchy->UseNullRecord());
    EXPECT_TRUE(r->isUsingNullRecord());
    EXPECT_EQ(1, r->getPosition());
    EXPECT_FALSE(bof(r));
    EXPECT_FALSE(eof(r));
    EXPECT_EQ(S_OK, r->MoveFirst());
    EXPECT_EQ(1, r->getPosition());
    CComVariant bookmark;
    ASSERT_EQ(S_OK, r->get_Bookmark(&bookmark));
    EXPECT_EQ(VT_I4, bookmark.vt);
    EXPECT_EQ(1, bookmark.lVal);

    EXPECT_EQ(S_OK, r->MoveNext());
    EXPECT_EQ(CQERowsetBase::ROW_POS_PAST_END, r->getPosition());
    EXPECT_TRUE(eof(r));
    expectRaised(kPastEnd, r->MoveNext(), kPastEndText);
    EXPECT_EQ(S_OK, r->MovePrevious());
    EXPECT_EQ(1, r->getPosition());
    EXPECT_EQ(S_OK, r->MovePrevious());
    EXPECT_EQ(CQERowsetBase::ROW_POS_BEFORE_FIRST, r->getPosition());
    EXPECT_TRUE(bof(r));
    expectRaised(kPastEnd, r->MovePrevious(), kPastEndText);
    EXPECT_EQ(S_OK, r->MoveNext());
    EXPECT_EQ(1, r->getPosition());
    for (const std::string& event : r->events)
        EXPECT_EQ("clearColumnValues", event) << "nothing is read in null-record mode";

    r->state = QERowsetClosed;
    EXPECT_TRUE(eof(r)) << "BOF and EOF answer on a closed rowset in null-record mode";
    ASSERT_EQ(S_OK, hierarchy->Invalidate());
    expectRaised(E_UNEXPECTED, r->MoveNext(), u"");
    expectRaised(E_UNEXPECTED, r->MovePrevious(), u"");
}

TEST_F(RowsetBaseTest, ChildrenAreAttachedOnceAndFollowTheirParent) {
    TestRowsetPtr parent = rowset(2);
    TestRowsetPtr child = rowset(2, u"Orders");
    CComQIPtr<IQERowsetHierarchy> hierarchy(static_cast<IQERowset*>(parent.p));
    EXPECT_EQ(S_OK, hierarchy->AttachChildRowset(child, nullptr));
    EXPECT_EQ(S_OK, hierarchy->AttachChildRowset(child, nullptr));
    CComPtr<IQERowsets> children;
    ASSERT_EQ(S_OK, parent->get_ChildRowsets(&children));
    LONG count = 0;
    EXPECT_EQ(S_OK, children->get_Count(&count));
    EXPECT_EQ(1, count) << "the same child only once";

    CComPtr<IQERowset> childsParent;
    ASSERT_EQ(S_OK, child->get_ParentRowset(&childsParent));
    EXPECT_EQ(static_cast<IQERowset*>(parent.p), childsParent.p);
    CComPtr<IQERowset> none;
    expectRaised(E_FAIL, parent->get_ParentRowset(&none), u"");

    ASSERT_EQ(S_OK, child->MoveFirst());
    ASSERT_EQ(S_OK, hierarchy->Invalidate());
    EXPECT_EQ(CQERowsetBase::ROW_POS_INVALID, child->getPosition()) << "invalidated with it";
    ASSERT_EQ(S_OK, hierarchy->UseNullRecord());
    EXPECT_TRUE(child->isUsingNullRecord());
    EXPECT_EQ(S_OK, parent->Close());
    EXPECT_EQ(QERowsetClosed, child->state) << "closed with it";

    EXPECT_EQ(E_POINTER, hierarchy->AttachChildRowset(nullptr, nullptr));
    CComPtr<zxtest::MockConnection> notARowset(new testing::NiceMock<zxtest::MockConnection>);
    EXPECT_EQ(E_POINTER,
              hierarchy->AttachChildRowset(reinterpret_cast<IQERowset*>(notARowset.p), nullptr));
}

TEST_F(RowsetBaseTest, ClosingAParentReturnsTheFirstFailure) {
    TestRowsetPtr parent = rowset(1);
    TestRowsetPtr first = rowset(1);
    TestRowsetPtr second = rowset(1);
    first->closeResult = E_ACCESSDENIED;
    second->closeResult = E_ABORT;
    CComQIPtr<IQERowsetHierarchy> hierarchy(static_cast<IQERowset*>(parent.p));
    hierarchy->AttachChildRowset(first, nullptr);
    hierarchy->AttachChildRowset(second, nullptr);
    EXPECT_EQ(E_ACCESSDENIED, parent->Close());
    EXPECT_EQ(QERowsetClosed, second->state) << "every child is closed";
}

TEST_F(RowsetBaseTest, TheHierarchyKeepsItsSettings) {
    TestRowsetPtr r = rowset(1);
    CComQIPtr<IQERowsetHierarchy> hierarchy(static_cast<IQERowset*>(r.p));
    QEChildLookupOrderEnum order = QEChildLookupOrderEnum(0);
    EXPECT_EQ(S_OK, hierarchy->get_ChildLookupOrder(&order));
    EXPECT_EQ(QEChildLookup_AllCombinations, order);
    EXPECT_EQ(S_OK, hierarchy->put_ChildLookupOrder(QEChildLookupOrderEnum(7)));
    EXPECT_EQ(S_OK, hierarchy->get_ChildLookupOrder(&order));
    EXPECT_EQ(7, order) << "stored unchecked";

    VARIANT_BOOL outer = VARIANT_FALSE;
    EXPECT_EQ(S_OK, hierarchy->get_DoOuterJoinWithParent(&outer));
    EXPECT_EQ(VARIANT_TRUE, outer);
    EXPECT_EQ(S_OK, hierarchy->put_DoOuterJoinWithParent(1));
    EXPECT_EQ(S_OK, hierarchy->get_DoOuterJoinWithParent(&outer));
    EXPECT_EQ(VARIANT_TRUE, outer) << "any value but 0 is true";
    EXPECT_EQ(S_OK, hierarchy->put_DoOuterJoinWithParent(VARIANT_FALSE));
    EXPECT_EQ(S_OK, hierarchy->get_DoOuterJoinWithParent(&outer));
    EXPECT_EQ(VARIANT_FALSE, outer);

    EXPECT_EQ(S_OK, hierarchy->get_ParentRowsetLinks(nullptr));
    IQELinkNode* links = nullptr;
    EXPECT_EQ(E_FAIL, hierarchy->get_ParentRowsetLinks(&links)) << "no link tree";
}

TEST_F(RowsetBaseTest, TheRestOfTheRowset) {
    TestRowsetPtr r = rowset(1);
    LONG rows = 5;
    EXPECT_EQ(S_OK, r->get_RowCount(&rows));
    EXPECT_EQ(0, rows);
    EXPECT_EQ(E_POINTER, r->get_RowCount(nullptr));

    CComPtr<IQEParameterValues> first;
    CComPtr<IQEParameterValues> second;
    ASSERT_EQ(S_OK, r->get_ParameterOutputValues(&first));
    ASSERT_EQ(S_OK, r->get_ParameterOutputValues(&second));
    EXPECT_NE(first.p, second.p) << "a new collection each time";
    LONG count = -1;
    EXPECT_EQ(S_OK, first->get_Count(&count));
    EXPECT_EQ(0, count);

    EXPECT_EQ(S_OK, r->SetupClientBindingInfo(CComVariant()));
    BSTR xml = nullptr;
    EXPECT_EQ(E_NOTIMPL, r->get_Xml(QERowsetXml_IncludeData, 0, &xml));
    EXPECT_EQ(E_NOTIMPL, r->WriteXml(nullptr, VARIANT_TRUE, QERowsetXml_IncludeData, 0));
    EXPECT_EQ(E_NOTIMPL, r->Encapsulate(CComVariant(), QESaveFormat_Default, 0,
                                        QEEncapsulateRowset_IncludeData, nullptr));

    CComQIPtr<ISupportErrorInfo> support(static_cast<IQERowset*>(r.p));
    EXPECT_EQ(S_OK, support->InterfaceSupportsErrorInfo(IID_IQERowset));
    EXPECT_EQ(S_FALSE, support->InterfaceSupportsErrorInfo(IID_IQERowsetHierarchy));
}

} // namespace
