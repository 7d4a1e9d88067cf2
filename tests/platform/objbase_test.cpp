#include "win/objbase.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Each case runs on a thread of its own, so it starts without an apartment and leaves none
// behind for the next.
template <class F>
void onFreshThread(F f) {
    std::thread(f).join();
}

} // namespace

TEST(Apartment, CountsCallsAndRefusesTheOtherModelUncounted) {
    onFreshThread([] {
        EXPECT_EQ(ZX_APARTMENT_NONE, ZxGetThreadApartment());
        EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        EXPECT_EQ(S_FALSE, CoInitialize(nullptr));
        EXPECT_EQ(S_FALSE,
                  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
        EXPECT_EQ(RPC_E_CHANGED_MODE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        EXPECT_EQ(ZX_APARTMENT_STA, ZxGetThreadApartment());
        // Three counted calls: the apartment ends with the third CoUninitialize.
        CoUninitialize();
        CoUninitialize();
        EXPECT_EQ(ZX_APARTMENT_STA, ZxGetThreadApartment());
        CoUninitialize();
        EXPECT_EQ(ZX_APARTMENT_NONE, ZxGetThreadApartment());
        CoUninitialize(); // one too many does nothing
        EXPECT_EQ(ZX_APARTMENT_NONE, ZxGetThreadApartment());
        // A thread left without an apartment may choose the other model.
        EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        EXPECT_EQ(ZX_APARTMENT_MTA, ZxGetThreadApartment());
        EXPECT_EQ(RPC_E_CHANGED_MODE, CoInitialize(nullptr));
        CoUninitialize();
        EXPECT_EQ(ZX_APARTMENT_NONE, ZxGetThreadApartment());
    });
}

TEST(Apartment, InvalidArgumentsAreNotCounted) {
    onFreshThread([] {
        int reserved = 0;
        EXPECT_EQ(E_INVALIDARG, CoInitializeEx(&reserved, COINIT_MULTITHREADED));
        EXPECT_EQ(E_INVALIDARG, CoInitialize(&reserved));
        EXPECT_EQ(E_INVALIDARG, CoInitializeEx(nullptr, 0x100));
        EXPECT_EQ(ZX_APARTMENT_NONE, ZxGetThreadApartment());
    });
}

TEST(Apartment, EachThreadHasItsOwn) {
    onFreshThread([] {
        ASSERT_EQ(S_OK, CoInitialize(nullptr));
        onFreshThread([] {
            EXPECT_EQ(ZX_APARTMENT_NONE, ZxGetThreadApartment());
            EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
            EXPECT_EQ(ZX_APARTMENT_MTA, ZxGetThreadApartment());
            CoUninitialize();
        });
        EXPECT_EQ(ZX_APARTMENT_STA, ZxGetThreadApartment());
        EXPECT_EQ(S_FALSE, CoInitialize(nullptr));
        CoUninitialize();
        CoUninitialize();
        EXPECT_EQ(ZX_APARTMENT_NONE, ZxGetThreadApartment());
    });
}
