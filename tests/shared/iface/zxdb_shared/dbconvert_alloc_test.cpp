// Conversions between fixed-size value types, and from text and integers to them, run where
// drivers and the engine convert every value of a column: they must not allocate. This program
// counts every operator new and, under AddressSanitizer, every malloc of the process.
#include "convert_testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

namespace {
// Atomic because operator new and the malloc hook can run on any thread; relaxed order is enough,
// as the test only compares totals.
std::atomic<int64_t> allocations{0};
// Freed through a pointer: the compiler would otherwise take this operator delete's free() for
// a mismatch with the operator new its caller used.
void (*volatile releaseBlock)(void*) = std::free;

// Runs from within malloc, so it must not allocate. With the hooks installed one operator new
// counts twice, here and in the operator itself, which does no harm: the test looks for no change
// at all.
void countMalloc(const volatile void*, size_t) {
    allocations.fetch_add(1, std::memory_order_relaxed);
}
void ignoreFree(const volatile void*) {}
} // namespace

// Present in the sanitizer runtimes only.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*))
    __attribute__((weak));

// malloc(0) may return null, so a request for 0 bytes asks for 1; null then means only that memory
// ran out.
void* operator new(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    releaseBlock(p);
}
// The compiler may call the sized form instead of the plain one, so both must hand the block to
// free, the partner of malloc.
void operator delete(void* p, std::size_t) noexcept {
    releaseBlock(p);
}

namespace {

using namespace zxdbtest;

struct Source {
    uint32_t type;
    Bytes buffer;
};

TEST(DbConvertValueHotPath, FixedSizeConversionsDoNotAllocate) {
    // NaN, the Decimal of 2^64 and "12x" fail for some targets, so refusals are held to the same
    // rule as successes.
    const Source sources[] = {
        {QEInt8sValue, bytesOf<int8_t>(-5)},
        {QEInt8uValue, bytesOf<uint8_t>(200)},
        {QEInt16sValue, bytesOf<int16_t>(-300)},
        {QEInt16uValue, bytesOf<uint16_t>(60000)},
        {QEInt32sValue, bytesOf<int32_t>(2451544)},
        {QEInt32uValue, bytesOf<uint32_t>(4000000000u)},
        {QENumberValue, bytesOf(-1234.5678)},
        {QENumberValue, bytesOf(std::numeric_limits<double>::quiet_NaN())},
        {QECurrencyValue, currencyBytes(-123456789)},
        {QEBooleanValue, bytesOf<uint16_t>(1)},
        {QEDateValue, dateTimeBytes(2451544, -1, 0)},
        {QETimeValue, dateTimeBytes(-1, 43200, 5)},
        {QEDatetimeValue, dateTimeBytes(2451544, 45296, 7)},
        {QEDecimalValue, decimalBytes(1234567, 3, true)},
        {QEDecimalValue, decimalBytes(0, 0, false, 1)},
        {QEInt64sValue, bytesOf<int64_t>(-9000000000)},
        {QEInt64uValue, bytesOf(std::numeric_limits<uint64_t>::max())},
        {QEStringValue, textBytes(u" -1,234.5e-1 ")},
        {QEStringValue, textBytes(u"42")},
        {QEMemoValue, textBytes(u"2.5e3")},
        {QEStringValue, textBytes(u"12x")},
    };
    const uint32_t targets[] = {QEInt8sValue,   QEInt8uValue,  QEInt16sValue, QEInt16uValue,
                                QEInt32sValue,  QEInt32uValue, QENumberValue, QECurrencyValue,
                                QEBooleanValue, QEDateValue,   QETimeValue,   QEDatetimeValue,
                                QEDecimalValue, QEInt64sValue, QEInt64uValue};
    // Integers and Booleans become text without allocating too.
    const Source textSources[] = {
        {QEInt32sValue, bytesOf<int32_t>(-2451544)},
        {QEInt64uValue, bytesOf(std::numeric_limits<uint64_t>::max())},
        {QEBooleanValue, bytesOf<uint16_t>(2)},
        {QEStringValue, textBytes(u"copied")},
    };

    // A weak function that was not linked in has a null address, so without a sanitizer the hooks
    // are skipped and only operator new is counted.
    if (__sanitizer_install_malloc_and_free_hooks != nullptr)
        __sanitizer_install_malloc_and_free_hooks(countMalloc, ignoreFree);
    // Proves that the counter works; otherwise a dead counter would pass the test. The volatile
    // pointers keep the compiler from removing the unused allocations.
    const int64_t probe = allocations.load();
    void* volatile seen = std::malloc(8);
    std::free(seen);
    int* volatile created = new int(1);
    delete created;
    ASSERT_LT(probe, allocations.load()) << "the counter sees allocations";

    alignas(8) unsigned char destination[128];
    int64_t converted = 0;
    // Read after the tables are built, since their buffers may allocate. The loop only sums
    // results and uses no test macros, which could allocate too.
    const int64_t before = allocations.load();
    for (int round = 0; round < 10; ++round) {
        for (const Source& source : sources) {
            for (const uint32_t target : targets)
                converted += DbConvertValue(source.buffer.data(), source.type, 0, destination,
                                            target, sizeof destination) == DbErr_NoError;
        }
        for (const Source& source : textSources)
            converted += DbConvertValue(source.buffer.data(), source.type, 0, destination,
                                        QEStringValue, sizeof destination) == DbErr_NoError;
    }
    // Read before the hooks are removed and the checks run.
    const int64_t after = allocations.load();
    if (__sanitizer_install_malloc_and_free_hooks != nullptr)
        __sanitizer_install_malloc_and_free_hooks(nullptr, nullptr);
    EXPECT_EQ(before, after);
    // A round makes 21 * 15 + 4 = 319 conversions, ten rounds 3190. Requiring over 1000 successes
    // keeps the loop from measuring mostly refusals.
    EXPECT_GT(converted, 1000);
}

} // namespace
