// The rowset base: the position model, the moves with their events and refusals, BOF and EOF,
// bookmarks, closing, the null-record mode, and the parent and child links of a hierarchy.
#include "configkeys.h"
#include "enginemodule.h"
#include "iqeparametervalues.h"
#include "iqerowsets.h"
#include "raisedtesting.h"
#include "registryvalues.h"
#include "rowsettesting.h"

#include "atl/combstr.h"
#include "atl/comvariant.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using zxtest::LinkNodeFake;
using zxtest::TestRowset;
using zxtest::TestRowsetPtr;

// The three codes go with kEmptyText, kPastEndText and kBackwardText. kClosedText comes with plain
// E_FAIL instead, so the closed case is recognised by its text.
constexpr HRESULT kRowsetEmpty = HRESULT(0x80049010u);
constexpr HRESULT kPastEnd = HRESULT(0x80049011u);
constexpr HRESULT kCannotMoveBackward = HRESULT(0x80049019u);
const std::u16string kEmptyText = u"Unable to move because the rowset is empty.";
const std::u16string kPastEndText = u"The position is already past the end of the rowset.";
const std::u16string kClosedText = u"This operation is not valid for a closed rowset.";
const std::u16string kBackwardText =
    u"This rowset does not support moving to the previous or last row.";

// Gives each test a session of its own and checks afterwards that nothing the test made is still
// alive. Smart pointers local to a test body are destroyed before TearDown runs, so they do not
// count against that check.
class RowsetBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module_.attached());
        ASSERT_EQ(S_OK, CQESession::CreateInstance(&session_));
        // Adds no reference: session_ keeps the object alive, and owner_ is valid only as long as
        // session_ is.
        owner_ = static_cast<CQESession*>(session_.p);
    }
    void TearDown() override {
        // An error a test left raised is taken here, so that it does not reach the next test.
        zxtest::takeRaised();
        owner_ = nullptr;
        // Released by hand, because the member's own destructor runs only after TearDown, too late
        // for the count below.
        session_ = nullptr;
        EXPECT_EQ(0, g_AtlModule.GetLockCount()) << "every object is gone";
    }

    // With records = 2 the rowset lets two moves succeed and ends on the third. Backward moves and
    // bookmarks are off until a test switches them on.
    TestRowsetPtr rowset(int32_t records, const char16_t* name = u"") {
        return TestRowset::make(owner_, records, name);
    }
    // Expects the failure and the message raised with it; an empty message: raised without one.
    static void expectRaised(HRESULT expected, HRESULT actual, const std::u16string& message) {
        EXPECT_EQ(expected, actual);
        // The call under test was evaluated as an argument, before this body began, so the error
        // taken here is the one it raised.
        const zxtest::Raised raised = zxtest::takeRaised();
        EXPECT_TRUE(raised.present);
        EXPECT_EQ(expected, raised.code);
        EXPECT_EQ(message, raised.message);
    }
    static bool bof(IQERowset* r) {
        // Starts as false and is compared with VARIANT_TRUE, which is -1: a getter that answered 1
        // would count as false here.
        VARIANT_BOOL b = VARIANT_FALSE;
        EXPECT_EQ(S_OK, r->get_BOF(&b));
        return b == VARIANT_TRUE;
    }
    static bool eof(IQERowset* r) {
        VARIANT_BOOL b = VARIANT_FALSE;
        EXPECT_EQ(S_OK, r->get_EOF(&b));
        return b == VARIANT_TRUE;
    }

    // Declared first so that it is destroyed last, after session_ has let go of its object.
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
    // The cast selects the IQERowset base, from which CComQIPtr asks for the hierarchy interface
    // by QueryInterface and keeps a reference of its own.
    CComQIPtr<IQERowsetHierarchy> hierarchy(static_cast<IQERowset*>(r.p));
    EXPECT_EQ(S_OK, hierarchy->Invalidate());
    EXPECT_EQ(CQERowsetBase::ROW_POS_INVALID, r->getPosition());
}

// The failure comes between WillMove and MoveComplete, so the first move still fires both. It
// leaves the rowset at BOF and EOF at once, and the next move is refused before any event.
TEST_F(RowsetBaseTest, AnEmptyRowsetRefusesItsFirstMove) {
    TestRowsetPtr r = rowset(0);
    expectRaised(kRowsetEmpty, r->MoveFirst(), kEmptyText);
    EXPECT_TRUE(bof(r));
    EXPECT_TRUE(eof(r));
    // The number names the kind of move: 0 goes with MoveFirst, 1 with MoveNext and, in a later
    // test, 4 with setting a bookmark.
    EXPECT_EQ((std::vector<std::string>{"WillMove 0", "MoveComplete 0 failed"}), r->events);
    r->events.clear();
    expectRaised(kPastEnd, r->MoveNext(), kPastEndText);
    EXPECT_TRUE(r->events.empty()) << "a refused move fires nothing";
}

TEST_F(RowsetBaseTest, MovingPastTheLastRecordAnswersFalseOnce) {
    TestRowsetPtr r = rowset(2);
    EXPECT_EQ(S_OK, r->MoveFirst());
    EXPECT_EQ(S_OK, r->MoveNext());
    // Stepping off the end is an answer and not an error. S_FALSE passes SUCCEEDED, so a loop over
    // the records has to compare with S_OK to stop here.
    EXPECT_EQ(S_FALSE, r->MoveNext());
    EXPECT_EQ(CQERowsetBase::ROW_POS_PAST_END, r->getPosition());
    EXPECT_TRUE(eof(r));
    expectRaised(kPastEnd, r->MoveNext(), kPastEndText);
    // Three pairs for four calls: the move that answered S_FALSE has its pair, the refused one
    // after it has none.
    EXPECT_EQ((std::vector<std::string>{"WillMove 0", "MoveComplete 0 ok", "WillMove 1",
                                        "MoveComplete 1 ok", "WillMove 1", "MoveComplete 1 ok"}),
              r->events);
}

TEST_F(RowsetBaseTest, BackwardMovesNeedARowsetThatMovesBackward) {
    TestRowsetPtr forwardOnly = rowset(3);
    // The rowset has not moved yet, so this refusal rests on the missing support and not on the
    // position.
    expectRaised(kCannotMoveBackward, forwardOnly->MovePrevious(), kBackwardText);
    expectRaised(kCannotMoveBackward, forwardOnly->MoveLast(), kBackwardText);

    TestRowsetPtr r = rowset(2);
    r->backward = true;
    // MoveLast needs no earlier move: it takes a fresh rowset of two records straight to position
    // 2.
    EXPECT_EQ(S_OK, r->MoveLast());
    EXPECT_EQ(2, r->getPosition());
    EXPECT_EQ(S_OK, r->MovePrevious());
    // The first MovePrevious went from 2 to 1; this one steps before record 1 and answers S_FALSE,
    // as MoveNext does at the other end. The next is refused with kPastEnd, so one code and one
    // text serve both ends.
    EXPECT_EQ(S_FALSE, r->MovePrevious());
    EXPECT_TRUE(bof(r));
    expectRaised(kPastEnd, r->MovePrevious(), kPastEndText);

    TestRowsetPtr empty = rowset(0);
    // Switched on so that the refusal seen is the one for emptiness and not kCannotMoveBackward.
    empty->backward = true;
    expectRaised(kRowsetEmpty, empty->MoveLast(), kEmptyText);
}

// Close itself is in the table: a second call is refused like the moves. MoveFirst is not, because
// it still works on a closed rowset and fires its events.
TEST_F(RowsetBaseTest, AClosedRowsetRefusesWhatNeedsItOpen) {
    TestRowsetPtr r = rowset(2);
    // Both abilities are switched on so that each refusal below comes from the closed state and
    // not from an unsupported operation.
    r->backward = true;
    r->bookmarks = true;
    EXPECT_EQ(S_OK, r->MoveFirst());
    EXPECT_EQ(S_OK, r->Close());
    EXPECT_EQ(QERowsetClosed, r->state);
    VARIANT_BOOL flag = VARIANT_FALSE;
    CComVariant bookmark;
    // The calls are wrapped so that each runs inside the loop, under its own name, and its error
    // is taken before the next call raises another.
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

// readFailure makes the read fail after WillMove has gone out. The move returns that code
// unchanged, and MoveComplete still follows, marked as failed.
TEST_F(RowsetBaseTest, AFailedReadEndsTheMoveAsFailed) {
    TestRowsetPtr r = rowset(2);
    r->readFailure = E_ACCESSDENIED;
    EXPECT_EQ(E_ACCESSDENIED, r->MoveFirst());
    EXPECT_EQ((std::vector<std::string>{"WillMove 0", "MoveComplete 0 failed"}), r->events);
}

// A bookmark of the test rowset is a VT_I4 with the record number: taken on record 2, it brings
// the rowset back from record 3 to 2. Without bookmark support both calls answer E_NOTIMPL.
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
    // Cleared so that the list compared below holds just the move made by setting the bookmark.
    r->events.clear();
    EXPECT_EQ(S_OK, r->put_Bookmark(bookmark));
    EXPECT_EQ(2, r->getPosition());
    EXPECT_EQ((std::vector<std::string>{"WillMove 4", "MoveComplete 4 ok"}), r->events);
}

// UseNullRecord puts one empty record at position 1 in place of the five. The moves then go from 1
// past the end, back to 1, before the first and to 1 again. Stepping off either end answers S_OK
// here, where the normal mode answers S_FALSE.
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
    // The list also records the clearing of column values, and that is the one entry allowed here:
    // a WillMove or MoveComplete would fail the comparison.
    for (const std::string& event : r->events)
        EXPECT_EQ("clearColumnValues", event) << "nothing is read in null-record mode";

    // Set directly and not through Close, so that nothing but the state changes before EOF is
    // asked.
    r->state = QERowsetClosed;
    EXPECT_TRUE(eof(r)) << "BOF and EOF answer on a closed rowset in null-record mode";
    // The rowset is now closed and without a position, yet both moves answer E_UNEXPECTED without
    // a text and not E_FAIL with kClosedText.
    ASSERT_EQ(S_OK, hierarchy->Invalidate());
    expectRaised(E_UNEXPECTED, r->MoveNext(), u"");
    expectRaised(E_UNEXPECTED, r->MovePrevious(), u"");
}

// Attaching links both ways: the child enters the parent's collection, and the child's
// get_ParentRowset answers the parent. After that, Invalidate, UseNullRecord and Close on the
// parent reach the child too.
TEST_F(RowsetBaseTest, ChildrenAreAttachedOnceAndFollowTheirParent) {
    TestRowsetPtr parent = rowset(2);
    TestRowsetPtr child = rowset(2, u"Orders");
    CComQIPtr<IQERowsetHierarchy> hierarchy(static_cast<IQERowset*>(parent.p));
    EXPECT_EQ(S_OK, hierarchy->AttachChildRowset(child, nullptr));
    // Attaching again succeeds without adding an entry, so a caller need not look first whether
    // the child is already there.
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
    // Having no parent is a failure without a text, not S_OK with a null pointer.
    expectRaised(E_FAIL, parent->get_ParentRowset(&none), u"");

    // Moved first, because a fresh child is at ROW_POS_INVALID anyway and the check after
    // Invalidate would prove nothing.
    ASSERT_EQ(S_OK, child->MoveFirst());
    ASSERT_EQ(S_OK, hierarchy->Invalidate());
    EXPECT_EQ(CQERowsetBase::ROW_POS_INVALID, child->getPosition()) << "invalidated with it";
    ASSERT_EQ(S_OK, hierarchy->UseNullRecord());
    EXPECT_TRUE(child->isUsingNullRecord());
    EXPECT_EQ(S_OK, parent->Close());
    EXPECT_EQ(QERowsetClosed, child->state) << "closed with it";

    EXPECT_EQ(E_POINTER, hierarchy->AttachChildRowset(nullptr, nullptr));
    // The mock is no rowset, but like every COM interface it begins with the IUnknown methods, and
    // those can be called through the wrong pointer type. The answer is the same as for null.
    CComPtr<zxtest::MockConnection> notARowset(new testing::NiceMock<zxtest::MockConnection>);
    EXPECT_EQ(E_POINTER,
              hierarchy->AttachChildRowset(reinterpret_cast<IQERowset*>(notARowset.p), nullptr));
}

// closeResult makes a child report a failure although it ends closed. The parent goes on after
// E_ACCESSDENIED from the first child, closes the second and returns the first code; E_ABORT is
// dropped.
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

// Each setting is read before it is written, which pins its default as well: all combinations for
// the lookup order, true for the outer join.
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
    // 1 is not VARIANT_TRUE, which is -1. The value is normalised on its way through, so callers
    // can compare the getter's answer with VARIANT_TRUE.
    EXPECT_EQ(S_OK, hierarchy->put_DoOuterJoinWithParent(1));
    EXPECT_EQ(S_OK, hierarchy->get_DoOuterJoinWithParent(&outer));
    EXPECT_EQ(VARIANT_TRUE, outer) << "any value but 0 is true";
    EXPECT_EQ(S_OK, hierarchy->put_DoOuterJoinWithParent(VARIANT_FALSE));
    EXPECT_EQ(S_OK, hierarchy->get_DoOuterJoinWithParent(&outer));
    EXPECT_EQ(VARIANT_FALSE, outer);

    // A null out pointer is accepted here, whereas get_RowCount and get_Bookmark answer E_POINTER
    // for one.
    EXPECT_EQ(S_OK, hierarchy->get_ParentRowsetLinks(nullptr));
    IQELinkNode* links = nullptr;
    EXPECT_EQ(E_FAIL, hierarchy->get_ParentRowsetLinks(&links)) << "no link tree";
}

TEST_F(RowsetBaseTest, TheRestOfTheRowset) {
    TestRowsetPtr r = rowset(1);
    // Starts at 5 so that the 0 below is seen to be written. The rowset was made with one record,
    // so the count does not tell how many there are.
    LONG rows = 5;
    EXPECT_EQ(S_OK, r->get_RowCount(&rows));
    EXPECT_EQ(0, rows);
    EXPECT_EQ(E_POINTER, r->get_RowCount(nullptr));

    CComPtr<IQEParameterValues> first;
    CComPtr<IQEParameterValues> second;
    ASSERT_EQ(S_OK, r->get_ParameterOutputValues(&first));
    ASSERT_EQ(S_OK, r->get_ParameterOutputValues(&second));
    // Both collections are still held, so two addresses mean two objects.
    EXPECT_NE(first.p, second.p) << "a new collection each time";
    LONG count = -1;
    EXPECT_EQ(S_OK, first->get_Count(&count));
    EXPECT_EQ(0, count);

    EXPECT_EQ(S_OK, r->SetupClientBindingInfo(CComVariant()));
    BSTR xml = nullptr;
    EXPECT_EQ(E_NOTIMPL, r->get_Xml(QERowsetXml_IncludeData, 0, &xml));
    // The null check comes before the E_NOTIMPL answer; WriteXml likewise looks at the file name
    // first and takes null and an empty string both as missing.
    EXPECT_EQ(E_POINTER, r->get_Xml(QERowsetXml_IncludeData, 0, nullptr));
    expectRaised(E_INVALIDARG, r->WriteXml(nullptr, VARIANT_TRUE, QERowsetXml_IncludeData, 0),
                 u"");
    CComBSTR empty(u"");
    expectRaised(E_INVALIDARG, r->WriteXml(empty, VARIANT_TRUE, QERowsetXml_IncludeData, 0), u"");
    CComBSTR file(u"rows.xml");
    EXPECT_EQ(E_NOTIMPL, r->WriteXml(file, VARIANT_TRUE, QERowsetXml_IncludeData, 0));
    // Neither a file, a stream nor memory to save to.
    EXPECT_EQ(ZX_HR(0x80049201u), r->Encapsulate(CComVariant(), QESaveFormat_Default, 0,
                                                 QEEncapsulateRowset_IncludeData, nullptr));
    // Drops whatever the calls above left raised, since only their return codes are checked.
    zxtest::takeRaised();

    // By the COM protocol a client reads the error object after a failed IQERowset call, but not
    // after a failed call on the hierarchy interface.
    CComQIPtr<ISupportErrorInfo> support(static_cast<IQERowset*>(r.p));
    EXPECT_EQ(S_OK, support->InterfaceSupportsErrorInfo(IID_IQERowset));
    EXPECT_EQ(S_FALSE, support->InterfaceSupportsErrorInfo(IID_IQERowsetHierarchy));
}

} // namespace

namespace {

// The link tree of a child: held with a reference of its own and handed out with one more.
TEST_F(RowsetBaseTest, TheLinkTreeIsHeldAndHandedOutWithAReference) {
    TestRowsetPtr parent = rowset(2);
    TestRowsetPtr child = rowset(2);
    CComPtr<LinkNodeFake> link(new LinkNodeFake);
    // The base for the counts below: 1 for this pointer, 2 once the child holds the tree, 3 while
    // a caller holds it too.
    ASSERT_EQ(1u, link->refCount());
    CComQIPtr<IQERowsetHierarchy> parentHierarchy(static_cast<IQERowset*>(parent.p));
    ASSERT_EQ(S_OK, parentHierarchy->AttachChildRowset(child, link));
    EXPECT_EQ(2u, link->refCount()) << "the child holds the tree";
    EXPECT_EQ(static_cast<IQELinkNode*>(link.p), child->getParentRowsetLinkTree());

    CComQIPtr<IQERowsetHierarchy> childHierarchy(static_cast<IQERowset*>(child.p));
    // A raw pointer, so the reference added for the caller has to be released by hand below.
    IQELinkNode* handedOut = nullptr;
    ASSERT_EQ(S_OK, childHierarchy->get_ParentRowsetLinks(&handedOut));
    EXPECT_EQ(static_cast<IQELinkNode*>(link.p), handedOut);
    EXPECT_EQ(3u, link->refCount()) << "one more for the caller";
    handedOut->Release();

    CComPtr<LinkNodeFake> other(new LinkNodeFake);
    ASSERT_EQ(S_OK, childHierarchy->put_ParentRowsetLinks(other));
    EXPECT_EQ(1u, link->refCount()) << "the old tree is released";
    EXPECT_EQ(2u, other->refCount());
    ASSERT_EQ(S_OK, childHierarchy->put_ParentRowsetLinks(nullptr));
    EXPECT_EQ(1u, other->refCount());
    // handedOut still has the address released above, so the null checked next is written by the
    // failing call.
    EXPECT_EQ(E_FAIL, childHierarchy->get_ParentRowsetLinks(&handedOut));
    EXPECT_EQ(nullptr, handedOut);
}

// A client may keep a child after releasing its parent and the query's link tree.
TEST_F(RowsetBaseTest, AChildOutlivesItsParentAndItsLinkTree) {
    TestRowsetPtr parent = rowset(2);
    TestRowsetPtr child = rowset(2);
    {
        CComPtr<LinkNodeFake> link(new LinkNodeFake);
        CComQIPtr<IQERowsetHierarchy> hierarchy(static_cast<IQERowset*>(parent.p));
        ASSERT_EQ(S_OK, hierarchy->AttachChildRowset(child, link));
    }
    // The block above has already let go of its hierarchy pointer, so this drops the test's last
    // reference to the parent.
    parent = nullptr;

    CComPtr<IQERowset> noParent;
    expectRaised(E_FAIL, child->get_ParentRowset(&noParent), u"");
    EXPECT_EQ(nullptr, noParent.p) << "the parent is forgotten, not left dangling";
    CComQIPtr<IQERowsetHierarchy> hierarchy(static_cast<IQERowset*>(child.p));
    CComPtr<IQELinkNode> link;
    ASSERT_EQ(S_OK, hierarchy->get_ParentRowsetLinks(&link));
    // One reference is the child's and one is held by link; the test's first pointer to the tree
    // went with the block.
    EXPECT_EQ(2u, static_cast<LinkNodeFake*>(link.p)->refCount());
    // The link tree is consulted before WillMove goes out, so no event is recorded, unlike a
    // failed read, which leaves both.
    EXPECT_EQ(E_INVALIDARG, child->MoveFirst())
        << "a link of no operator makes no selection of the parent's values";
    EXPECT_TRUE(child->events.empty()) << "the move stops before it starts";
    EXPECT_EQ(S_OK, hierarchy->Invalidate());
}

// How many records a lookup child caches, fixed when its parent is set.
TEST_F(RowsetBaseTest, TheCacheSizeIsFixedWithTheParent) {
    // An unusable setting falls back to 5000 and is not cut down: "12 records" does not count as
    // 12. The limit for the number is 429496729, which is 4294967295 / 10 rounded down. The limit
    // for the text is its length: with 21 characters even a zero-padded 12 is refused. The joined
    // table cache ignores the setting.
    const struct {
        const char* name;
        bool lookupCache;
        const char16_t* setting; // null: no registry value
        bool joinedTableCache;
        uint32_t expected;
    } cases[] = {
        {"no lookup cache", false, u"12", false, 0},
        {"the default", true, nullptr, false, 5000},
        {"the configured number", true, u"12", false, 12},
        {"the largest configured number", true, u"429496729", false, 429496729},
        {"a number too large", true, u"429496730", false, 5000},
        {"garbage", true, u"12 records", false, 5000},
        {"a negative number", true, u"-3", false, 5000},
        {"20 characters", true, u"00000000000000000012", false, 12},
        {"more than 20 characters", true, u"000000000000000000012", false, 5000},
        {"the joined table cache", true, u"12", true, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.setting)
            zxtest::setRegistryText(HKEY_CURRENT_USER, kDatabaseKey, u"NumberRowsetRecordsToCache",
                                    c.setting);
        else
            zxtest::deleteRegistryValue(HKEY_CURRENT_USER, kDatabaseKey,
                                        u"NumberRowsetRecordsToCache");
        TestRowsetPtr parent = rowset(1);
        TestRowsetPtr child = rowset(1);
        // Both flags are set before attaching, because the size is worked out when the child gets
        // its parent.
        child->lookupCache = c.lookupCache;
        child->joinedTableCache = c.joinedTableCache;
        CComQIPtr<IQERowsetHierarchy> hierarchy(static_cast<IQERowset*>(parent.p));
        ASSERT_EQ(S_OK, hierarchy->AttachChildRowset(child, nullptr));
        EXPECT_EQ(c.expected, child->getMaxRecordsToCache());
    }
}

// More batches remain while the batches served times batchLookupSize is below the records cached.
// With 0x10000 a batch, 0x7FFF batches make 0x7FFF0000, below 0x7FFFFFFF; 0x8000 make 0x80000000,
// which is not.
TEST_F(RowsetBaseTest, LookupBatchesAreCountedWithoutWrapping) {
    TestRowsetPtr r = rowset(1);
    r->batchLookupSize = 0x10000;
    r->setRecordsCached(0x7FFFFFFF);
    EXPECT_TRUE(r->hasMoreLookupBatches(0));
    EXPECT_TRUE(r->hasMoreLookupBatches(0x7FFF));
    EXPECT_FALSE(r->hasMoreLookupBatches(0x8000)) << "0x80000000 records served";
    EXPECT_FALSE(r->hasMoreLookupBatches(0x10000)) << "2^32 would wrap to 0 in 32 bits";
    // 2^40 batches of 2^16 records make 2^56, which fits in 64 bits but would be 0 in 32.
    EXPECT_FALSE(r->hasMoreLookupBatches(int64_t(1) << 40));

    r->batchLookupSize = 100;
    r->setRecordsCached(250);
    // Two batches of 100 have served 200 of the 250 records, so a partly filled third one remains;
    // three would cover 300.
    EXPECT_TRUE(r->hasMoreLookupBatches(2));
    EXPECT_FALSE(r->hasMoreLookupBatches(3));
    r->setRecordsCached(0);
    EXPECT_FALSE(r->hasMoreLookupBatches(0));
}

} // namespace
