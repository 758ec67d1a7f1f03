// Tests of GCChunkStack: order across chunk edges, joining without copies, and the chunks given back.
#include "Files/Code/GC/GCChunkStack.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using Stack = GCChunkStack<int64_t>;
constexpr int32_t kChunk = Stack::kChunkItems;

// Pushes first .. first + count - 1.
void PushRange(Stack& stack, int64_t first, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        ASSERT_TRUE(stack.Push(first + i));
    }
}

}  // namespace

// Items come back last first across the edges of chunks, and the emptied stack holds no chunk.
TEST(GCChunkStackTest, PopsInReverseAcrossChunkEdges)
{
    Stack stack{};
    EXPECT_TRUE(stack.Empty());
    PushRange(stack, 0, 2 * kChunk + 3);
    EXPECT_EQ(stack.Top(), 2 * kChunk + 2);
    for (int64_t expected = 2 * kChunk + 2; expected >= 0; --expected) {
        ASSERT_FALSE(stack.Empty());
        ASSERT_EQ(stack.Pop(), expected);
    }
    EXPECT_TRUE(stack.Empty());
    EXPECT_EQ(stack.top, nullptr);
}

// Joining puts the other stack's items on top, partly filled chunks included, and leaves it empty.
TEST(GCChunkStackTest, TakeAllJoinsPartChunksWithoutLosingItems)
{
    Stack below{};
    Stack above{};
    PushRange(below, 0, kChunk + 5);
    PushRange(above, 100000, kChunk + 7);
    below.TakeAll(above);
    EXPECT_TRUE(above.Empty());
    int64_t count = 0;
    int64_t expected = 100000 + kChunk + 6;
    while (!below.Empty()) {
        const int64_t item = below.Pop();
        ASSERT_EQ(item, expected) << "item " << count;
        expected = expected == 100000 ? kChunk + 4 : expected - 1;
        ++count;
    }
    EXPECT_EQ(count, 2 * kChunk + 12);

    Stack empty{};
    PushRange(below, 7, 3);
    below.TakeAll(empty);  // nothing to join
    EXPECT_EQ(below.Pop(), 9);
    below.Free();
    EXPECT_TRUE(below.Empty());
}

// Joins chain: a stack joined into an empty one, and then joined again on top of another, keeps
// every item in order (the kept bottom chunk must follow each join and each emptied chunk), and
// chunks given back one at a time leave an empty stack that takes items again.
TEST(GCChunkStackTest, RepeatedJoinsAndChunksGivenBackKeepTheStackWhole)
{
    Stack first{};
    Stack second{};
    Stack third{};
    PushRange(first, 0, kChunk + 1);
    second.TakeAll(first);  // into an empty stack
    PushRange(third, 500000, 2);
    third.TakeAll(second);  // its bottom is now the first chunk pushed
    Stack all{};
    PushRange(all, -10, 3);
    all.TakeAll(third);
    int64_t expected = kChunk;
    for (int32_t i = 0; i < kChunk + 1; ++i) {
        ASSERT_EQ(all.Pop(), expected--);
    }
    EXPECT_EQ(all.Pop(), 500001);
    EXPECT_EQ(all.Pop(), 500000);
    EXPECT_EQ(all.Pop(), -8);

    PushRange(all, 0, 2 * kChunk);
    int32_t chunks = 0;
    while (all.FreeTopChunk()) {
        ++chunks;
    }
    EXPECT_EQ(chunks, 3);
    EXPECT_TRUE(all.Empty());
    EXPECT_EQ(all.bottom, nullptr);
    PushRange(all, 1, 1);
    Stack joined{};
    joined.TakeAll(all);
    EXPECT_EQ(joined.Pop(), 1);
    EXPECT_TRUE(joined.Empty());
}
