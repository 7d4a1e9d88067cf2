// Gives every test a registry of its own that starts empty: a new folder, set as
// ZX_REGISTRY_DIR before the test starts and removed when it ends. Outside tests the variable
// names a folder of the test program, so nothing a test program does reaches a real registry.
#ifndef ZX_TESTS_FRESHREGISTRY_H
#define ZX_TESTS_FRESHREGISTRY_H

#include <gtest/gtest.h>

#include <string>

namespace zxtest {

class FreshRegistry : public ::testing::EmptyTestEventListener {
public:
    FreshRegistry();
    ~FreshRegistry() override;

    /// The registry folder of the running test.
    static std::string folder();

    void OnTestStart(const ::testing::TestInfo& test) override;
    void OnTestEnd(const ::testing::TestInfo& test) override;

private:
    std::string root_;
    std::string current_;
    unsigned count_ = 0;
};

} // namespace zxtest

#endif
