/*
 * Checks what the Interlocked calls return and that concurrent updates are not lost. Ops32 and
 * Ops64 give both widths the same static names, so a typed test is written once and runs for LONG
 * and for LONGLONG. The pointer forms have no arithmetic and get a plain test. The last test calls
 * a function built as C and expects 1 from it.
 */
#include "win/interlocked.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// The 32-bit and 64-bit forms answer alike; run the same cases on both.
template <class T>
class InterlockedTest : public ::testing::Test {};

struct Ops32 {
    using Type = LONG;
    static Type increment(volatile Type* p) { return InterlockedIncrement(p); }
    static Type decrement(volatile Type* p) { return InterlockedDecrement(p); }
    static Type exchange(volatile Type* p, Type v) { return InterlockedExchange(p, v); }
    static Type compareExchange(volatile Type* p, Type v, Type c) {
        return InterlockedCompareExchange(p, v, c);
    }
    static Type exchangeAdd(volatile Type* p, Type v) { return InterlockedExchangeAdd(p, v); }
    static constexpr Type large = 0x7FFFFFFF;
};

struct Ops64 {
    using Type = LONGLONG;
    static Type increment(volatile Type* p) { return InterlockedIncrement64(p); }
    static Type decrement(volatile Type* p) { return InterlockedDecrement64(p); }
    static Type exchange(volatile Type* p, Type v) { return InterlockedExchange64(p, v); }
    static Type compareExchange(volatile Type* p, Type v, Type c) {
        return InterlockedCompareExchange64(p, v, c);
    }
    static Type exchangeAdd(volatile Type* p, Type v) { return InterlockedExchangeAdd64(p, v); }
    // Cut to 32 bits this value would become -1, so a round trip through exchange shows that the
    // full width is kept.
    static constexpr Type large = 0x7FFFFFFFFFFFFFFFll;
};

using OpSets = ::testing::Types<Ops32, Ops64>;
TYPED_TEST_SUITE(InterlockedTest, OpSets);

TYPED_TEST(InterlockedTest, ReturnValuesAreThoseOfWindows) {
    using Ops = TypeParam;
    volatile typename Ops::Type value = 5;
    EXPECT_EQ(6, Ops::increment(&value));   // new value
    EXPECT_EQ(5, Ops::decrement(&value));   // new value
    EXPECT_EQ(5, Ops::exchange(&value, 9)); // old value
    EXPECT_EQ(9, value);
    EXPECT_EQ(9, Ops::compareExchange(&value, 1, 7)); // no match: unchanged
    EXPECT_EQ(9, value);
    EXPECT_EQ(9, Ops::compareExchange(&value, 1, 9)); // match: swapped
    EXPECT_EQ(1, value);
    EXPECT_EQ(1, Ops::exchangeAdd(&value, -3)); // old value
    EXPECT_EQ(-2, value);
    value = Ops::large;
    EXPECT_EQ(Ops::large, Ops::exchange(&value, 0));
    // The exchange above left 0, so the count must go below zero instead of stopping there.
    EXPECT_EQ(-1, Ops::decrement(&value));
}

TYPED_TEST(InterlockedTest, CountsExactlyUnderContention) {
    using Ops = TypeParam;
    volatile typename Ops::Type count = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Each pass adds 1 + 2 - 1 = 2, so 4 threads with 10000 passes give 4 * 10000 * 2 =
            // 80000.
            for (int i = 0; i < 10000; ++i) {
                Ops::increment(&count);
                Ops::exchangeAdd(&count, 2);
                Ops::decrement(&count);
            }
        });
    // The threads use count by reference, so they must end before it is read or leaves scope.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(80000, count);
}

TEST(Interlocked, PointerForms) {
    int a = 0, b = 0;
    PVOID volatile slot = &a;
    EXPECT_EQ(&a, InterlockedExchangePointer(&slot, &b));
    EXPECT_EQ(&b, slot);
    // The comparand is the last argument: slot holds &b, not &a, so nullptr is not stored.
    EXPECT_EQ(&b, InterlockedCompareExchangePointer(&slot, nullptr, &a)); // no match
    EXPECT_EQ(&b, slot);
    EXPECT_EQ(&b, InterlockedCompareExchangePointer(&slot, nullptr, &b));
    EXPECT_EQ(nullptr, slot);
}

} // namespace

// C linkage is needed for the linker to find the unmangled name of the C definition.
extern "C" int zxKernelHeadersWorkFromC(void);

TEST(KernelHeaders, ServeCCode) {
    EXPECT_EQ(1, zxKernelHeadersWorkFromC());
}
