// Test support for the driver layer: driver instances made as a session makes them, the fake
// driver's control for a build the engine has loaded, and a fixture that attaches the engine
// (for its messages) and destroys the keep-alive instances after each test.
#ifndef ZX_TESTS_DBDLL_DBDLLTESTING_H
#define ZX_TESTS_DBDLL_DBDLLTESTING_H

#include "dbdll.h"
#include "dbdllinstancemap.h"
#include "dbdllmodulemap.h"
#include "dberrorinfo.h"
#include "dbrefptr.h"
#include "enginemodule.h"
#include "fakedriver.h"
#include "qesession.h"

#include "nqlib/swcharstring.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

namespace dbdlltest {

using NQLib500::SWCharString;

inline SWCharString utf16(const std::string& text) {
    return SWCharString::fromUtf8(text);
}

// The folder of the test drivers (the program's own), and that of the special names.
inline SWCharString driverFolder() {
    return utf16(ZXFAKE_MODULE_DIR);
}
inline SWCharString specialFolder() {
    return utf16(ZXFAKE_SPECIAL_DIR);
}

struct InstanceSettings {
    SWCharString searchPath = driverFolder();
    SWCharString tempPath = u"/tmp/";
    bool useDriverThread = true;
    int32_t runtimeLocation = 0;
    uint32_t recordPoolSize = 0;
    LCID locale = 1033;
};

// A connection's driver instance, held by one reference.
inline DbRefPtr<DbDll> newInstance(const SWCharString& driverFileName,
                                   const InstanceSettings& settings = {}) {
    return DbRefPtr<DbDll>(new DbDll(driverFileName, settings.locale, settings.locale,
                                     settings.locale, settings.searchPath, settings.tempPath,
                                     settings.useDriverThread, settings.runtimeLocation,
                                     &CQESession::driverServiceCallback, settings.recordPoolSize));
}

// The control of a build of the fake; the same module the engine loads from the folder.
inline FakeDriver fakeIn(const std::string& folder, const std::string& file) {
    const std::string path = folder + "/" + file;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(nullptr, module) << dlerror();
    return FakeDriver(module);
}
inline FakeDriver fake(const std::string& file = "zxdb_fake.so") {
    return fakeIn(ZXFAKE_MODULE_DIR, file);
}

// An error chain the caller received, released at the end of the scope.
class ErrorChain {
public:
    ErrorChain() = default;
    ~ErrorChain() { ReleaseDbErrorInfo(chain_); }
    ErrorChain(const ErrorChain&) = delete;
    ErrorChain& operator=(const ErrorChain&) = delete;

    DbErrorInfo** out() { return &chain_; }
    DbErrorInfo* get() const { return chain_; }
    void reset() { ReleaseDbErrorInfo(chain_); }
    // The message of the first link; empty without one.
    std::u16string message() const {
        return chain_ && chain_->message ? std::u16string(chain_->message) : std::u16string();
    }

private:
    DbErrorInfo* chain_ = nullptr;
};

// The "could not be loaded" message naming the driver, in English.
inline std::u16string notLoadedMessage(const std::u16string& driverFileName) {
    return u"The database connector '" + driverFileName +
           u"' could not be loaded. The correct version of the database client for this "
           u"database type might not be installed.";
}

// The calls of a log made to one entry point.
inline size_t countCalls(const FakeDriver& driver, const char* entryPoint) {
    return driver.callsTo(entryPoint).size();
}

class DriverLayerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(module_.attached()); }
    void TearDown() override { DeleteKeepAliveDbDlls(); }

    zxtest::EngineModule module_;
};

} // namespace dbdlltest

#endif
