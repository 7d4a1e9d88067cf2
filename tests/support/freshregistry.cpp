/*
 * Points ZX_REGISTRY_DIR at a new numbered folder as each test starts and back at "outside" when
 * it ends, all below one temporary root. The destructor removes that root with whatever is left in
 * it.
 */
#include "freshregistry.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace zxtest {

namespace {

constexpr const char* kVariable = "ZX_REGISTRY_DIR";

std::string makeRoot() {
    // mkdtemp replaces the six X's in place, so pattern itself becomes the folder's name.
    std::string pattern = ::testing::TempDir() + "zxtest-registry-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        ADD_FAILURE() << "cannot create a registry folder from " << pattern;
    }
    return pattern;
}

} // namespace

FreshRegistry::FreshRegistry() : root_(makeRoot()) {
    ::setenv(kVariable, (root_ + "/outside").c_str(), 1);
}

FreshRegistry::~FreshRegistry() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::string FreshRegistry::folder() {
    const char* value = std::getenv(kVariable);
    return value ? value : "";
}

void FreshRegistry::OnTestStart(const ::testing::TestInfo&) {
    current_ = root_ + "/test" + std::to_string(++count_);
    std::error_code error;
    std::filesystem::create_directories(current_, error);
    ::setenv(kVariable, current_.c_str(), 1);
}

void FreshRegistry::OnTestEnd(const ::testing::TestInfo&) {
    ::setenv(kVariable, (root_ + "/outside").c_str(), 1);
    // Removal errors are dropped; the next test gets a higher number and so another folder.
    std::error_code ignored;
    std::filesystem::remove_all(current_, ignored);
}

} // namespace zxtest
