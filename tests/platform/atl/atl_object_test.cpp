// Reference counting, interface tables, aggregation and two-phase construction of objects
// built on the frame.
#include "atltestobjects.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace {

// Creates test objects in their ordinary and aggregated forms and watches reference counts,
// interface pointers and the static counters of AtlTestState. The base fixture resets those
// counters before a test and afterwards demands that as many objects were destroyed as constructed
// and that the module lock count is zero. A test therefore has to release all it takes, even where
// it checks something else. The aggregation fixture adds an outer object that is kept alive by one
// reference.
void* const kGarbage = reinterpret_cast<void*>(uintptr_t(0xDEADBEEF));

// Reads the counter directly, so looking at it does not change it as an AddRef and Release pair
// would for a moment.
LONG refCount(CComObjectRootBase* object) {
    return object->m_dwRef.load();
}

// The interface type selects the IID, so the pointer type and the identifier asked for cannot
// disagree. The caller owns the reference that comes back.
template <class Q, class From>
Q* query(From* from) {
    void* out = kGarbage;
    EXPECT_EQ(S_OK, from->QueryInterface(ZX_IID_OF(Q), &out));
    return static_cast<Q*>(out);
}

class AtlObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        AtlTestState::reset();
        ASSERT_EQ(0, g_AtlModule.GetLockCount());
    }
    // Runs after the test body, so an object still alive here means that a reference was not
    // released.
    void TearDown() override {
        EXPECT_EQ(AtlTestState::constructed.load(), AtlTestState::destroyed.load());
        EXPECT_EQ(0, g_AtlModule.GetLockCount());
    }

    // A new ordinary object holding one reference.
    static CComObject<CAtlTestObject>* create() {
        CComObject<CAtlTestObject>* p = nullptr;
        EXPECT_EQ(S_OK, CComObject<CAtlTestObject>::CreateInstance(&p));
        // CreateInstance hands the object over with a count of zero. Without this reference, the
        // first QueryInterface and Release pair would destroy it.
        p->AddRef();
        return p;
    }
};

TEST_F(AtlObjectTest, ReferenceCountingAndTheModuleLock) {
    CComObject<CAtlTestObject>* p = nullptr;
    ASSERT_EQ(S_OK, CComObject<CAtlTestObject>::CreateInstance(&p));
    // The object already holds the module although nobody has a reference to it yet: the module
    // lock follows its lifetime, not its count.
    EXPECT_EQ(0, refCount(p));
    EXPECT_EQ(1, g_AtlModule.GetLockCount());
    EXPECT_EQ(1u, p->AddRef());
    EXPECT_EQ(2u, p->AddRef());
    EXPECT_EQ(1u, p->Release());
    EXPECT_EQ(0, AtlTestState::destroyed.load());
    EXPECT_EQ(0u, p->Release());
    EXPECT_EQ(1, AtlTestState::destroyed.load());
    EXPECT_EQ(1, AtlTestState::finalReleased.load());
    EXPECT_EQ(0, g_AtlModule.GetLockCount());
}

TEST_F(AtlObjectTest, EveryInterfaceHasTheSameIdentity) {
    auto* p = create();
    // Each interface is asked for through the one before it, so the table has to be reachable from
    // every one of them and not only from the class pointer.
    IAtlTestA* a = query<IAtlTestA>(p);
    IAtlTestB* b = query<IAtlTestB>(a);
    IDispatch* d = query<IDispatch>(b);
    ISupportErrorInfo* s = query<ISupportErrorInfo>(d);
    EXPECT_EQ(static_cast<IDispatch*>(a), d); // IDispatch is the dual interface's
    EXPECT_EQ(static_cast<IAtlTestB*>(p), b);
    IUnknown* identity = query<IUnknown>(a);
    for (IUnknown* from : {static_cast<IUnknown*>(b), static_cast<IUnknown*>(d),
                           static_cast<IUnknown*>(s), identity}) {
        IUnknown* again = query<IUnknown>(from);
        EXPECT_EQ(identity, again);
        again->Release();
    }
    // GetUnknown adds no reference, which is why it does not appear in the sum below.
    EXPECT_EQ(p->GetUnknown(), identity);
    IAtlTestA* roundTrip = query<IAtlTestA>(b);
    EXPECT_EQ(a, roundTrip);
    // That is 1 from create() plus a, b, d, s, identity and roundTrip. The pointers named again
    // were released inside the loop.
    EXPECT_EQ(7, refCount(p)); // one per QueryInterface above, and create()'s
    for (IUnknown* held :
         {static_cast<IUnknown*>(a), static_cast<IUnknown*>(b), static_cast<IUnknown*>(d),
          static_cast<IUnknown*>(s), identity, static_cast<IUnknown*>(roundTrip)})
        held->Release();
    EXPECT_EQ(0, AtlTestState::destroyed.load());
    p->Release();
}

TEST_F(AtlObjectTest, UnlistedInterfacesAreRefused) {
    auto* p = create();
    for (const IID* iid : {&IID_IAtlTestOuter, &IID_IClassFactory, &IID_IEnumVARIANT}) {
        void* out = kGarbage;
        EXPECT_EQ(E_NOINTERFACE, p->QueryInterface(*iid, &out));
        EXPECT_EQ(nullptr, out);
    }
    EXPECT_EQ(E_POINTER, p->QueryInterface(IID_IAtlTestA, nullptr));
    // Neither the refusals nor the null out pointer may leave a reference behind.
    EXPECT_EQ(1, refCount(p));
    p->Release();
}

TEST_F(AtlObjectTest, DispatchOffersNoLateBindingAndErrorInfoIsListedPerInterface) {
    auto* p = create();
    IDispatch* d = p;
    // A starting value other than zero shows that the call really writes its answer.
    UINT count = 99;
    EXPECT_EQ(S_OK, d->GetTypeInfoCount(&count));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(E_POINTER, d->GetTypeInfoCount(nullptr));
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(kGarbage);
    EXPECT_EQ(E_NOTIMPL, d->GetTypeInfo(0, 1033, &info));
    EXPECT_EQ(nullptr, info);
    OLECHAR name[] = u"GetValue";
    LPOLESTR names[] = {name};
    DISPID id = 0;
    EXPECT_EQ(E_NOTIMPL, d->GetIDsOfNames(IID_IAtlTestA, names, 1, 1033, &id));
    DISPPARAMS none{};
    EXPECT_EQ(E_NOTIMPL,
              d->Invoke(1, IID_IAtlTestA, 1033, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr));

    ISupportErrorInfo* s = p;
    EXPECT_EQ(S_OK, s->InterfaceSupportsErrorInfo(IID_IAtlTestA));
    // The object does implement IAtlTestB, but the answer follows the list of interfaces with
    // error information. S_FALSE counts as a success code, so the exact value is compared.
    EXPECT_EQ(S_FALSE, s->InterfaceSupportsErrorInfo(IID_IAtlTestB));
    EXPECT_EQ(S_FALSE, s->InterfaceSupportsErrorInfo(IID_IUnknown));
    p->Release();
}

// The thread that holds an object's lock takes it again without waiting, and once it has left
// every level another thread takes it. A lock that is not reentrant would block the first thread
// on itself: the waits are bounded, so the test fails instead of hanging.
TEST_F(AtlObjectTest, ThePerObjectLockIsReentrant) {
    auto* p = create();
    // Runs the body on a thread of its own; true when it ended within the bound (the thread is
    // joined), false when it is still waiting (the thread is left to itself).
    const auto endsInTime = [](std::function<void()> body) {
        // The promise is shared and the body copied, because a detached thread can outlive this
        // call and must not refer to its locals.
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> ended = done->get_future();
        std::thread thread([body, done] {
            body();
            done->set_value();
        });
        if (ended.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Destroying a thread object that is still joinable ends the process, so a thread that
            // is stuck has to be detached before returning.
            thread.detach();
            return false;
        }
        thread.join();
        return true;
    };
    // The assertion is fatal on purpose of order: it leaves the test before the Release at the
    // end, so a thread still waiting on the lock keeps a living object.
    ASSERT_TRUE(endsInTime([p] {
        // Three levels are held at the deepest point: outer, inner and the explicit Lock. Unlock
        // leaves one, and the destructors leave the other two when the body returns.
        CAtlTestObject::ObjectLock outer(p);
        CAtlTestObject::ObjectLock inner(p);
        p->Lock();
        p->Unlock();
    })) << "the thread that holds the lock waits for itself";
    // Runs on a new thread, since the thread that took the lock before could enter again even if
    // it had left a level behind.
    ASSERT_TRUE(endsInTime([p] { CAtlTestObject::ObjectLock lock(p); }))
        << "a level of the lock was never left";
    p->Release();
}

struct ConstructCase {
    const char* name;
    AtlTestState::Construct construct;
    HRESULT expected;
};

class AtlFinalConstructTest : public AtlObjectTest,
                              public ::testing::WithParamInterface<ConstructCase> {};

// A failing final construction destroys the object (ordinary or aggregated, and the outer
// object with it) and hands back the failure with a null pointer.
TEST_P(AtlFinalConstructTest, FailureDestroysTheObject) {
    // Set after SetUp has reset the state and before the first object is made, since final
    // construction runs inside CreateInstance.
    AtlTestState::construct = GetParam().construct;
    // The code reported by the cases that return or throw a chosen failure. The case that runs out
    // of memory expects E_OUTOFMEMORY in spite of it.
    AtlTestState::failure = E_ACCESSDENIED;
    const bool fails = FAILED(GetParam().expected);

    CComObject<CAtlTestObject>* direct = nullptr;
    EXPECT_EQ(GetParam().expected, CComObject<CAtlTestObject>::CreateInstance(&direct));
    EXPECT_EQ(fails, direct == nullptr);
    if (direct) {
        // This path returns an object with a count of zero, so a reference has to be taken before
        // Release can destroy it.
        direct->AddRef();
        direct->Release();
    }
    // The counter runs on through the three ways of creation: 1 here, 2 after the class's own
    // CreateInstance and 3 after the outer object, whose inner object is the one counted.
    EXPECT_EQ(1, AtlTestState::destroyed.load());

    IAtlTestA* a = reinterpret_cast<IAtlTestA*>(kGarbage);
    EXPECT_EQ(GetParam().expected, CAtlTestObject::CreateInstance(&a));
    EXPECT_EQ(fails, a == nullptr);
    if (a)
        a->Release();
    EXPECT_EQ(2, AtlTestState::destroyed.load());

    void* outer = kGarbage;
    EXPECT_EQ(GetParam().expected, CComCreator<CComObject<CAtlTestOuter>>::CreateInstance(
                                       nullptr, IID_IAtlTestOuter, &outer));
    EXPECT_EQ(fails, outer == nullptr);
    if (outer)
        static_cast<IAtlTestOuter*>(outer)->Release();
    EXPECT_EQ(3, AtlTestState::destroyed.load());
    // The final release is expected once per object in the failing cases too, so it must cope with
    // a construction that did not complete.
    EXPECT_EQ(3, AtlTestState::finalReleased.load());
}

// In the second case the count rises and falls again during final construction; returning to its
// starting value there must not destroy the object. The names become part of the test names, so
// they consist of letters only.
INSTANTIATE_TEST_SUITE_P(
    Cases, AtlFinalConstructTest,
    ::testing::Values(
        ConstructCase{"Succeeds", AtlTestState::Construct::Succeed, S_OK},
        ConstructCase{"ReferencesTakenAndDroppedInside", AtlTestState::Construct::TouchSelf, S_OK},
        ConstructCase{"ReturnsFailure", AtlTestState::Construct::Fail, E_ACCESSDENIED},
        ConstructCase{"ThrowsTheLibraryException", AtlTestState::Construct::ThrowAtl,
                      E_ACCESSDENIED},
        ConstructCase{"RunsOutOfMemory", AtlTestState::Construct::ThrowBadAlloc, E_OUTOFMEMORY}),
    [](const auto& param) { return std::string(param.param.name); });

class AtlAggregationTest : public AtlObjectTest {
protected:
    // The base goes first: it resets the counters and expects an empty module, which would no
    // longer hold once the outer object exists.
    void SetUp() override {
        AtlObjectTest::SetUp();
        ASSERT_EQ(S_OK, CComObject<CAtlTestOuter>::CreateInstance(&outer));
        outer->AddRef();
    }
    // The outer object must go before the base compares the counters. A test that has released it
    // already sets the pointer to null.
    void TearDown() override {
        if (outer)
            outer->Release();
        AtlObjectTest::TearDown();
    }

    CComObject<CAtlTestOuter>* outer = nullptr;
};

TEST_F(AtlAggregationTest, InnerInterfacesDelegateToTheOuterObject) {
    // Only the inner object is counted here; the outer one shows up in the module lock count.
    EXPECT_EQ(1, AtlTestState::constructed.load());
    EXPECT_EQ(2, g_AtlModule.GetLockCount()); // the outer and the inner object
    IUnknown* identity = outer->GetUnknown();

    IAtlTestA* a = query<IAtlTestA>(outer);
    EXPECT_EQ(2, refCount(outer)); // the inner interface's reference is the outer's
    IUnknown* fromInner = query<IUnknown>(a);
    EXPECT_EQ(identity, fromInner);
    IAtlTestOuter* back = query<IAtlTestOuter>(a);
    EXPECT_EQ(static_cast<IAtlTestOuter*>(outer), back);
    IAtlTestB* b = query<IAtlTestB>(back);
    // The outer's own reference plus a, fromInner, back and b make 5, whichever object implements
    // the interface.
    EXPECT_EQ(5, refCount(outer));
    // Written through one interface and read through another: both belong to the same inner
    // object.
    EXPECT_EQ(S_OK, b->SetValue(42));
    LONG value = 0;
    EXPECT_EQ(S_OK, a->GetValue(&value));
    EXPECT_EQ(42, value);

    void* out = kGarbage;
    EXPECT_EQ(E_NOINTERFACE, a->QueryInterface(IID_IClassFactory, &out));
    EXPECT_EQ(nullptr, out);
    out = kGarbage;
    // The same class offers ISupportErrorInfo when it stands alone, so this shows that the outer
    // object passes on only some of the inner interfaces.
    EXPECT_EQ(E_NOINTERFACE, outer->QueryInterface(IID_ISupportErrorInfo, &out));
    EXPECT_EQ(nullptr, out);

    for (IUnknown* held : {static_cast<IUnknown*>(a), fromInner, static_cast<IUnknown*>(back),
                           static_cast<IUnknown*>(b)})
        held->Release();
    EXPECT_EQ(1, refCount(outer));
    EXPECT_EQ(0, AtlTestState::destroyed.load());
}

TEST_F(AtlAggregationTest, TheOuterHoldsTheInnersOwnUnknown) {
    IUnknown* inner = outer->m_inner;
    ASSERT_NE(nullptr, inner);
    EXPECT_NE(outer->GetUnknown(), inner);
    // The inner unknown does not delegate: it is its own identity and has its own count.
    IUnknown* self = query<IUnknown>(inner);
    EXPECT_EQ(inner, self);
    EXPECT_EQ(1, refCount(outer));
    self->Release();
    // Unlike the inner unknown itself, the other interfaces obtained from it delegate, so this
    // reference is counted on the outer object.
    IAtlTestA* a = query<IAtlTestA>(inner);
    EXPECT_EQ(2, refCount(outer));
    a->Release();

    // Releasing the outer object destroys the inner one with it.
    outer->Release();
    // Keeps TearDown from releasing the destroyed object a second time.
    outer = nullptr;
    EXPECT_EQ(1, AtlTestState::destroyed.load());
    EXPECT_EQ(0, g_AtlModule.GetLockCount());
}

TEST_F(AtlAggregationTest, CreationRulesWithAnOuterUnknown) {
    IUnknown* identity = outer->GetUnknown();
    // With an outer unknown, the creator must be asked for IUnknown, because that is the
    // non-delegating pointer through which the outer controls the inner object. A class that
    // cannot be aggregated refuses both interfaces.
    struct Case {
        AtlCreatorFunc* create;
        const IID* iid;
        HRESULT expected;
    } cases[] = {
        {&CAtlTestObject::CreatorClass::CreateInstance, &IID_IUnknown, S_OK},
        {&CAtlTestObject::CreatorClass::CreateInstance, &IID_IAtlTestA, CLASS_E_NOAGGREGATION},
        {&CAtlTestUtil::CreatorClass::CreateInstance, &IID_IUnknown, CLASS_E_NOAGGREGATION},
        {&CAtlTestUtil::CreatorClass::CreateInstance, &IID_IAtlTestB, CLASS_E_NOAGGREGATION},
    };
    for (const Case& c : cases) {
        void* out = kGarbage;
        EXPECT_EQ(c.expected, c.create(identity, *c.iid, &out));
        EXPECT_EQ(SUCCEEDED(c.expected), out != nullptr);
        // The aggregated object has its own count on this pointer, so the release destroys it
        // without touching the outer object.
        if (out)
            static_cast<IUnknown*>(out)->Release();
        EXPECT_EQ(E_POINTER, c.create(identity, *c.iid, nullptr));
    }
    // Without an outer unknown both classes make their ordinary form.
    void* out = nullptr;
    ASSERT_EQ(S_OK, CAtlTestUtil::CreatorClass::CreateInstance(nullptr, IID_IAtlTestB, &out));
    static_cast<IAtlTestB*>(out)->Release();
    // Passing the outer unknown to a creator leaves no reference on it; one held by the inner
    // object would form a cycle and keep both alive.
    EXPECT_EQ(1, refCount(outer));
}

} // namespace
