// The driver-support helpers report misuse through the engine's assertion routine once the
// engine is attached, and through nothing after it is detached. The logging facade loads once
// per process, so the checks run in a child process.
#include "qeassert.h"
#include "qelogging.h"
#include "zxdb_shared/zxdb_datehelpers.h"

#include "childchecks.h"
#include "childprocess.h"
#include "enginemodule.h"
#include "loggertesting.h"

#include <gtest/gtest.h>

namespace {

void convertScaledDecimal() {
    DECIMAL scaled{};
    scaled.scale = 2; // a date-time carried in a DECIMAL has no scale
    DbDateTime value{};
    DbDateTimeFromDecimal(&value, &scaled);
}

ZX_TEST_CHILD(driverAssertions) {
    zxtest::ChildChecks checks;
    zxtest::RecordingLogger recorder;
    recorder.setAssertionsEnabled(true);
    zxtest::setLoggerFolder(zxtest::recordingLoggerFolder());
    LoadLogger(-1, 0);
    recorder.take();
    {
        zxtest::EngineModule engine;
        ZX_CHILD_CHECK(checks, engine.attached());
        convertScaledDecimal();
        const auto records = recorder.take();
        ZX_CHILD_CHECK(checks, records.size() == 1);
        if (records.size() == 1) {
            ZX_CHILD_CHECK(checks, records[0].sourceFile == "dbtypes");
            ZX_CHILD_CHECK(checks, records[0].text.find("scale") != std::string::npos);
        }
    }
    convertScaledDecimal();
    ZX_CHILD_CHECK(checks, recorder.take().empty());
    return checks.failures();
}

TEST(DriverAssertions, ReachTheEngineLogWhileAttached) {
    EXPECT_EQ(zxtest::ChildProcess("driverAssertions").wait(), 0);
}

} // namespace
