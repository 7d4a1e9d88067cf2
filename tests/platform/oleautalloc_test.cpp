// Scalar conversions and comparisons run on the hot path of local filtering: apart from the
// BSTR of a text result they must not allocate. This program counts every operator new.
#include "oleauttest.h"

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

using namespace oatest;

namespace {

TEST(OleAutomationHotPath, ScalarConversionsAndComparisonsDoNotAllocate) {
    ScopedVariant text(Str(u" -1,234.5e-1 ")), date(Date(36526.5)), dec(Dec(12345, 3, true)),
        cy(Cy(15000)), i8(I8(-42)), r8(R8(2.5)), words(Str(u"True")), when(Str(u"1/1/2000 6 PM")),
        other(Str(u"abc")), upper(Str(u"ABC"));
    const VARTYPE targets[] = {VT_I1,  VT_UI1,  VT_I2, VT_UI2, VT_I4, VT_UI4,  VT_I8,      VT_UI8,
                               VT_INT, VT_UINT, VT_R4, VT_R8,  VT_CY, VT_DATE, VT_DECIMAL, VT_BOOL};
    const int64_t probe = allocations.load();
    int* volatile seen = new int(1);
    delete seen;
    ASSERT_LT(probe, allocations.load()) << "the counter sees allocations";
    const int64_t before = allocations.load();
    for (int round = 0; round < 10; ++round) {
        for (VARIANT* s : {&text.v, &date.v, &dec.v, &cy.v, &i8.v, &r8.v, &words.v, &when.v}) {
            for (VARTYPE vt : targets) {
                VARIANT out;
                VariantInit(&out);
                if (SUCCEEDED(VariantChangeType(&out, s, 0, vt)))
                    VariantClear(&out);
            }
        }
        VarCmp(&text.v, &other.v, LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE);
        VarCmp(&other.v, &upper.v, LOCALE_SYSTEM_DEFAULT, 0);
        VarCmp(&dec.v, &r8.v, LOCALE_SYSTEM_DEFAULT, 0);
        VarCmp(&cy.v, &i8.v, LOCALE_SYSTEM_DEFAULT, 0);
        VarCmp(&date.v, &dec.v, LOCALE_SYSTEM_DEFAULT, 0);
    }
    EXPECT_EQ(before, allocations.load());
}

} // namespace
