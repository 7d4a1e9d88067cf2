// A fixture for the tests of the classes that call objects outside the engine: a session of the
// engine that finds the test drivers, the stand-ins registered, and their class-wide scripts and call log forgotten before
// and after each test.
#ifndef ZX_TESTS_VIEWS_STANDINFIXTURE_H
#define ZX_TESTS_VIEWS_STANDINFIXTURE_H

#include "comidentity.h"
#include "catalogtesting.h"
#include "connectiontesting.h"
#include "standintesting.h"

namespace zxtest {

template <class Base>
class WithStandIns : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        registerStandIns();
        resetStandIns();
        module = standInModule();
        ASSERT_TRUE(module);
    }
    void TearDown() override {
        resetStandIns();
        module = nullptr;
        Base::TearDown();
    }

    // Scripts every object of the kind: "Kind.member" answers the result.
    void failClassWide(const char16_t* member, HRESULT result) {
        ASSERT_EQ(S_OK, module->SetResult(member, result));
    }
    void setClassWide(const char16_t* name, const CComVariant& value) {
        ASSERT_EQ(S_OK, module->SetValue(name, &value));
    }
    LONG classWideCalls(const char16_t* member) { return module->CallCount(member); }

    CComPtr<IZxStandIn> module;
};

using StandInTest = WithStandIns<DriverConnectionTest>;

} // namespace zxtest

#endif
