// CComPtr and CComQIPtr: each holds exactly one reference and gives it back exactly once.
#include "atltestobjects.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

// Each test starts with a count of 1, the fixture's own reference, so every expected count below
// is one more than the references the test's pointers hold.
class AtlComPtrTest : public ::testing::Test {
protected:
    void SetUp() override {
        AtlTestState::reset();
        ASSERT_EQ(S_OK, CComObject<CAtlTestObject>::CreateInstance(&object));
        // CreateInstance returns an object with a count of zero. Without this reference, the first
        // smart pointer to let go would destroy it.
        object->AddRef(); // the fixture's reference
    }
    void TearDown() override {
        // The test body's pointers are already destroyed here, so a count other than 1 means one
        // of them leaked a reference or released one too many.
        EXPECT_EQ(1, refs());
        object->Release();
        EXPECT_EQ(1, AtlTestState::destroyed.load());
        EXPECT_EQ(0, g_AtlModule.GetLockCount());
    }
    LONG refs() const { return object->m_dwRef.load(); }
    // The conversion to a base adds no reference. a() and b() are different interface pointers to
    // one object and share its count.
    IAtlTestA* a() const { return object; }
    IAtlTestB* b() const { return object; }

    CComObject<CAtlTestObject>* object = nullptr;
};

TEST_F(AtlComPtrTest, CopiesAddReferencesAndMovesDoNot) {
    CComPtr<IAtlTestA> p(a());
    EXPECT_EQ(2, refs());
    {
        CComPtr<IAtlTestA> copy(p);
        EXPECT_EQ(3, refs());
        CComPtr<IAtlTestA> moved(std::move(copy));
        EXPECT_EQ(3, refs());
        EXPECT_EQ(nullptr, copy.p);
        CComPtr<IAtlTestA> assigned;
        assigned = moved;
        EXPECT_EQ(4, refs());
        // The move assignment gives up the reference assigned already held and takes over the one
        // in moved, so the count falls from 4 to 3.
        assigned = std::move(moved);
        EXPECT_EQ(3, refs());
    }
    EXPECT_EQ(2, refs());
    CComPtr<IAtlTestA>& self = p;
    p = self; // self-assignment keeps the one reference
    // A self-move must not release or clear what it is about to keep: p still points to the object
    // and the count stays 2.
    p = std::move(self);
    EXPECT_EQ(2, refs());
    EXPECT_EQ(a(), p.p);
    p = nullptr;
    EXPECT_EQ(1, refs());
    EXPECT_TRUE(!p);
}

TEST_F(AtlComPtrTest, AttachDetachCopyToAndTheOutSlot) {
    CComPtr<IAtlTestB> p;
    // Attach adds nothing, so the reference it takes over is made by hand first, from 1 to 2.
    b()->AddRef();
    p.Attach(b()); // takes over the reference
    EXPECT_EQ(2, refs());
    IAtlTestB* copy = nullptr;
    EXPECT_EQ(S_OK, p.CopyTo(&copy));
    EXPECT_EQ(3, refs());
    EXPECT_EQ(E_POINTER, p.CopyTo(nullptr));
    copy->Release();
    IAtlTestB* detached = p.Detach();
    EXPECT_EQ(nullptr, p.p);
    EXPECT_EQ(2, refs());
    detached->Release();

    // Filling a pointer that still holds one releases the old one first.
    CComPtr<IAtlTestA> out(a());
    EXPECT_EQ(2, refs());
    // Taking the address drops the count from 2 to 1 and QueryInterface raises it to 2 again. A
    // skipped release would show as 3.
    EXPECT_EQ(S_OK, object->QueryInterface(IID_IAtlTestA, reinterpret_cast<void**>(&out)));
    EXPECT_EQ(2, refs());
}

TEST_F(AtlComPtrTest, QueryInterfaceAndTheQIForm) {
    CComPtr<IAtlTestA> p(a());
    CComPtr<IAtlTestB> asB;
    EXPECT_EQ(S_OK, p.QueryInterface(&asB));
    EXPECT_EQ(b(), asB.p);
    CComPtr<IAtlTestOuter> missing;
    EXPECT_EQ(E_NOINTERFACE, p.QueryInterface(&missing));
    EXPECT_EQ(nullptr, missing.p);
    // The three are the fixture, p and asB; the refused query added none.
    EXPECT_EQ(3, refs());

    CComQIPtr<IAtlTestB> qiB(p); // asks the object
    EXPECT_EQ(b(), qiB.p);
    CComQIPtr<IAtlTestOuter> qiMissing(p);
    EXPECT_EQ(nullptr, qiMissing.p);
    CComQIPtr<IDispatch> same(a()); // already an IDispatch: held as it is
    EXPECT_EQ(static_cast<IDispatch*>(a()), same.p);
    CComQIPtr<IUnknown> identity(b()); // always the identity
    EXPECT_EQ(object->GetUnknown(), identity.p);
    // To the previous three come qiB, same and identity, while qiMissing holds nothing.
    EXPECT_EQ(6, refs());
    qiB = static_cast<IUnknown*>(nullptr);
    EXPECT_EQ(5, refs());

    // The two interface pointers are not compared directly; both are traced to the object's
    // identity, so an IAtlTestA and an IAtlTestB of one object are equal.
    EXPECT_TRUE(p.IsEqualObject(b()));
    EXPECT_TRUE(asB.IsEqualObject(identity));
    CComPtr<IAtlTestA> none;
    EXPECT_FALSE(none.IsEqualObject(b()));
    EXPECT_TRUE(none.IsEqualObject(nullptr));
}

} // namespace
