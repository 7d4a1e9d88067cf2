// Misuse of the value helpers is reported as an assertion, and the helpers go on as if it had
// held. The logging facade loads once per process, so the checks run in a child process.
#include "qeassert.h"
#include "qecoerce.h"
#include "qelogging.h"
#include "qevaluetypes.h"
#include "safearrayiter.h"
#include "variantaccessors.h"
#include "variantbytes.h"
#include "variantcompare.h"

#include "childchecks.h"
#include "childprocess.h"
#include "loggertesting.h"
#include "valuetesting.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace valtest;

// Runs in the child process that the test at the end starts by name. Its failure count is the
// return value, and the parent accepts only 0.
ZX_TEST_CHILD(valueAssertions) {
    zxtest::ChildChecks checks;
    zxtest::RecordingLogger recorder;
    recorder.setAssertionsEnabled(true);
    // The folder has to be set before LoadLogger. The facade loads once per process, so a later
    // change would come too late.
    zxtest::setLoggerFolder(zxtest::recordingLoggerFolder());
    LoadLogger(-1, 0);
    // If the recorder's setting had not reached the facade, every row that expects an assertion
    // would fail for a reason unrelated to the helpers.
    ZX_CHILD_CHECK(checks, g_AssertionsEnabled.load());
    // Drops what was recorded during loading, so that the first row counts only its own
    // assertions.
    recorder.take();

    ScopedVariant text(Str(u"abc"));
    ScopedVariant number(I4(7));
    ScopedVariant empty;
    // Declared before objectValue, which holds its address, so that the object outlives it.
    CountedObject object;
    Val unknown;
    unknown.vt = VT_UNKNOWN;
    unknown.bits.punkVal = &object;
    ScopedVariant objectValue(unknown);
    // Each bound is an element count followed by a lower bound, which makes a 1 x 1 matrix. It
    // does hold an element, so an iterator that starts at its end has refused the shape rather
    // than found nothing.
    SAFEARRAYBOUND twoDims[2] = {{1, 0}, {1, 0}};
    ScopedArray matrix(SafeArrayCreate(VT_I4, 2, twoDims));

    const struct {
        const char* name;
        std::function<bool()> call; // true when the result is the one expected
        // Compared with "at least one reported", so a call that asserts several times passes too.
        // Rows with false are legal uses close to the misuse and must stay silent.
        bool asserts;
    } cases[] = {
        {"unknown value type", [] { return QEValueTypeToVarType(QEUnknownValue) == VT_EMPTY; },
         true},
        {"value type 12", [] { return QEValueTypeSize(static_cast<QEValueTypeEnum>(12)) == 0; },
         true},
        {"record VARTYPE", [] { return VarTypeToQEValueType(VT_RECORD) == QEUnknownValue; }, true},
        {"empty VARTYPE", [] { return VarTypeToQEValueType(VT_EMPTY) == QEUnknownValue; }, false},
        {"long of a text", [&] { return VariantGetLong(text.v) == 0; }, true},
        {"long of a number", [&] { return VariantGetLong(number.v) == 7; }, false},
        {"array of a number", [&] { return VariantGetArray(number.v) == nullptr; }, true},
        {"string of a number", [&] { return VariantGetString(number.v).isEmpty(); }, true},
        {"two dimensions", [&] { return SafeArrayIter(matrix.array, VT_I4).isAtEnd(); }, true},
        {"blob default",
         [&] {
             // Starts as a number, so VT_EMPTY afterwards can only come from the helper.
             VARIANT v = I4(1).make();
             SetVariantToDefault(QEBlobValue, v);
             return v.vt == VT_EMPTY;
         },
         true},
        {"text to integer",
         [&] {
             VARIANT v = Str(u"x").make();
             // The result is kept first, so that v can be cleared whatever the failed coercion
             // left in it.
             const bool ok = CoerceVariantToQEType(QEInt32sValue, v) == DISP_E_TYPEMISMATCH;
             VariantClear(&v);
             return ok;
         },
         true},
        {"digits to integer",
         [&] {
             VARIANT v = Str(u"12").make();
             // On success the text in v has been replaced by the number 12, which owns no memory
             // and needs no VariantClear.
             return CoerceVariantToQEType(QEInt32sValue, v) == S_OK && v.lVal == 12;
         },
         false},
        {"buffer of a number",
         [&] {
             BYTE* buffer = nullptr;
             uint32_t size = 0;
             return ByteArrayVariantToBuffer(number.v, &buffer, &size) == E_INVALIDARG;
         },
         true},
        {"objects compared",
         [&] {
             // Both sides are the same object and the comparison still fails: identity is no
             // shortcut to "equal".
             return FAILED(VariantCompare(objectValue.v, objectValue.v, QEUnknownValue, false));
         },
         true},
        {"numbers compared",
         [&] { return VariantCompare(number.v, empty.v, QEInt32sValue, false) == VARCMP_GT; },
         false},
    };
    for (const auto& c : cases) {
        const bool result = c.call();
        // Has to follow the call directly, so that the assertions are counted for the row that
        // caused them.
        const size_t reported = recorder.take().size();
        // Result and reporting are judged together: a right result with a missing or an unexpected
        // assertion fails as well.
        if (!result || (reported > 0) != c.asserts) {
            std::fprintf(stderr, "%s: result %s, %zu assertions\n", c.name,
                         result ? "as expected" : "wrong", reported);
            checks.check(false, c.name, __FILE__, __LINE__);
        }
    }
    return checks.failures();
}

TEST(ValueAssertions, MisuseIsReportedAndTheFlowGoesOn) {
    EXPECT_EQ(zxtest::ChildProcess("valueAssertions").wait(), 0);
}

} // namespace
