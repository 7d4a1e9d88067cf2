// The intrusive queue's moves of a whole queue: order, counts and the ends of both queues after
// the move, whatever each held.
#include "dbintrusivequeue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Item {
    int id = 0;
    Item* next = nullptr;
};

// Pops every item: the ids in queue order.
std::vector<int> drain(DbIntrusiveQueue<Item>& queue) {
    std::vector<int> ids;
    while (Item* item = queue.pop())
        ids.push_back(item->id);
    return ids;
}

TEST(DbIntrusiveQueueTest, AppendMovesTheWholeQueueInOrder) {
    struct Case {
        int inTarget;
        int inSource;
    };
    const Case cases[] = {{0, 0}, {0, 1}, {0, 3}, {2, 0}, {1, 1}, {3, 4}};
    for (const Case& test : cases) {
        SCOPED_TRACE(::testing::Message() << test.inTarget << " " << test.inSource);
        std::vector<Item> items(size_t(test.inTarget + test.inSource + 1));
        for (size_t i = 0; i < items.size(); ++i)
            items[i].id = int(i);
        DbIntrusiveQueue<Item> target;
        DbIntrusiveQueue<Item> source;
        int next = 0;
        for (int i = 0; i < test.inTarget; ++i)
            target.push(&items[size_t(next++)]);
        for (int i = 0; i < test.inSource; ++i)
            source.push(&items[size_t(next++)]);
        target.append(source);
        EXPECT_TRUE(source.empty());
        EXPECT_EQ(0u, source.size());
        EXPECT_EQ(nullptr, source.pop());
        EXPECT_EQ(size_t(test.inTarget + test.inSource), target.size());
        // Both queues go on working: the target's end is the source's last item, and the
        // emptied source takes items again.
        target.push(&items[size_t(next)]);
        std::vector<int> expected;
        for (int i = 0; i <= next; ++i)
            expected.push_back(i);
        EXPECT_EQ(expected, drain(target));
        EXPECT_TRUE(target.empty());
        source.push(&items[0]);
        EXPECT_EQ(std::vector<int>{0}, drain(source));
    }
}

} // namespace
