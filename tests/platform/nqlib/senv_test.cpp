/*
 * Sets variables with the C library and reads them through both forms of SEnv::GetEnv, one
 * returning the text and one telling an empty variable from an unset one.
 */
#include "nqlib/senv.h"

#include <gtest/gtest.h>

#include <cstdlib>

using NQLib500::SEnv;
using NQLib500::SWCharString;

namespace {

TEST(SEnvTest, GetEnv) {
    // The literal is split because the "e" would otherwise be read as a further hex digit of \x9F.
    setenv("NQLIB_TEST_VALUE",
           "C:\\Gr\xC3\xBC\xC3\x9F"
           "e;/opt",
           1);
    setenv("NQLIB_TEST_EMPTY", "", 1);
    unsetenv("NQLIB_TEST_UNSET");

    EXPECT_EQ(SEnv::GetEnv(u"NQLIB_TEST_VALUE"), u"C:\\Grüße;/opt");
    SWCharString value(u"stale");
    EXPECT_TRUE(SEnv::GetEnv(u"NQLIB_TEST_EMPTY", value));
    EXPECT_TRUE(value.isEmpty());
    value = u"stale";
    EXPECT_FALSE(SEnv::GetEnv(u"NQLIB_TEST_UNSET", value));
    EXPECT_TRUE(value.isEmpty());
    EXPECT_EQ(SEnv::GetEnv(u"NQLIB_TEST_UNSET"), u"");
    EXPECT_FALSE(SEnv::GetEnv(u"nqlib_test_value", value)); // names keep their case here
    EXPECT_FALSE(SEnv::GetEnv(u"", value));
    EXPECT_FALSE(SEnv::GetEnv(u"NQLIB_TEST_VALUE=C", value));

    unsetenv("NQLIB_TEST_VALUE");
    unsetenv("NQLIB_TEST_EMPTY");
}

} // namespace
