// Scalar coercion and comparison run on the hot path of local filtering: apart from the BSTR
// of a text result they must not allocate. This program counts every operator new.
#include "qecoerce.h"
#include "variantcompare.h"

#include "valuetesting.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<int64_t> allocations{0};
// Freed through a pointer: the compiler would otherwise take this operator delete's free() for
// a mismatch with the operator new its caller used.
void (*volatile releaseBlock)(void*) = std::free;
} // namespace

void* operator new(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    releaseBlock(p);
}
void operator delete(void* p, std::size_t) noexcept {
    releaseBlock(p);
}

namespace {

using namespace valtest;

TEST(ValueHotPath, ScalarCoercionAndComparisonDoNotAllocate) {
    const Val sources[] = {Str(u" -1,234.5e-1 "),
                           Str(u"2024/02/29 13:05:09.25"),
                           Str(u"1/1/2000 6 PM"),
                           Date(36526.5),
                           Date(-1.75),
                           Dec(12345, 3, true),
                           Cy(15000),
                           I8(-42),
                           R4(1.1f),
                           R8(2.5),
                           UI4(4000000000u),
                           I1(-1),
                           Bool(true),
                           Null()};
    const QEValueTypeEnum numericTypes[] = {
        QEInt8sValue,   QEInt8uValue,  QEInt16sValue, QEInt16uValue,
        QEInt32sValue,  QEInt32uValue, QENumberValue, QECurrencyValue,
        QEBooleanValue, QEDateValue,   QETimeValue,   QEDatetimeValue,
        QEDecimalValue, QEInt64sValue, QEInt64uValue, QEBlobValue};
    std::vector<VARIANT> values;
    for (const Val& s : sources)
        values.push_back(s.make());
    ScopedVariant target(I4(0));
    VARIANT nestedValue = nested(&values[0]);

    auto run = [&] {
        for (const VARIANT& v : values) {
            for (QEValueTypeEnum type : numericTypes) {
                VARIANT copy = v; // a view: coercion of a nested VARIANT replaces only it
                VARIANT outer = nested(&copy);
                CoerceVariantToQEType(type, outer);
                VariantClear(&outer);
            }
            for (const VARIANT& w : values) {
                VariantCompare(v, w, QEUnknownValue, false);
                VariantCompare(v, w, QETimeValue, true);
            }
            VariantCompare(nestedValue, v, QEStringValue, false);
        }
    };
    // The first round reads the configured year shift, once per process.
    run();
    const int64_t probe = allocations.load();
    int* volatile seen = new int(1);
    delete seen;
    ASSERT_LT(probe, allocations.load()) << "the counter sees allocations";
    const int64_t before = allocations.load();
    for (int round = 0; round < 5; ++round)
        run();
    EXPECT_EQ(before, allocations.load());
    for (VARIANT& v : values)
        VariantClear(&v);
}

} // namespace
