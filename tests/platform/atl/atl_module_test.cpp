// The module object: object map, class objects, the module lock count, start-up and
// termination.
#include "atltestobjects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Exercises g_AtlModule and one-off CComModule objects through object maps. The fixture
// initialises the shared module before a test and terminates it afterwards, so cached factories,
// object counters and the lock count must all come back to their starting values. The lifecycle
// test builds a map of its own, whose factories and hooks append to one event list that is
// compared as a whole. Out pointers often start as a garbage value, so that a call which leaves
// them untouched is noticed.
void* const kGarbage = reinterpret_cast<void*>(uintptr_t(0xDEADBEEF));
constexpr CLSID kUnknownClass = zx::makeGuid("6A0F0C11-3B52-4C1E-9D7A-2F4E51A0CFFF");

// The order of the entries matters: the tests reach into TestObjectMap[0] for CLSID_AtlTestObject
// and TestObjectMap[1] for CLSID_AtlTestUtil.
BEGIN_OBJECT_MAP(TestObjectMap)
OBJECT_ENTRY(CLSID_AtlTestObject, CAtlTestObject)
OBJECT_ENTRY(CLSID_AtlTestUtil, CAtlTestUtil)
END_OBJECT_MAP()

class AtlModuleTest : public ::testing::Test {
protected:
    // The lock count is checked before Init, so a reference leaked by an earlier test shows up
    // here and not as a wrong number in the middle of the next one.
    void SetUp() override {
        AtlTestState::reset();
        ASSERT_EQ(0, g_AtlModule.GetLockCount());
        ASSERT_EQ(S_OK, g_AtlModule.Init(TestObjectMap, nullptr));
    }
    // Term has to run first: the cache's references to the factories are given up there. The map
    // is static and shared by the tests, so a pointer left in pCF would be handed to the next one.
    void TearDown() override {
        g_AtlModule.Term();
        EXPECT_EQ(nullptr, TestObjectMap[0].pCF.load());
        EXPECT_EQ(AtlTestState::constructed.load(), AtlTestState::destroyed.load());
        EXPECT_EQ(0, g_AtlModule.GetLockCount());
    }

    // The caller owns the returned reference and must release it. EXPECT is used because the fatal
    // ASSERT macros only work in functions returning void.
    static IClassFactory* factoryOf(REFCLSID clsid) {
        void* out = nullptr;
        EXPECT_EQ(S_OK, g_AtlModule.GetClassObject(clsid, IID_IClassFactory, &out));
        return static_cast<IClassFactory*>(out);
    }
};

TEST_F(AtlModuleTest, TheClassFactoryIsCreatedOnceAndCached) {
    EXPECT_EQ(nullptr, TestObjectMap[0].pCF.load());
    IClassFactory* first = factoryOf(CLSID_AtlTestObject);
    ASSERT_NE(nullptr, first);
    IClassFactory* second = factoryOf(CLSID_AtlTestObject);
    EXPECT_EQ(first, second);
    EXPECT_NE(nullptr, TestObjectMap[0].pCF.load());
    // A request fills the slot of its own entry only; the second class still has no factory until
    // it is asked for.
    EXPECT_EQ(nullptr, TestObjectMap[1].pCF.load());
    IClassFactory* other = factoryOf(CLSID_AtlTestUtil);
    EXPECT_NE(first, other);
    // first and second are the same pointer, but each request added a reference, so both are
    // released.
    first->Release();
    second->Release();
    other->Release();
}

TEST_F(AtlModuleTest, TheLockCountFollowsObjectsFactoriesAndLockServer) {
    IClassFactory* cf = factoryOf(CLSID_AtlTestObject);
    EXPECT_EQ(1, g_AtlModule.GetLockCount()); // a client holds the factory
    void* out = nullptr;
    ASSERT_EQ(S_OK, cf->CreateInstance(nullptr, IID_IAtlTestA, &out));
    EXPECT_EQ(2, g_AtlModule.GetLockCount());
    EXPECT_EQ(S_OK, cf->LockServer(TRUE));
    EXPECT_EQ(3, g_AtlModule.GetLockCount());
    static_cast<IAtlTestA*>(out)->Release();
    EXPECT_EQ(2, g_AtlModule.GetLockCount());
    cf->Release();
    EXPECT_EQ(1, g_AtlModule.GetLockCount()); // the server lock alone keeps the module
    // The count goes from 1 to 2 with this new client reference, back to 1 when the server lock is
    // dropped, and to 0 with the release below.
    cf = factoryOf(CLSID_AtlTestObject);
    EXPECT_EQ(S_OK, cf->LockServer(FALSE));
    EXPECT_EQ(1, g_AtlModule.GetLockCount());
    cf->Release();
    EXPECT_EQ(0, g_AtlModule.GetLockCount()); // only the module's cache holds the factory
}

TEST_F(AtlModuleTest, TheClassFactoryCreatesByTheClassesRules) {
    IClassFactory* objects = factoryOf(CLSID_AtlTestObject);
    IClassFactory* utils = factoryOf(CLSID_AtlTestUtil);
    void* outerOut = nullptr;
    ASSERT_EQ(S_OK, objects->CreateInstance(nullptr, IID_IAtlTestA, &outerOut));
    auto* outer = static_cast<IAtlTestA*>(outerOut);
    // The rows with an outer object separate two refusals: the first class accepts an outer but
    // then only hands out IUnknown, while the second refuses an outer even for IUnknown.
    struct Case {
        IClassFactory* factory;
        IUnknown* outer;
        const IID* iid;
        HRESULT expected;
    } cases[] = {
        {objects, nullptr, &IID_IAtlTestB, S_OK},
        {objects, outer, &IID_IUnknown, S_OK},
        {objects, outer, &IID_IAtlTestB, CLASS_E_NOAGGREGATION},
        {objects, nullptr, &IID_IAtlTestOuter, E_NOINTERFACE},
        {utils, nullptr, &IID_IAtlTestB, S_OK},
        {utils, outer, &IID_IUnknown, CLASS_E_NOAGGREGATION},
    };
    for (const Case& c : cases) {
        void* out = kGarbage;
        EXPECT_EQ(c.expected, c.factory->CreateInstance(c.outer, *c.iid, &out));
        EXPECT_EQ(SUCCEEDED(c.expected), out != nullptr);
        if (out)
            static_cast<IUnknown*>(out)->Release();
        // The null out pointer is reported ahead of the other faults: rows that expect
        // CLASS_E_NOAGGREGATION or E_NOINTERFACE give E_POINTER here as well.
        EXPECT_EQ(E_POINTER, c.factory->CreateInstance(c.outer, *c.iid, nullptr));
    }
    outer->Release();
    objects->Release();
    utils->Release();
}

TEST_F(AtlModuleTest, AClassObjectThatCannotBeHandedOutLeavesANullPointer) {
    struct Case {
        const CLSID* clsid;
        const IID* iid;
        HRESULT expected;
    } cases[] = {
        {&kUnknownClass, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
        {&kUnknownClass, &IID_IUnknown, CLASS_E_CLASSNOTAVAILABLE},
        {&CLSID_AtlTestObject, &IID_IAtlTestA, E_NOINTERFACE},
    };
    for (const Case& c : cases) {
        void* out = kGarbage;
        EXPECT_EQ(c.expected, g_AtlModule.GetClassObject(*c.clsid, *c.iid, &out));
        EXPECT_EQ(nullptr, out);
    }
    EXPECT_EQ(E_POINTER, g_AtlModule.GetClassObject(CLSID_AtlTestObject, IID_IUnknown, nullptr));
    // None of the refused requests may leave a reference behind, including the one for a known
    // class whose factory lacks the interface.
    EXPECT_EQ(0, g_AtlModule.GetLockCount());

    CComModule empty; // not initialised: no class is available
    void* out = kGarbage;
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
              empty.GetClassObject(CLSID_AtlTestObject, IID_IClassFactory, &out));
    EXPECT_EQ(nullptr, out);
}

// Start-up and termination hooks and factories, recorded in order.
std::vector<std::string> events;

// The hook is told only whether the module starts or stops, so the template argument gives each
// map entry a function that knows its own number.
template <int N>
void objectMain(bool starting) {
    events.push_back((starting ? "start " : "stop ") + std::to_string(N));
}

// The destructor records the moment the last reference goes, which lets the test place it between
// the stop hooks.
template <int N>
class LoggingFactory : public CComClassFactory {
public:
    ~LoggingFactory() override { events.push_back("factory " + std::to_string(N) + " gone"); }
};

// Logs before delegating, so each call of the creator leaves a "made" event; a request answered
// from the cache leaves none.
template <int N>
HRESULT loggingFactoryCreator(void* pv, REFIID riid, void** ppv) {
    events.push_back("factory " + std::to_string(N) + " made");
    return CComCreator<CComObjectCached<LoggingFactory<N>>>::CreateInstance(pv, riid, ppv);
}

constexpr CLSID kFirst = zx::makeGuid("6A0F0C11-3B52-4C1E-9D7A-2F4E51A0D001");
constexpr CLSID kSecond = zx::makeGuid("6A0F0C11-3B52-4C1E-9D7A-2F4E51A0D002");
constexpr CLSID kFailing = zx::makeGuid("6A0F0C11-3B52-4C1E-9D7A-2F4E51A0D003");

TEST(AtlModuleLifecycle, InitRunsTheHooksAndTermReleasesFactoriesInMapOrder) {
    AtlObjMapEntry map[] = {
        {&kFirst, nullptr, &loggingFactoryCreator<1>, &CAtlTestObject::CreatorClass::CreateInstance,
         nullptr, &objectMain<1>},
        {&kSecond, nullptr, &loggingFactoryCreator<2>,
         &CAtlTestObject::CreatorClass::CreateInstance, nullptr, &objectMain<2>},
        {&kFailing, nullptr, &CComFailCreator<E_OUTOFMEMORY>::CreateInstance,
         &CAtlTestObject::CreatorClass::CreateInstance, nullptr, nullptr},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    // The list is global, so events of an earlier run have to go before the order is compared.
    events.clear();
    CComModule module;
    ASSERT_EQ(S_OK, module.Init(map, nullptr));
    EXPECT_EQ((std::vector<std::string>{"start 1", "start 2"}), events);

    // Asked second first: creation follows the requests, release follows the map.
    for (const CLSID* clsid : {&kSecond, &kFirst, &kSecond}) {
        void* out = nullptr;
        // The third request finds the factory of kSecond cached and adds no event. The client's
        // release destroys nothing, since the module still holds its own reference.
        ASSERT_EQ(S_OK, module.GetClassObject(*clsid, IID_IClassFactory, &out));
        static_cast<IUnknown*>(out)->Release();
    }
    // A failing creator is passed on and nothing is cached, so the next request tries again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        void* out = kGarbage;
        EXPECT_EQ(E_OUTOFMEMORY, module.GetClassObject(kFailing, IID_IClassFactory, &out));
        EXPECT_EQ(nullptr, out);
        EXPECT_EQ(nullptr, map[2].pCF.load());
    }

    module.Term();
    // Termination finishes one entry before it turns to the next: the factory goes first, then the
    // entry's stop hook runs. The failing entry adds nothing, having neither a hook nor a cached
    // factory.
    EXPECT_EQ((std::vector<std::string>{"start 1", "start 2", "factory 2 made", "factory 1 made",
                                        "factory 1 gone", "stop 1", "factory 2 gone", "stop 2"}),
              events);
    EXPECT_EQ(nullptr, map[0].pCF.load());
    EXPECT_EQ(nullptr, map[1].pCF.load());
    module.Term(); // a second termination finds nothing to do
    EXPECT_EQ(8u, events.size());
    EXPECT_EQ(0, g_AtlModule.GetLockCount());
}

struct WithRegistration {
    static HRESULT UpdateRegistry(BOOL) { return S_OK; }
};
// Checked at compile time: a class with a static UpdateRegistry yields that function, and one
// without it yields a null pointer.
static_assert(zx::atl::updateRegistryOf<WithRegistration>() == &WithRegistration::UpdateRegistry);
static_assert(zx::atl::updateRegistryOf<CAtlTestObject>() == nullptr);

} // namespace
