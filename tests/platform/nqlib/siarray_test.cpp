/*
 * Checks SIArray's edits by index: an insertion past the end appends, while removeAt and getAt
 * refuse such an index.
 */
#include "nqlib/siarray.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using NQLib500::SIArray;

namespace {

TEST(SIArrayTest, IndexedEdits) {
    SIArray<int> a;
    EXPECT_TRUE(a.isEmpty());
    EXPECT_EQ(a.add(1), 0u);
    EXPECT_EQ(a.add(3), 1u);
    a.insertAt(1, 2);
    a.insertAt(99, 4); // past the end: appended
    EXPECT_EQ(a.items(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(a.find(3), 2u);
    EXPECT_EQ(a.find(9), SIArray<int>::npos);
    EXPECT_FALSE(a.removeAt(4));
    EXPECT_TRUE(a.removeAt(0));
    EXPECT_EQ(a[0], 2);
    // Removing the first item left 2, 3 and 4, so index 3 is one past the end.
    EXPECT_THROW(a.getAt(3), std::out_of_range);
    a.removeAll();
    EXPECT_EQ(a.getSize(), 0u);
}

} // namespace
