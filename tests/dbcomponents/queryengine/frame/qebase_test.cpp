// The engine object bases: the session an object belongs to and the reference it holds on it,
// the shared Session getter, and dependents told when the object they depend on goes away.
#include "enginemodule.h"
#include "qebaseimpl.h"
#include "qebasewithdependencies.h"
#include "qesession.h"

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// The least interface on top of IQEBase that the bases can be tried with. Its destructor is
// protected and not virtual, so nobody can delete an object through the interface; lifetime goes
// through Release.
struct ITestItem : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE Ping() = 0;

protected:
    ~ITestItem() = default;
};

} // namespace

ZX_DECLARE_IID(ITestItem, "0E6B9F2D-4C11-4E7A-A3B5-6D2C8E1F7A40")

namespace {

// Adds just Ping and the COM map; setQESession and get_Session come from the bases. IQEBase is
// answered through the ITestItem branch.
class TestItem : public CComObjectRootEx<CComMultiThreadModel>, public QEBaseImpl<ITestItem> {
public:
    BEGIN_COM_MAP(TestItem)
    COM_INTERFACE_ENTRY(ITestItem)
    COM_INTERFACE_ENTRY2(IQEBase, ITestItem)
    END_COM_MAP()

    HRESULT STDMETHODCALLTYPE Ping() override { return S_OK; }
};

// Release returns the count left after the probing AddRef is undone, so the value is exact only
// while no other thread uses the object.
ULONG refCountOf(IUnknown* unknown) {
    unknown->AddRef();
    return unknown->Release();
}

class QEBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module_.attached());
        CComObject<CQESession>* session = nullptr;
        ASSERT_EQ(S_OK, CComObject<CQESession>::CreateInstance(&session));
        session_ = session;
        // CreateInstance of CComObject returns an object with a count of zero. This first
        // reference keeps it alive until TearDown, and without it a balanced AddRef and Release
        // pair in a test would destroy the session.
        sessionItf()->AddRef();
    }
    void TearDown() override {
        sessionItf()->Release();
        // Read after the session's last reference is gone, so a test item or session that was left
        // alive shows as a count above zero.
        EXPECT_EQ(0, g_AtlModule.GetLockCount());
    }
    IQESession* sessionItf() const { return static_cast<IQESession*>(session_); }

    zxtest::EngineModule module_;
    CQESession* session_ = nullptr;
};

TEST_F(QEBaseTest, AnObjectHoldsItsSessionOnlyWhenAskedTo) {
    const ULONG before = refCountOf(sessionItf());
    CComObject<TestItem>* item = nullptr;
    ASSERT_EQ(S_OK, CComObject<TestItem>::CreateInstance(&item));
    item->AddRef();
    // The flag decides whether the binding is counted. The session's count goes to before + 1
    // here, back to before when the same session is bound with false, and up again with the third
    // call, so that the item's destruction has a reference to give back.
    EXPECT_EQ(S_OK, item->setQESession(session_, true));
    EXPECT_EQ(before + 1, refCountOf(sessionItf()));
    EXPECT_EQ(S_OK, item->setQESession(session_, false));
    EXPECT_EQ(before, refCountOf(sessionItf())) << "rebinding drops the reference it held";
    EXPECT_EQ(S_OK, item->setQESession(session_, true));
    item->Release();
    EXPECT_EQ(before, refCountOf(sessionItf())) << "destruction releases the session";
}

TEST_F(QEBaseTest, SessionGetterHandsOutTheSessionWithAReference) {
    CComObject<TestItem>* item = nullptr;
    ASSERT_EQ(S_OK, CComObject<TestItem>::CreateInstance(&item));
    item->AddRef();

    EXPECT_EQ(E_POINTER, item->get_Session(nullptr));
    // A non-null address that is never dereferenced; the null seen after the failing call must
    // have been written by the getter.
    IQESession* out = reinterpret_cast<IQESession*>(uintptr_t(1));
    EXPECT_EQ(E_UNEXPECTED, item->get_Session(&out)) << "no session bound yet";
    EXPECT_EQ(nullptr, out);

    // Bound without a reference, so the rise by one measured below comes from the getter alone.
    item->setQESession(session_, false);
    const ULONG before = refCountOf(sessionItf());
    ASSERT_EQ(S_OK, item->get_Session(&out));
    EXPECT_EQ(sessionItf(), out);
    EXPECT_EQ(before + 1, refCountOf(sessionItf()));
    out->Release();

    // The session's own getter names the session itself.
    ASSERT_EQ(S_OK, sessionItf()->get_Session(&out));
    EXPECT_EQ(sessionItf(), out);
    out->Release();
    item->Release();
}

// A dependent that records the hook and may unregister itself from inside it.
class Dependent final : public QEBase {
public:
    explicit Dependent(std::vector<const QEBase*>& log, bool unregister = false)
        : QEBase(nullptr, false), log_(log), unregister_(unregister) {}
    // With unregister set, the owner's list changes while the owner is still going through it,
    // which its notification loop has to withstand. The downcast holds because the owners in these
    // tests are QEBaseWithDependencies objects.
    void dependencyDestroyed(QEBase* object) override {
        log_.push_back(this);
        EXPECT_NE(nullptr, object);
        if (unregister_)
            static_cast<QEBaseWithDependencies*>(object)->removeDependentObject(this);
    }

private:
    std::vector<const QEBase*>& log_;
    bool unregister_;
};

class Owner final : public QEBaseWithDependencies {
public:
    Owner() : QEBaseWithDependencies(nullptr, false) {}
    // Tells the dependents before the base destructors start, so the object passed to the hook is
    // still a complete QEBaseWithDependencies and may be called back.
    ~Owner() { releaseDependentObjects(); }
};

TEST(QEBaseWithDependencies, EveryDependentIsToldOnceWhenTheOwnerGoes) {
    std::vector<const QEBase*> told;
    // Declared outside the inner scope, so the dependents and their log outlive the owner whose
    // destructor calls them.
    Dependent first(told), second(told), selfRemoving(told, true);
    {
        Owner owner;
        EXPECT_EQ(S_OK, owner.addDependentObject(&first));
        EXPECT_EQ(S_OK, AddDependentObject(&second, &owner));
        EXPECT_EQ(S_OK, owner.addDependentObject(&selfRemoving));
        EXPECT_EQ(3u, owner.getDependentCount());
    }
    // Three entries and three different dependents found among them mean that each was told
    // exactly once. The order is left open.
    ASSERT_EQ(3u, told.size());
    EXPECT_NE(told.end(), std::find(told.begin(), told.end(), &first));
    EXPECT_NE(told.end(), std::find(told.begin(), told.end(), &second));
    EXPECT_NE(told.end(), std::find(told.begin(), told.end(), &selfRemoving));
}

TEST(QEBaseWithDependencies, RemovedDependentsAreNotTold) {
    std::vector<const QEBase*> told;
    Dependent stays(told), leaves(told);
    {
        Owner owner;
        owner.addDependentObject(&stays);
        owner.addDependentObject(&leaves);
        EXPECT_EQ(S_OK, RemoveDependentObject(&leaves, &owner));
        EXPECT_EQ(S_OK, owner.removeDependentObject(&leaves)) << "absent: nothing happens";
    }
    EXPECT_EQ(std::vector<const QEBase*>{&stays}, told);
}

TEST(QEBaseWithDependencies, EdgeCases) {
    Owner owner;
    EXPECT_EQ(E_OUTOFMEMORY, owner.addDependentObject(nullptr));
    std::vector<const QEBase*> told;
    Dependent dependent(told);
    // An owner that never had a dependent answers E_UNEXPECTED, while removing an absent one from
    // a list already in use gives S_OK, as the previous test shows.
    EXPECT_EQ(E_UNEXPECTED, owner.removeDependentObject(&dependent))
        << "no dependent was ever added";
    EXPECT_EQ(S_OK, owner.releaseDependentObjects()) << "no dependents: nothing to do";
    // The free functions accept a null owner and report success, so callers need no check of their
    // own.
    EXPECT_EQ(S_OK, AddDependentObject(&dependent, nullptr));
    EXPECT_EQ(S_OK, RemoveDependentObject(&dependent, nullptr));
    owner.addDependentObject(&dependent);
    // Needed before the scope ends: told and dependent were declared after owner and are destroyed
    // before it. With the list emptied here, the owner's destructor finds nobody left to call.
    EXPECT_EQ(S_OK, owner.releaseDependentObjects());
    EXPECT_EQ(0u, owner.getDependentCount());
    EXPECT_EQ(1u, told.size());
}

} // namespace
