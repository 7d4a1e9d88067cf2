/*
 * Checks that a failed NQ_ASSERT calls the installed handler once and lets execution go on, while
 * a true one reports nothing. The handler leaves its findings in globals that the test reads
 * afterwards.
 */
#include "nqlib/sassert.h"

#include <gtest/gtest.h>

#include <string>

using NQLib500::SAssert;

namespace {

std::string g_reported;
int g_reports = 0;

void record(const char* file, int line, const char* expression) {
    ++g_reports;
    g_reported = std::string(file) + ":" + std::to_string(line) + ":" + expression;
}

TEST(SAssertTest, ReportsAndGoesOn) {
    const SAssert::Handler previous = SAssert::setHandler(record);
    EXPECT_EQ(previous, nullptr); // the default
    g_reports = 0;
    int reached = 0;
    const int count = 1;
    NQ_ASSERT(count == 0);
    ++reached;
    NQ_ASSERT(count == 1);
    ++reached;
    EXPECT_EQ(reached, 2);
    EXPECT_EQ(g_reports, 1);
    EXPECT_NE(g_reported.find("sassert_test.cpp:"), std::string::npos);
    EXPECT_NE(g_reported.find(":count == 0"), std::string::npos);
    // Puts the default back and returns the handler it replaced; the stderr check below needs the
    // default in place.
    EXPECT_EQ(SAssert::setHandler(nullptr), record);

    testing::internal::CaptureStderr();
    SAssert::fail("file.cpp", 86, "SNonInterlockedRead(&m_lRefCount) == 0");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "file.cpp(86): assertion failed: SNonInterlockedRead(&m_lRefCount) == 0\n");
}

} // namespace
