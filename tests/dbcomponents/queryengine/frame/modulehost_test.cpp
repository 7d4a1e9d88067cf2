// The module zxqe.so as a client sees it: loaded by path, asked for class objects through its
// exported DllGetClassObject, and asked through DllCanUnloadNow whether it may go.
#include "ikzxorbitanesessionmanager.h"
#include "ikzxquerytrimmer.h"
#include "iqesession2.h"
#include "iqeutil.h"

#include "atl/comptr.h"
#include "win/errorinfo.h"
#include "win/module.h"
#include "win/utf.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

namespace {

using DllGetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
using DllCanUnloadNowFn = HRESULT (*)();

// A start value for out pointers that is neither null nor ever dereferenced. A later null then
// proves that the callee cleared the pointer on failure, which a null start value could not show.
void* const kGarbage = reinterpret_cast<void*>(uintptr_t(0xDEADBEEF));

struct CreatableClass {
    const char* name;
    const CLSID* clsid;
    const IID* iid; // its default interface
    bool aggregatable;
};

// Drives the threading, creation and aggregation tests, so a new row is covered by all three. The
// aggregatable flag picks the branch in the aggregation test: refusal with CLASS_E_NOAGGREGATION,
// or the full identity and counting checks.
const CreatableClass kClasses[] = {
    {"QESession", &CLSID_QESession, &IID_IQESession, true},
    {"KZXQueryTrimmer", &CLSID_KZXQueryTrimmer, &IID_IKZXQueryTrimmer, true},
    {"KZXOrbitaneSessionManager", &CLSID_KZXOrbitaneSessionManager, &IID_IKZXOrbitaneSessionManager,
     true},
    {"QEUtil", &CLSID_QEUtil, &IID_IQEUtil, false},
};

// An outer object for aggregation: it answers IUnknown itself and passes every other request
// to the inner object it holds.
class OuterUnknown final : public IUnknown {
public:
    // IUnknown must come from the outer object whatever part of the aggregate is asked, because
    // COM compares IUnknown pointers to decide identity. Other requests go to the inner object's
    // own IUnknown, and without an inner object they end in E_NOINTERFACE with a null result.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        if (inner)
            return inner->QueryInterface(riid, ppv);
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    // Only counts and never deletes, since the tests keep this object on the stack. The count
    // starts at 1 to stand for that variable.
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }

    // Not counted: the test that sets it owns the reference and releases it itself.
    IUnknown* inner = nullptr;
    std::atomic<ULONG> refs{1};
};

// The module is loaded once for the suite and its two entry points are shared by the tests. After
// each test DllCanUnloadNow must answer S_OK, so a test has to give back its objects, factories
// and server locks before it returns, or TearDown reports it.
class ModuleHost : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        module_ = LoadLibraryW(zx::toUtf16(ZXQE_MODULE_PATH).c_str());
        ASSERT_NE(nullptr, module_) << ZXQE_MODULE_PATH;
        getClassObject_ =
            reinterpret_cast<DllGetClassObjectFn>(GetProcAddress(module_, "DllGetClassObject"));
        canUnloadNow_ =
            reinterpret_cast<DllCanUnloadNowFn>(GetProcAddress(module_, "DllCanUnloadNow"));
        ASSERT_NE(nullptr, getClassObject_);
        ASSERT_NE(nullptr, canUnloadNow_);
    }
    // The handle is null when loading failed, because the ASSERT in SetUpTestSuite returns early.
    static void TearDownTestSuite() {
        if (module_)
            FreeLibrary(module_);
        module_ = nullptr;
    }
    void TearDown() override { EXPECT_EQ(S_OK, canUnloadNow_()) << "the test left objects"; }

    // The returned pointer owns the reference that DllGetClassObject handed out, so a factory used
    // as a temporary is released at the end of the full expression.
    static CComPtr<IClassFactory> factoryOf(REFCLSID clsid) {
        CComPtr<IClassFactory> factory;
        EXPECT_EQ(S_OK,
                  getClassObject_(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
        return factory;
    }

    static inline HMODULE module_ = nullptr;
    static inline DllGetClassObjectFn getClassObject_ = nullptr;
    static inline DllCanUnloadNowFn canUnloadNow_ = nullptr;
};

TEST_F(ModuleHost, ThreadsAskingAtOnceGetTheSameCachedFactory) {
    constexpr int kThreads = 8;
    for (const CreatableClass& c : kClasses) {
        // No lock is needed for the two vectors: they are sized beforehand, each thread writes
        // only the slot of its own index, and the results are read after the joins.
        std::vector<IClassFactory*> got(kThreads, nullptr);
        std::vector<HRESULT> results(kThreads, E_FAIL);
        std::latch start(kThreads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&, i] {
                // Holds every thread until all eight have arrived, so that the requests overlap
                // instead of running one after another.
                start.arrive_and_wait();
                results[i] =
                    getClassObject_(*c.clsid, IID_IClassFactory, reinterpret_cast<void**>(&got[i]));
            });
        }
        for (std::thread& t : threads)
            t.join();
        for (int i = 0; i < kThreads; ++i) {
            EXPECT_EQ(S_OK, results[i]) << c.name;
            EXPECT_EQ(got[0], got[i]) << c.name;
        }
        EXPECT_EQ(got[0], factoryOf(*c.clsid).p) << c.name << ": later requests, same factory";
        // The pointers are equal but each successful request brought its own reference, so the
        // same factory is released once per filled slot. Eight successes need eight releases, or
        // the module would still count as in use in TearDown.
        for (IClassFactory* f : got)
            if (f)
                f->Release();
    }
}

TEST_F(ModuleHost, AnUnknownClassIsNotAvailable) {
    constexpr CLSID kUnknownClass = zx::makeGuid("0B1D5C3E-7F1A-4C2B-9E8D-6A5F4B3C2D1E");
    void* out = kGarbage;
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, getClassObject_(kUnknownClass, IID_IClassFactory, &out));
    EXPECT_EQ(nullptr, out);
    out = kGarbage;
    EXPECT_EQ(E_NOINTERFACE, getClassObject_(CLSID_QESession, IID_IQESession, &out))
        << "a class object is a factory, not an instance";
    EXPECT_EQ(nullptr, out);
}

TEST_F(ModuleHost, EveryClassIsCreatedWithoutAnOuterObject) {
    for (const CreatableClass& c : kClasses) {
        CComPtr<IUnknown> object;
        // An interface of type *c.iid is stored in an IUnknown pointer. That works for all rows
        // because every COM interface starts with the methods of IUnknown.
        ASSERT_EQ(S_OK, factoryOf(*c.clsid)->CreateInstance(nullptr, *c.iid,
                                                            reinterpret_cast<void**>(&object)))
            << c.name;
        CComPtr<IUnknown> identity;
        EXPECT_EQ(S_OK, object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
        EXPECT_NE(nullptr, identity.p);
    }
}

TEST_F(ModuleHost, QEUtilRefusesAggregationTheOthersAcceptIt) {
    for (const CreatableClass& c : kClasses) {
        OuterUnknown outer;
        void* inner = kGarbage;
        // When an outer object is given, creation must ask for IID_IUnknown. What comes back is
        // the inner object's own IUnknown, which does not delegate to the outer object and is the
        // handle that controls the inner object's lifetime.
        const HRESULT hr = factoryOf(*c.clsid)->CreateInstance(&outer, IID_IUnknown, &inner);
        if (!c.aggregatable) {
            EXPECT_EQ(CLASS_E_NOAGGREGATION, hr) << c.name;
            EXPECT_EQ(nullptr, inner) << c.name;
            continue;
        }
        ASSERT_EQ(S_OK, hr) << c.name;
        ASSERT_NE(nullptr, inner) << c.name;
        outer.inner = static_cast<IUnknown*>(inner);

        // The inner object's interfaces belong to the outer object.
        IUnknown* itf = nullptr;
        // The interface obtained here counts on the outer object: refs goes from 1 to 2, the
        // identity query below raises it to 3, and the two releases bring it back to 1. A count
        // that went to the inner object instead would show up in both refs and the final Release.
        ASSERT_EQ(S_OK, outer.QueryInterface(*c.iid, reinterpret_cast<void**>(&itf))) << c.name;
        IUnknown* identity = nullptr;
        EXPECT_EQ(S_OK, itf->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
        EXPECT_EQ(static_cast<IUnknown*>(&outer), identity) << c.name;
        identity->Release();
        itf->Release();
        EXPECT_EQ(1u, outer.refs.load()) << c.name;

        // Forwarding is cut before the release, because the release is expected to destroy the
        // inner object and would leave a dangling pointer here. It returns 0 since the reference
        // from creation is the last one.
        outer.inner = nullptr;
        EXPECT_EQ(0u, static_cast<IUnknown*>(inner)->Release()) << c.name;

        // An aggregated object can only be asked for its own IUnknown.
        inner = kGarbage;
        EXPECT_EQ(CLASS_E_NOAGGREGATION,
                  factoryOf(*c.clsid)->CreateInstance(&outer, *c.iid, &inner))
            << c.name;
        EXPECT_EQ(nullptr, inner);
    }
}

TEST_F(ModuleHost, TheModuleCanUnloadOnlyWhenNothingOfItLives) {
    EXPECT_EQ(S_OK, canUnloadNow_()) << "the cached factories alone do not keep the module";
    {
        CComPtr<IClassFactory> factory = factoryOf(CLSID_QESession);
        EXPECT_EQ(S_FALSE, canUnloadNow_()) << "a client holds a factory";
        CComPtr<IQESession> session;
        ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IQESession,
                                                reinterpret_cast<void**>(&session)));
        // The factory goes first while the session stays, so the S_FALSE that follows is due to
        // the session alone.
        factory = nullptr;
        EXPECT_EQ(S_FALSE, canUnloadNow_()) << "an object lives";
        session = nullptr;
        EXPECT_EQ(S_OK, canUnloadNow_());
    }
    {
        CComPtr<IClassFactory> factory = factoryOf(CLSID_QEUtil);
        // The lock belongs to the module and not to this pointer: it outlasts the released factory
        // and is undone below through a factory fetched anew. Without the matching
        // LockServer(FALSE) the module could not unload.
        ASSERT_EQ(S_OK, factory->LockServer(TRUE));
        factory = nullptr;
        EXPECT_EQ(S_FALSE, canUnloadNow_()) << "a server lock is held";
        factory = factoryOf(CLSID_QEUtil);
        ASSERT_EQ(S_OK, factory->LockServer(FALSE));
    }
    EXPECT_EQ(S_OK, canUnloadNow_());
}

TEST_F(ModuleHost, ASessionMadeByTheModuleIsItsOwnSession) {
    CComPtr<IQESession2> session;
    ASSERT_EQ(S_OK,
              factoryOf(CLSID_QESession)
                  ->CreateInstance(nullptr, IID_IQESession2, reinterpret_cast<void**>(&session)));
    CComPtr<IQESession> owner;
    ASSERT_EQ(S_OK, session->get_Session(&owner));
    // The cast brings both sides to the same interface type, so that the addresses can be
    // compared.
    EXPECT_EQ(static_cast<IQESession*>(session.p), owner.p);

    CComPtr<ISupportErrorInfo> errorInfo;
    ASSERT_EQ(S_OK,
              session->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&errorInfo)));
    EXPECT_EQ(S_OK, errorInfo->InterfaceSupportsErrorInfo(IID_IQESession));
    EXPECT_EQ(S_FALSE, errorInfo->InterfaceSupportsErrorInfo(IID_IDispatch));

    // Starts at 1 so that the 0 checked below must have been written by the call.
    UINT count = 1;
    EXPECT_EQ(S_OK, session->GetTypeInfoCount(&count));
    EXPECT_EQ(0u, count) << "no type library: clients bind early";
}

} // namespace
