// The C forms of the helpers, exercised from a C11 translation unit.
#include "support_c11.h"

#include <gtest/gtest.h>

namespace {

// Calls the scenario functions that are compiled as C and checks the walk order, counts and end
// results they report.
TEST(SupportFromC, JoinTreeBuildersAndWalks) {
    const DbTableInfo a{}, b{}, c{};
    const ZxdbCWalkResult result = zxdbCWalkJoinTree(&a, &b, &c);
    ASSERT_EQ(3u, result.nTables);
    EXPECT_EQ(&a, result.tables[0]);
    EXPECT_EQ(&b, result.tables[1]);
    EXPECT_EQ(&c, result.tables[2]);
    EXPECT_EQ(DbResult{DbErr_EndOfData}, result.tableWalkEnd);
    // The joins are the root and the node on its to side, which joins b and c.
    EXPECT_EQ(2u, result.nJoins);
    EXPECT_EQ(DbResult{DbErr_EndOfData}, result.joinWalkEnd);
}

TEST(SupportFromC, LogonCopiesKeepTheirProperties) {
    EXPECT_EQ(1, zxdbCCopyLogonAndFindPassword());
}

TEST(SupportFromC, ValuesConvertThroughText) {
    EXPECT_EQ(1, zxdbCConvertNumberThroughText());
}

} // namespace
