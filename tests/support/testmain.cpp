/*
 * Runs the tests, unless runIfChild yields a result, which becomes the exit code before GoogleTest
 * is set up.
 */
#include "childprocess.h"
#include "freshregistry.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (const auto result = zxtest::ChildProcess::runIfChild(argc, argv)) {
        return *result;
    }
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new zxtest::FreshRegistry);
    return RUN_ALL_TESTS();
}
