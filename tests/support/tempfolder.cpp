/*
 * Ties a uniquely named folder to an object's lifetime; if creation fails, path_ stays empty and
 * the destructor removes nothing.
 */
#include "tempfolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace zxtest {

TempFolder::TempFolder() {
    std::string pattern = ::testing::TempDir() + "zxtest-XXXXXX";
    // mkdtemp overwrites the X's in place, so pattern then holds the real name.
    if (::mkdtemp(pattern.data())) {
        path_ = pattern;
    } else {
        ADD_FAILURE() << "cannot create a folder from " << pattern;
    }
}

TempFolder::~TempFolder() {
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
}

} // namespace zxtest
