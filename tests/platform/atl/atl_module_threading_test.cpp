// Threads meeting in the module and on one object: the class factory is created once however
// many threads ask for it at the same time, and a reference count shared by threads destroys
// its object exactly once.
#include "atltestobjects.h"

#include <gtest/gtest.h>

#include <barrier>
#include <thread>
#include <vector>

namespace {

// Lines up kThreads threads at a barrier and lets them loose on one shared thing, first a module's
// empty factory slot and then an object's reference count. Atomic counters record how often
// something was made and destroyed. The totals are read after the threads are joined, when no
// thread can still change them.
constexpr CLSID kRacedClass = zx::makeGuid("6A0F0C11-3B52-4C1E-9D7A-2F4E51A0E001");
constexpr int kThreads = 4;

// factoriesMade starts again at zero in each round, while factoriesGone adds up over all rounds.
std::atomic<int> factoriesMade{0};
std::atomic<int> factoriesGone{0};

class CountingFactory : public CComClassFactory {
public:
    ~CountingFactory() override { ++factoriesGone; }
};

// Counts its calls and dawdles a little, so that racing callers really overlap.
HRESULT slowFactoryCreator(void* pv, REFIID riid, void** ppv) {
    // Counted on entry, so a second caller that gets in during the delay is noticed even if its
    // factory were thrown away later.
    ++factoriesMade;
    for (int i = 0; i < 50; ++i)
        std::this_thread::yield();
    return CComCreator<CComObjectCached<CountingFactory>>::CreateInstance(pv, riid, ppv);
}

TEST(AtlModuleThreading, RacingRequestsShareOneFactoryCreatedOnce) {
    // The map outlives the rounds: unless Term empties pCF, the next round would find a factory
    // there and count none made.
    AtlObjMapEntry map[] = {
        {&kRacedClass, nullptr, &slowFactoryCreator, &CAtlTestObject::CreatorClass::CreateInstance,
         nullptr, nullptr},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    constexpr int kRounds = 50;
    for (int round = 0; round < kRounds; ++round) {
        factoriesMade = 0;
        CComModule module;
        ASSERT_EQ(S_OK, module.Init(map, nullptr));
        std::vector<void*> got(kThreads, nullptr);
        // Each thread writes only its own element, so the vectors need no lock. E_FAIL as the
        // starting value exposes a result that was never stored.
        std::vector<HRESULT> results(kThreads, E_FAIL);
        std::barrier start(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                results[t] = module.GetClassObject(kRacedClass, IID_IClassFactory, &got[t]);
            });
        for (auto& thread : threads)
            thread.join();
        EXPECT_EQ(1, factoriesMade.load());
        for (int t = 0; t < kThreads; ++t) {
            EXPECT_EQ(S_OK, results[t]);
            EXPECT_EQ(got[0], got[t]);
            // The void pointer was obtained as IClassFactory, so it is cast back to that type
            // before it is converted to the IUnknown kept in the slot.
            EXPECT_EQ(map[0].pCF.load(),
                      static_cast<IUnknown*>(static_cast<IClassFactory*>(got[t])));
            static_cast<IClassFactory*>(got[t])->Release();
        }
        module.Term();
        // Each round destroys exactly one factory: 1 after round 0, 50 after round 49.
        EXPECT_EQ(round + 1, factoriesGone.load());
    }
    EXPECT_EQ(0, g_AtlModule.GetLockCount());
}

TEST(AtlModuleThreading, ASharedReferenceCountDestroysItsObjectOnce) {
    AtlTestState::reset();
    IAtlTestB* b = nullptr;
    ASSERT_EQ(S_OK, CAtlTestObject::CreateInstance(&b));
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Taken here and not inside the thread: otherwise the release below could drop the last
        // reference before the thread has started.
        b->AddRef(); // each thread's own reference
        threads.emplace_back([&] {
            start.arrive_and_wait();
            for (int i = 0; i < 1000; ++i) {
                b->AddRef();
                b->Release();
            }
            b->Release();
        });
    }
    // The creator's reference goes while the threads may still be running, so whichever thread
    // releases last destroys the object.
    b->Release();
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(1, AtlTestState::constructed.load());
    EXPECT_EQ(1, AtlTestState::destroyed.load());
    EXPECT_EQ(0, g_AtlModule.GetLockCount());
}

} // namespace
